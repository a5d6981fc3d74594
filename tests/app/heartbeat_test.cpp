#include "mainformfixture.h"

#include "widgets/ledindicator.h"

#include <QTimer>

#include <stdexcept>

namespace kln2::test {
namespace {

class Heartbeat : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createAndShow();
        log.clear();
        State().CommOnline = true;
        State().DeviceAddress = 7;
    }
};

TEST_F(Heartbeat, TicksEveryTwoAndAHalfSecondsFromCreation) {
    EXPECT_TRUE(form->Timer2()->isActive());
    EXPECT_EQ(form->Timer2()->interval(), 2500);
}

TEST_F(Heartbeat, PollsTheAddressedStarterWhileHoldingTheLink) {
    form->Timer2Timer();
    EXPECT_EQ(services.readAddresses, QList<qint32>{7});
    EXPECT_EQ(services.busyCountDuringRead, 1);
    EXPECT_EQ(State().TransferBusyCount.loadAcquire(), 0);
    EXPECT_TRUE(form->HEARTBEAT()->isVisible());
    EXPECT_TRUE(form->HEARTBEAT()->isLit());
    form->Timer2Timer();
    EXPECT_FALSE(form->HEARTBEAT()->isLit()) << "each poll inverts the lamp";
}

TEST_F(Heartbeat, StaysOffTheLinkWhenAnythingElseHasIt) {
    struct Row {
        const char *what;
        std::function<void(ProgramState &, ScriptedAppServices &)> arrange;
    };
    const Row rows[] = {
        {"multi-drop", [](ProgramState &, ScriptedAppServices &sv) { sv.multiDrop = true; }},
        {"monitor panel running", [](ProgramState &s, ScriptedAppServices &) { s.MonitorRunning = true; }},
        {"trend recorder running", [](ProgramState &s, ScriptedAppServices &) { s.TrendRunning = true; }},
        {"status window running", [](ProgramState &s, ScriptedAppServices &) { s.StatusRunning = true; }},
        {"a command holds the link", [](ProgramState &s, ScriptedAppServices &) { s.TransferBusyCount.ref(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ProgramState &s = State();
        s.MonitorRunning = s.TrendRunning = s.StatusRunning = false;
        s.TransferBusyCount.storeRelease(0);
        services.multiDrop = false;
        services.readAddresses.clear();
        form->HEARTBEAT()->setLit(true);
        form->HEARTBEAT()->setVisible(true);

        row.arrange(s, services);
        form->Timer2Timer();
        EXPECT_TRUE(services.readAddresses.isEmpty());
        EXPECT_TRUE(form->HEARTBEAT()->isLit()) << "skipping while online changes nothing";
    }
}

TEST_F(Heartbeat, OfflineItDimsTheLampAndRefreshesTheStatusBar) {
    form->Timer2Timer();
    ASSERT_TRUE(form->HEARTBEAT()->isLit());
    State().CommOnline = false;
    form->StatusPanel1()->setText(QStringLiteral("stale"));

    form->Timer2Timer();
    EXPECT_EQ(services.readAddresses.size(), 1) << "no poll while offline";
    EXPECT_FALSE(form->HEARTBEAT()->isLit());
    EXPECT_FALSE(form->HEARTBEAT()->isVisible());
    EXPECT_EQ(form->StatusPanel1()->text(), QStringLiteral(" OFFLINE, SINGLE"));
}

TEST_F(Heartbeat, FailedPollOnAClosedPortGoesOffline) {
    services.readSucceeds = false;
    services.connected = false;
    form->Timer2Timer();
    EXPECT_EQ(log, (QStringList{QStringLiteral("ReadFirmwareRegisterAt 7"), QStringLiteral("OLNClick"),
                                QStringLiteral("Close_Communications")}));
    EXPECT_FALSE(State().CommOnline);
    EXPECT_TRUE(prompts().shown().isEmpty()) << "the heartbeat itself says nothing";

    // The next tick finds the program offline and polls no more.
    form->Timer2Timer();
    EXPECT_EQ(services.readAddresses.size(), 1);
    EXPECT_FALSE(form->HEARTBEAT()->isLit());
}

TEST_F(Heartbeat, LinkLossTable) {
    struct Row {
        bool readSucceeds;
        bool connected;
        bool staysOnline;
    };
    for (const Row &row : {Row{false, true, true}, Row{true, false, true}, Row{true, true, true}, Row{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "read " << row.readSucceeds << " connected " << row.connected);
        State().CommOnline = true;
        services.readSucceeds = row.readSucceeds;
        services.connected = row.connected;
        form->Timer2Timer();
        EXPECT_EQ(State().CommOnline, row.staysOnline);
    }
}

TEST_F(Heartbeat, ASecondTickDuringThePollIsSkipped) {
    services.duringRead = [this] {
        services.duringRead = nullptr;
        form->Timer2Timer();  // the timer fires again while the read pumps events
    };
    form->Timer2Timer();
    EXPECT_EQ(services.readAddresses.size(), 1);
    EXPECT_EQ(State().TransferBusyCount.loadAcquire(), 0);
}

TEST_F(Heartbeat, ReleasesTheLinkWhenThePollThrows) {
    services.duringRead = [] { throw std::runtime_error("poll failed"); };
    EXPECT_THROW(form->Timer2Timer(), std::runtime_error);
    EXPECT_EQ(State().TransferBusyCount.loadAcquire(), 0);
}

}  // namespace
}  // namespace kln2::test
