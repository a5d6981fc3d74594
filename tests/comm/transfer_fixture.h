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
    void TearDown() override {
        m_link.gateway().master().m_evtSend = nullptr;
        setCommHost(nullptr);
    }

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

    // Which requests a test counts, by function code and first register.
    using RequestKind = std::function<bool(int function, int address)>;
    static bool isValueWrite(int function, int address) {
        return function == 16 && address != kFactoryPasswordRegister;
    }
    static bool isBlockRead(int function, int address) { return function == 3 && address >= 1001 && address <= 1113; }

    // Runs `action` once, inside the request, the moment the `nth` request of that kind has gone
    // out to the starter: what a user does while a transfer waits, at that request exactly
    // whatever the machine's load.
    void atRequest(const RequestKind &kind, int nth, std::function<void()> action) {
        auto seen = std::make_shared<int>(0);
        const int at = m_link.gateway().master().settings().medium == zmmModbusTcp ? 7 : 1;
        m_sentBeforeWatch = int(m_sim->requests().size());
        m_sentSinceWatch = 0;
        m_link.gateway().master().m_evtSend = [=, this](const QByteArray &frame) {
            ++m_sentSinceWatch;
            if (frame.size() < at + 3)
                return;
            const int function = quint8(frame.at(at));
            const int address = quint8(frame.at(at + 1)) << 8 | quint8(frame.at(at + 2));
            if (kind(function, address) && ++*seen == nth)
                action();
        };
    }

    // Waits until the starter has logged every request sent since atRequest: a request whose
    // answer the program stopped waiting for may still be on its way to the log.
    void waitUntilEveryRequestIsLogged() const {
        ASSERT_TRUE(m_sim->waitForRequests(m_sentBeforeWatch + m_sentSinceWatch));
    }

    // Where the `nth` request of that kind falls in `transfer`, counted from its first request
    // (1): a run of it made now, as a transfer that runs again in the same way sends the same
    // requests. A fault put at that number spoils exactly that request.
    int positionIn(const std::function<void()> &transfer, const RequestKind &kind, int nth) {
        const int before = int(m_sim->requests().size());
        transfer();
        const QList<LoggedRequest> requests = log(before);
        int seen = 0;
        for (qsizetype i = 0; i < requests.size(); ++i)
            if (kind(requests[i].function, requests[i].address) && ++seen == nth)
                return int(i) + 1;
        ADD_FAILURE() << "the transfer sent no " << nth << ". request of that kind";
        return 1;
    }
    // The simulator's number of the request at `position` of a transfer that starts now.
    int numberOfRequest(int position) const { return int(m_sim->requests().size()) + position; }

    // Reads of the parameter blocks in the log.
    int blockReads() const {
        const auto all = log();
        return int(std::count_if(all.begin(), all.end(), [](const LoggedRequest &r) {
            return r.function == 3 && r.address >= 1001 && r.address <= 1113;
        }));
    }

    static constexpr int kFactoryPasswordRegister = 1072;
    static int starterStateRegister() { return signalRecord(dependencySlotOf(deiStarterStates))->prmaddr; }

    int m_sentBeforeWatch = 0;
    int m_sentSinceWatch = 0;
    DriveLink m_link;
    RecordedProgress m_progress;
    IdentifiedDrive m_drive;
    std::unique_ptr<StarterSim> m_sim;
};

}  // namespace kln2::test
