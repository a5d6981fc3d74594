// A link that goes away under each user of the bus, as a user meets it: the starter's process
// killed under a Modbus TCP link, the serial pty pair closed under an RTU link. Whoever is
// reading, the link notices, the program goes offline once, the window says what its own rules
// say (and a write warns about what the starter may now hold), nothing is drawn after the loss,
// and the main window's status bar and the window agree. Then the user goes online again.

#include "app/programmodules.h"
#include "app/programservices.h"
#include "app/statuspanel.h"
#include "app/tmainform.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/transmit.h"
#include "diagnostics/tstatfault.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/prmvalues.h"
#include "monitor/tmoni.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"
#include "trend/trendchart.h"
#include "trend/trendstate.h"
#include "trend/ttrender.h"
#include "widgets/stripchart.h"
#include "widgets/zanuihelper.h"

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
        InitProgramModules();
        ASSERT_TRUE(SelectFirmwareAndModel(18, 14));  // what the simulator is
        State().ShowScanResults = false;
        State().ProgramStarted = true;
        form = std::make_unique<TMainForm>(services);
        services.setMainForm(form.get());
        services.setDriveLink(&link);
        form->show();
        QObject::connect(&programEvents(), &ProgramEvents::linkStateChanged, &link, [this] {
            if (!State().CommOnline)
                ++offlineAnnounced;
        });
    }
    void TearDown() override {
        services.setDriveLink(nullptr);
        link.Close_Communications();
        sim.reset();
        services.setMainForm(nullptr);
        form.reset();
    }

    // The simulator and the user's way online: the communication setup's settings, opened.
    void goOnline(StarterSim::Medium medium) {
        StarterSim::Setup setup;
        setup.medium = medium;
        sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();
        openAgain();
    }
    void openAgain() {
        DriveLinkSettings s;
        if (sim->setup().medium == StarterSim::Medium::Rtu) {
            s.Medium = 0;
            s.PortName = sim->masterPath();
            s.BaudIndex = 2;  // 19200
            s.RtsControl = false;
            s.TransmitDelay = 0;
            s.ResponseDelay = 25;  // 250 ms
        } else {
            s.Medium = 1;
            s.TcpHost = QStringLiteral("127.0.0.1");
            s.TcpPort = sim->port();
            s.TcpRequestDelay = 0;
            s.TcpResponseTimeout = 25;
        }
        link.setSettings(s);
        State().DeviceAddress = 1;
        offlineAnnounced = 0;
        link.open_communications();
        ASSERT_TRUE(State().CommOnline);
    }

    // The starter goes away the way the medium loses it.
    void takeTheLinkAway() {
        if (sim->setup().medium == StarterSim::Medium::Rtu)
            sim->closePty();
        else
            sim->kill();
        taken = true;
    }
    // Takes the link away once `requests` more requests have reached the starter.
    std::function<void()> takeAwayAfter(int requests) {
        const int from = int(sim->requests().size());
        return [this, from, requests] {
            if (!taken && int(sim->requests().size()) - from >= requests)
                takeTheLinkAway();
        };
    }
    void run(const std::function<void()> &start, const std::function<void()> &during, const std::function<void()> &stop) {
        runPumpingLoop(start, [&](qint64) { during(); }, stop, 30000);
    }

    QString lostDialogText() const {
        return sim->setup().medium == StarterSim::Medium::Rtu
                   ? QStringLiteral("Unable to send request.\nThe serial port is no longer available.")
                   : QStringLiteral("Unable to send request.\nThe connection to the KLN2 was closed.");
    }

    void expectOfflineEverywhere() {
        EXPECT_FALSE(State().CommOnline);
        EXPECT_FALSE(CommStateData().PortOpen);
        EXPECT_EQ(offlineAnnounced, 1) << "the link goes offline once";
        EXPECT_EQ(form->StatusPanel1()->text(), QStringLiteral(" OFFLINE, SINGLE"));
        EXPECT_EQ(form->command(QStringLiteral("OLN"))->text(), QStringLiteral("&OFFLINE"));
    }

    ProgramServices services;
    DriveLink link;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<StarterSim> sim;
    int offlineAnnounced = 0;
    bool taken = false;
};

