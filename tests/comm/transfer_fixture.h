#pragma once

// What the parameter-transfer tests share: the model of a chosen firmware and drive, the
// communication setup, a progress that records what a transfer shows, a link to the simulated
// starter, an independent libmodbus view of its registers and its request log.

#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/parametertransfer.h"
#include "comm/transferprogress.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "starter_sim_clients.h"
#include "support/simlink.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace kln2::test {

// One request of the simulator's log.
struct LoggedRequest {
    int function = 0;
    int address = 0;
    int count = 0;
    QList<int> values;
    QString reply;

    bool isWrite() const { return function == 16; }
    bool touches(int reg) const { return address <= reg && reg < address + count; }
};

// The drive identification of the main window, as the single-write check sees it.
class IdentifiedDrive : public CommHost {
public:
    bool scandriveprocedure(int mode) override {
        lastMode = mode;
        return found;
    }
    int scanFirmware() const override { return firmware; }
    int scanFrameRating() const override { return frameRating; }

    bool found = true;
    int firmware = 401;
    int frameRating = 361;
    int lastMode = -1;
};

// The progress of the transfers, as far as a transfer shows it: installed while it lives.
class RecordedProgress : public TransferProgress {
public:
    RecordedProgress() { setTransferProgress(this); }
    ~RecordedProgress() override {
        if (transferProgress() == this)
            setTransferProgress(nullptr);
    }
    RecordedProgress(const RecordedProgress &) = delete;
    RecordedProgress &operator=(const RecordedProgress &) = delete;

    void setInfo(const QString &text) override { info = text; }
    void setStatusMinMax(int max) override { maximum = max; }
    void setBar(int newPosition) override { position = newPosition; }
    void showProgress() override { visible = true; }
    void hideProgress() override { visible = false; }

    QString info;
    int maximum = 0;
    int position = 0;
    bool visible = false;
};

class TransferTest : public IsolatedTest {
protected:
    void SetUp() override { selectDrive(18, 14); }
    void TearDown() override { setCommHost(nullptr); }

    // The program's start-up build, then the selection of firmware index and model (1..21).
    static void selectDrive(int firmwareIndex, int model) {
        initProgramState();
        initCommState();
        rebuildParameterTables(kFirstBuild);
        buildFirmwareList();
        buildModelList();
        EXPECT_TRUE(selectFirmwareAndModel(firmwareIndex, model));
    }

    // Starts the simulator and opens the program's link to it. The waits are long enough that
    // a loaded machine never turns an answer into a retry, which would change the log.
    void connect(const StarterSim::Setup &setup, quint32 responseMs = 1000) {
        m_sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
        ASSERT_TRUE(m_link.gateway().open(simulatorLinkSettings(*m_sim, setup, responseMs)));
        programState().commOnline = true;
        commStateData().portOpen = true;
        setCommHost(&m_drive);
    }
    void connect(StarterSim::Medium medium = StarterSim::Medium::Tcp, int firmwareIndex = 18, int model = 14) {
        StarterSim::Setup setup;
        setup.medium = medium;
        setup.firmwareIndex = firmwareIndex;
        setup.model = model;
        connect(setup);
    }

    QList<LoggedRequest> log(int from = 0) const {
        QList<LoggedRequest> out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i) {
            const QJsonObject &o = all[i];
            LoggedRequest r;
            r.function = o[QStringLiteral("function")].toInt();
            r.address = o[QStringLiteral("address")].toInt();
            r.count = o[QStringLiteral("count")].toInt();
            for (const auto v : o[QStringLiteral("values")].toArray())
                r.values << v.toInt();
            r.reply = o[QStringLiteral("reply")].toString();
            out << r;
        }
        return out;
    }
    // The parameter-value writes of the log: every function 16 request but the access code.
    QList<LoggedRequest> valueWrites(int from = 0) const {
        QList<LoggedRequest> out;
        for (const auto &r : log(from))
            if (r.isWrite() && !(r.address == kFactoryPasswordRegister && r.count == 1))
                out << r;
        return out;
    }

    // The starter's registers as an independent master reads them, with waits a loaded machine
    // does not run out of.
    QMap<int, int> starterRegisters(int first = 1001, int last = 1113) const {
        LibmodbusClient client(*m_sim, 1, 5000);
        EXPECT_TRUE(client.connected());
        QMap<int, int> out;
        for (int a = first; a <= last; a += 18) {
            const int count = std::min(18, last - a + 1);
            const auto r = client.read(a, count);
            if (!r.ok) {
                // A read across a hole of the map: take the registers one by one.
                for (int k = 0; k < count; ++k)
                    if (const auto one = client.read(a + k, 1); one.ok)
                        out[a + k] = one.words[0];
                continue;
            }
            for (int k = 0; k < count; ++k)
                out[a + k] = r.words[size_t(k)];
        }
        return out;
    }

    static int slotOf(DependencyIndex index) { return dependencySlotOf(index); }
    static int slotAt(int reg) {
        for (int slot = 1; slot <= programState().prmCount; ++slot)
            if (parameterRecord(slot) && parameterRecord(slot)->prmaddr == reg)
                return slot;
        ADD_FAILURE() << "no parameter at " << reg;
        return -1;
    }
    static int column() { return programState().selectedControlMode; }

    // Gives every parameter that a write sends a value of its range other than the one it has:
    // another enabled list item, or the other end of the range.
    static void changeEveryValue(int col) {
        for (int slot = 1; slot <= programState().prmCount; ++slot) {
            ParameterRecord *rec = parameterRecord(slot);
            if (!rec || !isParameterEditable(slot, col, 1))
                continue;
            const FixedPoint now = columnValue(slot, col, false);
            FixedPoint next = now;
            if (isListParameter(slot)) {
                const ValueList &list = rec->valueStr;
                for (int i = 1; i <= list.total && next == now; ++i)
                    if (list.enableA[size_t(i)][size_t(settingColumnOf(col))])
                        next = FixedPoint(list.trvalue[size_t(i)]) * kFixedOne;
                if (next == now)
                    continue;
            } else {
                const FixedPoint high = parameterMaximum(slot, col);
                next = now == high ? parameterMinimum(slot, col) : high;
            }
            storeColumnValue(slot, col, false, next);
        }
    }

    // Calls `action` once, from the event loop, as soon as `condition` holds (checked every 5 ms
    // while a transfer processes events).
    void whenever(std::function<bool()> condition, std::function<void()> action) {
        auto *timer = new QTimer(&m_link);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, action] {
            if (!condition())
                return;
            timer->stop();
            action();
        });
        timer->start();
    }

    // Reads of the parameter blocks in the log.
    int blockReads() const {
        const auto all = log();
        return int(std::count_if(all.begin(), all.end(), [](const LoggedRequest &r) {
            return r.function == 3 && r.address >= 1001 && r.address <= 1113;
        }));
    }

    static constexpr int kFactoryPasswordRegister = 1072;
    static int starterStateRegister() { return signalRecord(dependencySlotOf(deiStarterStates))->prmaddr; }

    DriveLink m_link;
    RecordedProgress m_progress;
    IdentifiedDrive m_drive;
    std::unique_ptr<StarterSim> m_sim;
};

}  // namespace kln2::test
