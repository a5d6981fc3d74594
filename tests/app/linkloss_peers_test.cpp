// A link that goes away under each user of the bus, as a user meets it: the starter switched off
// under a Modbus TCP link, the serial line pulled out under an RTU link, each at an exact request
// (the simulated starter does it itself, so no timer races the program). Whoever is
// reading, the link notices, the program goes offline once, the window says what its own rules
// say (and a write warns about what the starter may now hold), nothing is drawn after the loss,
// and the main window's status bar and the window agree. Then the user goes online again.

#include "app/mainwindow.h"
#include "comm/programmodules.h"
#include "app/programservices.h"
#include "app/statuspanel.h"
#include "drive/transferbusyhold.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/parametertransfer.h"
#include "diagnostics/statuswindow.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "foundation/fixedpoint.h"
#include "monitor/monitorpanel.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"
#include "trend/trendchart.h"
#include "trend/trendrecorderwindow.h"
#include "trend/trendstate.h"
#include "widgets/stripchart.h"
#include "widgets/uihelper.h"
#include "support/testprogram.h"

#include <QAction>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>

#include <cmath>
#include <functional>
#include <memory>

namespace kln2::test {
namespace {

constexpr int kSlotPhaseA = 2;  // a group-1 signal of the 4.01 table

enum class User { Monitor, Trend, StatusPoll, WholeSetRead, WholeSetWrite, HeartbeatIdle };

struct LossCase {
    User user;
    StarterSim::Medium medium;
};

std::string nameOf(const LossCase &c) {
    static const char *users[] = {"MonitorLoop", "TrendLoop", "StatusPoll", "WholeSetRead", "WholeSetWrite",
                                  "HeartbeatIdle"};
    return std::string(users[int(c.user)]) + (c.medium == StarterSim::Medium::Tcp ? "_SimulatorKilled" : "_PtyClosed");
}

class LinkLoss : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramModules();
        ASSERT_TRUE(selectFirmwareAndModel(18, 14));  // what the simulator is
        programState().showScanResults = false;
        programState().programStarted = true;
        m_program = std::make_unique<TestProgram>(m_link);
        m_services.setProgram(&m_program->program());
        m_form = std::make_unique<MainWindow>(*m_program, m_services);
        m_services.setMainForm(m_form.get());
        m_form->show();
        QObject::connect(&programEvents(), &ProgramEvents::linkStateChanged, &m_link, [this] {
            if (!programState().commOnline)
                ++m_offlineAnnounced;
        });
    }
    void TearDown() override {
        m_services.setProgram(nullptr);
        m_link.closeCommunications();
        m_sim.reset();
        m_services.setMainForm(nullptr);
        m_form.reset();
    }

    // The simulator and the user's way online: the communication setup's settings, opened.
    void goOnline(StarterSim::Medium medium) {
        StarterSim::Setup setup;
        setup.medium = medium;
        // The line is the simulator's own, so that it can drop it at a request.
        setup.ownPty = true;
        m_sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
        openAgain();
    }
    void openAgain() {
        DriveLinkSettings s;
        if (m_sim->setup().medium == StarterSim::Medium::Rtu) {
            s.medium = 0;
            s.portName = m_sim->masterPath();
            s.baudIndex = 2;  // 19200
            s.rtsControl = false;
            s.transmitDelay = 0;
            // 1 s: an answer late on a busy machine must not become a retry, which would move
            // the request at which the starter goes away. A link that is gone ends its wait at once.
            s.responseDelay = 100;
        } else {
            s.medium = 1;
            s.tcpHost = QStringLiteral("127.0.0.1");
            s.tcpPort = m_sim->port();
            s.tcpRequestDelay = 0;
            s.tcpResponseTimeout = 100;
        }
        m_link.setSettings(s);
        programState().deviceAddress = 1;
        m_offlineAnnounced = 0;
        m_link.openCommunications();
        ASSERT_TRUE(programState().commOnline);
    }