class LinkLossTable : public LinkLoss, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LinkLossTable, TheLinkNoticesAndTheWindowSaysSo) {
    const LossCase &c = GetParam();
    goOnline(c.medium);
    const int column = State().SelectedControlMode;
    switch (c.user) {
    case User::Monitor: {
        TMoni w;
        w.show();
        ASSERT_TRUE(CxComboSelectValue(w.MonSig(1), kSlotPhaseA));
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        int drawnAtLoss = -1;
        QObject::connect(&programEvents(), &ProgramEvents::linkStateChanged, &w,
                         [&] { drawnAtLoss = w.Meter(1).CHART->pointCount(); });
        const auto takeAway = takeAwayAfter(4);
        run([&] { w.StartBClick(); }, takeAway, [&] { w.STOPBClick(); });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
        EXPECT_FALSE(State().MonitorRunning);
        ASSERT_GE(drawnAtLoss, 0);
        EXPECT_LE(w.Meter(1).CHART->pointCount(), drawnAtLoss) << "nothing drawn after the loss";
        EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("KLN2 Monitor Panel : OFFLINE"));
        break;
    }
    case User::Trend: {
        TTrender w;
        w.show();
        ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, kSlotPhaseA));
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        const auto drawn = [&w] {
            int n = 0;
            for (int i = 0; i < w.OSC1->PointCount(); ++i)
                n += std::isnan(w.OSC1->ChannelValueAt(1, i)) ? 0 : 1;
            return n;
        };
        int drawnAtLoss = -1;
        int samplesAtLoss = -1;
        QObject::connect(&programEvents(), &ProgramEvents::linkStateChanged, &w, [&] {
            drawnAtLoss = drawn();
            samplesAtLoss = w.controller().sampleRing().SampleCount;
        });
        const auto takeAway = takeAwayAfter(4);
        run([&] { w.StartBClick(); }, takeAway, [&] { w.StopBClick(); });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
        EXPECT_FALSE(State().TrendRunning);
        ASSERT_GE(drawnAtLoss, 1);
        EXPECT_EQ(drawn(), drawnAtLoss) << "nothing drawn after the loss";
        EXPECT_EQ(w.controller().sampleRing().SampleCount, samplesAtLoss) << "nothing buffered after the loss";
        EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
        EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: OFF"));
        break;
    }
    case User::StatusPoll: {
        TStatFault w;
        w.show();
        prompts().then(pbOk, QStringLiteral("Communication failed no Status Report Available"));
        const auto takeAway = takeAwayAfter(3);
        run([&] { w.StartStatClick(); }, takeAway, [&] { w.STOPBClick(); });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication failed no Status Report Available"});
        EXPECT_FALSE(State().StatusRunning);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("KLN2 Status : OFFLINE"));
        EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
        break;
    }
    case User::WholeSetRead: {
        prompts().then(pbAbort).then(pbOk, QStringLiteral("Communication has been lost.")).then(pbOk, kReadIncompleteText);
        const QList<FixedPoint> before = [&] {
            QList<FixedPoint> v;
            for (int slot = 1; slot <= State().PrmCount; ++slot)
                v << ColumnValue(slot, column, false);
            return v;
        }();
        bool read = true;
        const auto takeAway = takeAwayAfter(3);
        run([&] { read = ReceiveAllParameters(link, column); }, takeAway, [] { CommStateData().TransferAborted = true; });
        EXPECT_FALSE(read);
        EXPECT_EQ(prompts().shownTexts(),
                  (QStringList{lostDialogText(), QStringLiteral("Communication has been lost."), kReadIncompleteText}));
        for (int slot = 1; slot <= State().PrmCount; ++slot)
            EXPECT_EQ(ColumnValue(slot, column, false), before[slot - 1]) << slot;
        break;
    }
    case User::WholeSetWrite: {
        prompts().then(pbAbort).then(pbOk, QStringLiteral("Communication has been lost.")).then(pbOk, kWriteIncompleteText);
        bool written = true;
        // Into the first blocks, past the defining quantities that go alone.
        const auto takeAway = takeAwayAfter(14);
        run([&] { written = TransmitAllParameters(link, column, kTransferAll); }, takeAway,
            [] { CommStateData().TransferAborted = true; });
        EXPECT_FALSE(written);
        EXPECT_EQ(prompts().shownTexts(),
                  (QStringList{lostDialogText(), QStringLiteral("Communication has been lost."), kWriteIncompleteText}));
        break;
    }
    case User::HeartbeatIdle: {
        form->Timer2Timer();
        ASSERT_TRUE(sim->waitForRequests(1));
        ASSERT_TRUE(State().CommOnline);
        takeTheLinkAway();
        form->Timer2Timer();
        EXPECT_TRUE(prompts().shown().isEmpty()) << "the heartbeat says nothing of its own";
        break;
    }
    }
    ASSERT_TRUE(taken) << "the link was never taken away";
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
        taken = false;
        TMoni w;
        w.show();
        ASSERT_TRUE(CxComboSelectValue(w.MonSig(1), kSlotPhaseA));
        prompts().clear();
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        const int from = int(sim->requests().size());
        run([&] { w.StartBClick(); },
            [&] {
                if (!taken && int(sim->requests().size()) - from >= 4) {
                    takeTheLinkAway();
                    ASSERT_TRUE(sim->restart()) << sim->errorText().toStdString();
                }
            },
            [&] { w.STOPBClick(); });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
        EXPECT_FALSE(State().CommOnline);
        EXPECT_TRUE(sim->requests().isEmpty()) << "the starter that came back heard nothing";

        openAgain();  // the user's click
        form->Timer2Timer();
        ASSERT_TRUE(sim->waitForRequests(1));
        EXPECT_TRUE(State().CommOnline);
        EXPECT_EQ(form->StatusPanel1()->text(), QStringLiteral(" ONLINE, SINGLE"));
        link.Close_Communications();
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
        taken = false;
        const QString notReopened = medium == StarterSim::Medium::Rtu
                                        ? QStringLiteral("The serial port could not be opened again.")
                                        : QStringLiteral("The connection to the KLN2 could not be opened again.");
        prompts().clear();
        prompts().then(pbRetry).then(pbRetry);
        int dialogs = 0;
        prompts().setObserver([&](const Prompt &prompt, PromptButton) {
            if (prompt.title == QStringLiteral("Error Detected") && ++dialogs == 2) {
                ASSERT_TRUE(sim->restart()) << sim->errorText().toStdString();
            }
        });
        bool read = false;
        const auto takeAway = takeAwayAfter(3);
        run([&] { read = ReceiveAllParameters(link, State().SelectedControlMode); }, takeAway,
            [] { CommStateData().TransferAborted = true; });
        prompts().setObserver(nullptr);
        EXPECT_TRUE(taken);
        EXPECT_TRUE(read) << prompts().shownTexts().join('|').toStdString();
        EXPECT_EQ(prompts().shownTexts(), (QStringList{lostDialogText(), notReopened}));
        EXPECT_TRUE(State().CommOnline);
        EXPECT_EQ(offlineAnnounced, 0);
        EXPECT_FALSE(sim->requests().isEmpty()) << "the retried request reached the starter that came back";
        link.Close_Communications();
    }
}

}  // namespace
}  // namespace kln2::test
