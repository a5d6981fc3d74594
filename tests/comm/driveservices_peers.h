#pragma once

// What the drive-service, setup-window and scan tests against the simulated starter share:
// the model of a 4.01 KLN2-361 (the simulator's default), the communication setup,
// a record of what an identification names, and a link to the simulator with short waits so
// that silent nodes cost little.

#include "comm/commstate.h"
#include "comm/scanresultview.h"
#include "comm/drivelink.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "support/simlink.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace kln2::test {

inline void startModelFor(int firmwareIndex, int model) {
    initProgramState();
    initCommState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    EXPECT_TRUE(selectFirmwareAndModel(firmwareIndex, model));
}

inline int slotOfIndex(int index) { return programState().dependencySlots[size_t(index)]; }
inline int addressOfIndex(int index) { return programState().prmTable[size_t(slotOfIndex(index))]->prmaddr; }

// What an identification names, installed while it lives.
class RecordedScanResult : public ScanResultView {
public:
    RecordedScanResult() { setScanResultView(this); }
    ~RecordedScanResult() override {
        if (scanResultView() == this)
            setScanResultView(nullptr);
    }
    RecordedScanResult(const RecordedScanResult &) = delete;
    RecordedScanResult &operator=(const RecordedScanResult &) = delete;

    void setFirmwareText(const QString &text) override { firmware = text; }
    void setSeriesText(const QString &text) override { series = text; }
    void showScanResult() override { ++shown; }

    QString firmware;
    QString series;
    int shown = 0;
};

class SimulatorTest : public IsolatedTest {
protected:
    void SetUp() override {
        startModelFor(18, 14);
        programState().showScanResults = false;
    }

    // Short, so that silent nodes cost little; a test that holds answers back raises it first.
    quint32 m_responseMs = 60;

    // Starts the simulator and opens the gateway to it with short waits.
    void connect(const StarterSim::Setup &setup) {
        m_sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
        ASSERT_TRUE(m_link.gateway().open(simulatorLinkSettings(*m_sim, setup, m_responseMs)));
        programState().commOnline = true;
        commStateData().portOpen = true;
    }
    void connect(QList<int> nodes = {1}, StarterSim::Medium medium = StarterSim::Medium::Tcp) {
        StarterSim::Setup setup;
        setup.medium = medium;
        setup.nodes = nodes;
        connect(setup);
    }

    // The logged requests from `from` on, as "node:function:address" texts.
    QStringList requestsFrom(int from = 0) const {
        QStringList out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i)
            out << QStringLiteral("%1:%2:%3")
                       .arg(all[i][QStringLiteral("node")].toInt())
                       .arg(all[i][QStringLiteral("function")].toInt())
                       .arg(all[i][QStringLiteral("address")].toInt());
        return out;
    }
    static QList<int> valuesOf(const QJsonObject &request) {
        QList<int> out;
        for (const auto v : request[QStringLiteral("values")].toArray())
            out << v.toInt();
        return out;
    }

    // Calls `sent` with the function code and first register of every frame the link puts on
    // the line, the moment it has left and before its answer is awaited: a test acts there at an
    // exact request of the program, whatever the machine's load. Ends with the returned watch.
    using FrameSent = std::function<void(int function, int address)>;
    class FrameWatch {
    public:
        FrameWatch(ModbusMaster &master, FrameSent sent) : m_master(master) {
            const int at = master.settings().medium == zmmModbusTcp ? 7 : 1;
            m_master.m_evtSend = [at, sent = std::move(sent)](const QByteArray &frame) {
                if (frame.size() >= at + 3)
                    sent(quint8(frame.at(at)), quint8(frame.at(at + 1)) << 8 | quint8(frame.at(at + 2)));
            };
        }
        ~FrameWatch() { m_master.m_evtSend = nullptr; }
        FrameWatch(const FrameWatch &) = delete;
        FrameWatch &operator=(const FrameWatch &) = delete;

    private:
        ModbusMaster &m_master;
    };
    [[nodiscard]] std::unique_ptr<FrameWatch> watchFrames(FrameSent sent) {
        return std::make_unique<FrameWatch>(m_link.gateway().master(), std::move(sent));
    }

    // The link's connection type becomes the Ethernet network (the program asks the link
    // whether it is on a multi-drop network).
    void makeLinkMultiDrop() {
        DriveLinkSettings settings = m_link.settings();
        settings.medium = 1;
        settings.tcpInterface = 14;
        m_link.setSettings(settings);
    }

    RecordedScanResult m_scanResult;
    DriveLink m_link;
    std::unique_ptr<StarterSim> m_sim;
};

}  // namespace kln2::test