    // The starter goes away the way the medium loses it, now.
    void takeTheLinkAway() {
        if (m_sim->setup().medium == StarterSim::Medium::Rtu)
            m_sim->closePty();
        else
            m_sim->kill();
    }
    // The starter goes away the way the medium loses it at the `requests`-th request from now,
    // that request unanswered. Nothing may be under way on the link when this is called.
    void takeAwayAt(int requests) {
        const int at = int(m_sim->requests().size()) + requests;
        m_sim->setControl({m_sim->setup().medium == StarterSim::Medium::Rtu ? StarterSim::dropPtyAt(at)
                                                                            : StarterSim::exitAt(at)});
    }
    // The starter is switched on again where it was, without the fault that took it away.
    void bringTheStarterBack() {
        m_sim->setControl({});
        ASSERT_TRUE(m_sim->restart()) << m_sim->errorText().toStdString();
    }
    // The starter went away at the request it was told to, and not before the program heard it.
    void expectTakenAway() {
        ASSERT_TRUE(m_sim->waitForEnd()) << "the link was never taken away";
        const QList<QJsonObject> log = m_sim->requests();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last()["reply"].toString(), QStringLiteral("none"));
    }
    void run(const std::function<void()> &start, const std::function<void()> &during, const std::function<void()> &stop) {
        runPumpingLoop(start, [&](qint64) { during(); }, stop, 30000);
    }
    // A whole-set transfer as the Read and Write commands run it: the main window's heartbeat
    // stays off the link meanwhile (on a loaded machine it would otherwise come due inside the
    // error dialogs' retries and take the link offline itself).
    void runTransfer(const std::function<void()> &transfer) {
        run([&] {
                const TransferBusyHold hold(programState());
                transfer();
            },
            [] {}, [] { commStateData().transferAborted = true; });
    }

    QString lostDialogText() const {
        return m_sim->setup().medium == StarterSim::Medium::Rtu
                   ? QStringLiteral("Unable to send request.\nThe serial port is no longer available.")
                   : QStringLiteral("Unable to send request.\nThe connection to the KLN2 was closed.");
    }

    // What the main window says about the link, as the user reads it.
    QString linkShown() const {
        return m_form->linkPanel()->text() + QStringLiteral(" | ") + m_form->command(QStringLiteral("OLN"))->text();
    }
    // The link as shown the moment each communication error dialog comes up; `also` runs after.
    void watchTheErrorDialogs(const std::function<void(int dialog)> &also = {}) {
        prompts().setObserver([this, also](const Prompt &prompt, PromptButton) {
            if (prompt.title != QStringLiteral("Error Detected"))
                return;
            m_linkAtErrorDialogs << linkShown();
            if (also)
                also(int(m_linkAtErrorDialogs.size()));
        });
    }

    void expectOfflineEverywhere() {
        EXPECT_FALSE(programState().commOnline);
        EXPECT_FALSE(commStateData().portOpen);
        EXPECT_EQ(m_offlineAnnounced, 1) << "the link goes offline once";
        EXPECT_EQ(m_form->linkPanel()->text(), QStringLiteral(" OFFLINE, SINGLE"));
        EXPECT_EQ(m_form->command(QStringLiteral("OLN"))->text(), QStringLiteral("&OFFLINE"));
    }

    ProgramServices m_services;
    DriveLink m_link;
    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<StarterSim> m_sim;
    int m_offlineAnnounced = 0;
    QStringList m_linkAtErrorDialogs;
};

const QString kShownOffline = QStringLiteral(" OFFLINE, SINGLE | &OFFLINE");
const QString kShownOnline = QStringLiteral(" ONLINE, SINGLE | &ONLINE");

class LinkLossTable : public LinkLoss, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LinkLossTable, TheLinkNoticesAndTheWindowSaysSo) {
    const LossCase &c = GetParam();
    goOnline(c.medium);
    const int column = programState().selectedControlMode;
    switch (c.user) {
    case User::Monitor: {
        MonitorPanel w(*m_program);
        w.show();
        ASSERT_TRUE(selectComboValue(w.signalSelector(1), kSlotPhaseA));
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        int drawnAtLoss = -1;
        QObject::connect(&programEvents(), &ProgramEvents::linkStateChanged, &w,
                         [&] {
                             // The readings taken before the loss, drawn as the next repaint would.
                             w.drawWaitingReadings();
                             drawnAtLoss = w.meter(1).chart->pointCount();
                         });
        takeAwayAt(4);
        run([&] { w.start(); }, [] {}, [&] { w.stop(); });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
        EXPECT_FALSE(programState().monitorRunning);
        ASSERT_GE(drawnAtLoss, 0);
        EXPECT_LE(w.meter(1).chart->pointCount(), drawnAtLoss) << "nothing drawn after the loss";
        EXPECT_EQ(w.linkPanel->text(), QStringLiteral("OFFLINE"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("KLN2 Monitor Panel : OFFLINE"));
        break;
    }
    case User::Trend: {
        TrendRecorderWindow w(*m_program);
        w.show();
        ASSERT_TRUE(selectComboValue(w.channel(1).signal, kSlotPhaseA));
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        const auto drawn = [&w] {
            int n = 0;
            for (int i = 0; i < w.chart->pointCount(); ++i)
                n += std::isnan(w.chart->channelValueAt(1, i)) ? 0 : 1;
            return n;
        };
        int drawnAtLoss = -1;
        int samplesAtLoss = -1;
        QObject::connect(&programEvents(), &ProgramEvents::linkStateChanged, &w, [&] {
            drawnAtLoss = drawn();
            samplesAtLoss = w.controller().sampleRing().sampleCount;
        });
        // Three scaling reads, then one read per sweep: the starter goes at the second sweep, so
        // the first one's reading is on the chart when the loss is heard.
        takeAwayAt(5);
        run([&] { w.start(); }, [] {}, [&] { w.stop(); });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
        EXPECT_FALSE(programState().trendRunning);
        ASSERT_GE(drawnAtLoss, 1);
        EXPECT_EQ(drawn(), drawnAtLoss) << "nothing drawn after the loss";
        EXPECT_EQ(w.controller().sampleRing().sampleCount, samplesAtLoss) << "nothing buffered after the loss";
        EXPECT_EQ(w.linkPanel->text(), QStringLiteral("OFFLINE"));
        EXPECT_EQ(w.activityPanel->text(), QStringLiteral(" STATUS: OFF"));
        break;
    }
    case User::StatusPoll: {
        StatusWindow w(*m_program);
        w.show();
        prompts().then(pbOk, QStringLiteral("Communication failed no Status Report Available"));
        takeAwayAt(3);
        run([&] { w.start(); }, [] {}, [&] { w.stop(); });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication failed no Status Report Available"});
        EXPECT_FALSE(programState().statusRunning);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("KLN2 Status : OFFLINE"));
        EXPECT_EQ(w.linkPanel->text(), QStringLiteral("OFFLINE"));
        break;
    }
    case User::WholeSetRead: {
        prompts().then(pbAbort).then(pbOk, QStringLiteral("Communication has been lost.")).then(pbOk, kReadIncompleteText);
        const QList<FixedPoint> before = [&] {
            QList<FixedPoint> v;
            for (int slot = 1; slot <= programState().prmCount; ++slot)
                v << columnValue(slot, column, false);
            return v;
        }();
        bool read = true;
        takeAwayAt(3);
        watchTheErrorDialogs();
        runTransfer([&] { read = receiveAllParameters(m_link, column); });
        EXPECT_FALSE(read);
        // The program knew the link was gone before the user answered.
        EXPECT_EQ(m_linkAtErrorDialogs, QStringList{kShownOffline});
        EXPECT_EQ(prompts().shownTexts(),
                  (QStringList{lostDialogText(), QStringLiteral("Communication has been lost."), kReadIncompleteText}));
        for (int slot = 1; slot <= programState().prmCount; ++slot)
            EXPECT_EQ(columnValue(slot, column, false), before[slot - 1]) << slot;
        break;
    }
    case User::WholeSetWrite: {
        prompts().then(pbAbort).then(pbOk, QStringLiteral("Communication has been lost.")).then(pbOk, kWriteIncompleteText);
        bool written = true;
        // Into the first blocks, past the defining quantities that go alone.
        takeAwayAt(14);
        watchTheErrorDialogs();
        runTransfer([&] { written = transmitAllParameters(m_link, column, kTransferAll); });
        EXPECT_FALSE(written);
        EXPECT_EQ(m_linkAtErrorDialogs, QStringList{kShownOffline});
        EXPECT_EQ(prompts().shownTexts(),
                  (QStringList{lostDialogText(), QStringLiteral("Communication has been lost."), kWriteIncompleteText}));
        break;
    }
    case User::HeartbeatIdle: {
        // The starter goes while nothing is asked of it; the next beat finds it gone.
        m_form->pollHeartbeat();
        ASSERT_TRUE(m_sim->waitForRequests(1));
        ASSERT_TRUE(programState().commOnline);
        takeTheLinkAway();
        m_form->pollHeartbeat();
        EXPECT_TRUE(prompts().shown().isEmpty()) << "the heartbeat says nothing of its own";
        break;
    }
    }
    if (c.user != User::HeartbeatIdle)
        expectTakenAway();
    expectOfflineEverywhere();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkLossTable,
    ::testing::Values(LossCase{User::Monitor, StarterSim::Medium::Tcp}, LossCase{User::Monitor, StarterSim::Medium::Rtu},
                      LossCase{User::Trend, StarterSim::Medium::Tcp}, LossCase{User::Trend, StarterSim::Medium::Rtu},
                      LossCase{User::StatusPoll, StarterSim::Medium::Tcp},
                      LossCase{User::StatusPoll, StarterSim::Medium::Rtu},
                      LossCase{User::WholeSetRead, StarterSim::Medium::Tcp},
                      LossCase{User::WholeSetRead, StarterSim::Medium::Rtu},
                      LossCase{User::WholeSetWrite, StarterSim::Medium::Tcp},
                      LossCase{User::WholeSetWrite, StarterSim::Medium::Rtu},
                      LossCase{User::HeartbeatIdle, StarterSim::Medium::Tcp},
                      LossCase{User::HeartbeatIdle, StarterSim::Medium::Rtu}),
    [](const ::testing::TestParamInfo<LossCase> &row) { return nameOf(row.param); });

// The starter back at once under a running loop: nothing reconnects behind the user's back, the
// loop says the link was lost; the user goes online again and the program talks to the starter
// without being restarted.
TEST_F(LinkLoss, NothingReconnectsUnderALoopAndTheUserGoesOnlineAgain) {
    for (const auto medium : {StarterSim::Medium::Tcp, StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        goOnline(medium);
        MonitorPanel w(*m_program);
        w.show();
        ASSERT_TRUE(selectComboValue(w.signalSelector(1), kSlotPhaseA));
        prompts().clear();
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        takeAwayAt(4);
        // The starter is back the moment the program learns that it went, while the loop runs.
        bool back = false;
        const auto whenOffline = QObject::connect(&programEvents(), &ProgramEvents::linkStateChanged, &m_link, [&] {
            if (back || programState().commOnline)
                return;
            back = true;
            bringTheStarterBack();
        });
        run([&] { w.start(); }, [] {}, [&] { w.stop(); });
        QObject::disconnect(whenOffline);
        ASSERT_TRUE(back) << "the link was never taken away";
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."})
            << prompts().shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(programState().commOnline);
        EXPECT_TRUE(m_sim->requests().isEmpty()) << "the starter that came back heard nothing";

        openAgain();  // the user's click
        m_form->pollHeartbeat();
        ASSERT_TRUE(m_sim->waitForRequests(1));
        EXPECT_TRUE(programState().commOnline);
        EXPECT_EQ(m_form->linkPanel()->text(), QStringLiteral(" ONLINE, SINGLE"));
        m_link.closeCommunications();
        w.close();
    }
}

// Retry in the error dialog makes the link anew for the retried request: while the starter is
// still away the dialog says the link could not be made again; once it is back the request, and
// the read it belongs to, go through.
TEST_F(LinkLoss, RetryReopensTheLinkOnceTheStarterIsBack) {
    for (const auto medium : {StarterSim::Medium::Tcp, StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        goOnline(medium);
        const QString notReopened = medium == StarterSim::Medium::Rtu
                                        ? QStringLiteral("The serial port could not be opened again.")
                                        : QStringLiteral("The connection to the KLN2 could not be opened again.");
        prompts().clear();
        prompts().then(pbRetry).then(pbRetry);
        m_linkAtErrorDialogs.clear();
        watchTheErrorDialogs([this](int dialog) {
            if (dialog == 2)
                bringTheStarterBack();
        });
        bool read = false;
        takeAwayAt(3);
        runTransfer([&] { read = receiveAllParameters(m_link, programState().selectedControlMode); });
        prompts().setObserver(nullptr);
        EXPECT_TRUE(read) << prompts().shownTexts().join('|').toStdString();
        EXPECT_EQ(prompts().shownTexts(), (QStringList{lostDialogText(), notReopened}))
            << prompts().shownTexts().join('|').toStdString();
        // Offline from the moment the program knew, online again once the Retry made the link.
        EXPECT_EQ(m_linkAtErrorDialogs, (QStringList{kShownOffline, kShownOffline}));
        EXPECT_EQ(m_offlineAnnounced, 1);
        EXPECT_TRUE(programState().commOnline);
        EXPECT_TRUE(commStateData().portOpen);
        EXPECT_EQ(linkShown(), kShownOnline);
        EXPECT_FALSE(m_sim->requests().isEmpty()) << "the retried request reached the starter that came back";
        m_link.closeCommunications();
    }
}

}  // namespace
}  // namespace kln2::test
