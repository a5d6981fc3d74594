/*
 * Tests the main window's heartbeat, a 2.5 s timer whose poll reads a firmware register at the
 * device address and inverts the heartbeat lamp. While reading, the poll counts itself on the
 * shared transfer-busy counter. The fixture brings the form up online at address 7, and each test
 * calls pollHeartbeat directly instead of waiting for the timer. The tests cover skipping when
 * multi-drop or another user holds the link, the offline display, going offline after a failed
 * read, re-entry, and releasing the link on an exception.
 */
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
        // Clears what creating the form logged, so that the exact call sequence checked after a
        // failed poll starts with the poll itself.
        m_log.clear();
        programState().commOnline = true;
        programState().deviceAddress = 7;
    }
};

TEST_F(Heartbeat, TicksEveryTwoAndAHalfSecondsFromCreation) {
    EXPECT_TRUE(m_form->heartbeatTimer()->isActive());
    EXPECT_EQ(m_form->heartbeatTimer()->interval(), 2500);
}

TEST_F(Heartbeat, PollsTheAddressedStarterWhileHoldingTheLink) {
    m_form->pollHeartbeat();
    EXPECT_EQ(m_services.readAddresses, QList<qint32>{7});
    // The read ran with the busy count at 1, so the poll held the link during the read and
    // released it afterwards.
    EXPECT_EQ(m_services.busyCountDuringRead, 1);
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
    EXPECT_TRUE(m_form->heartbeatLed()->isVisible());
    EXPECT_TRUE(m_form->heartbeatLed()->isLit());
    m_form->pollHeartbeat();
    EXPECT_FALSE(m_form->heartbeatLed()->isLit()) << "each poll inverts the lamp";
}

TEST_F(Heartbeat, StaysOffTheLinkWhenAnythingElseHasIt) {
    struct Row {
        const char *what;
        std::function<void(ProgramState &, ScriptedAppServices &)> arrange;
    };
    const Row rows[] = {
        {"multi-drop", [](ProgramState &, ScriptedAppServices &sv) { sv.multiDrop = true; }},
        {"monitor panel running", [](ProgramState &s, ScriptedAppServices &) { s.monitorRunning = true; }},
        {"trend recorder running", [](ProgramState &s, ScriptedAppServices &) { s.trendRunning = true; }},
        {"status window running", [](ProgramState &s, ScriptedAppServices &) { s.statusRunning = true; }},
        {"a command holds the link", [](ProgramState &s, ScriptedAppServices &) { s.transferBusyCount.ref(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ProgramState &s = programState();
        // Each row starts from a free link with the lamp lit and visible, so only what row.arrange
        // sets can block the poll, and any lamp change would show.
        s.monitorRunning = s.trendRunning = s.statusRunning = false;
        s.transferBusyCount.storeRelease(0);
        m_services.multiDrop = false;
        m_services.readAddresses.clear();
        m_form->heartbeatLed()->setLit(true);
        m_form->heartbeatLed()->setVisible(true);

        row.arrange(s, m_services);
        m_form->pollHeartbeat();
        EXPECT_TRUE(m_services.readAddresses.isEmpty());
        EXPECT_TRUE(m_form->heartbeatLed()->isLit()) << "skipping while online changes nothing";
    }
}

TEST_F(Heartbeat, OfflineItDimsTheLampAndRefreshesTheStatusBar) {
    m_form->pollHeartbeat();
    ASSERT_TRUE(m_form->heartbeatLed()->isLit());
    programState().commOnline = false;
    m_form->linkPanel()->setText(QStringLiteral("stale"));

    m_form->pollHeartbeat();
    // The one read recorded is still the one from the first poll.
    EXPECT_EQ(m_services.readAddresses.size(), 1) << "no poll while offline";
    EXPECT_FALSE(m_form->heartbeatLed()->isLit());
    EXPECT_FALSE(m_form->heartbeatLed()->isVisible());
    // The status bar is rewritten from the offline, non-multi-drop state and replaces the stale
    // text.
    EXPECT_EQ(m_form->linkPanel()->text(), QStringLiteral(" OFFLINE, SINGLE"));
}

TEST_F(Heartbeat, FailedPollOnAClosedPortGoesOffline) {
    m_services.readSucceeds = false;
    m_services.connected = false;
    m_form->pollHeartbeat();
    // The failed read is followed by the offline toggle and then by closing communications, in
    // that order.
    EXPECT_EQ(m_log, (QStringList{QStringLiteral("ReadFirmwareRegisterAt 7"), QStringLiteral("OLNClick"),
                                QStringLiteral("Close_Communications")}));
    EXPECT_FALSE(programState().commOnline);
    EXPECT_TRUE(prompts().shown().isEmpty()) << "the heartbeat itself says nothing";

    // The next tick finds the program offline and polls no more.
    m_form->pollHeartbeat();
    EXPECT_EQ(m_services.readAddresses.size(), 1);
    EXPECT_FALSE(m_form->heartbeatLed()->isLit());
}

TEST_F(Heartbeat, LinkLossTable) {
    struct Row {
        bool readSucceeds;
        bool connected;
        bool staysOnline;
    };
    // The program goes offline only when the read fails and the port is also closed. A failed read
    // on an open port, or a good read on a closed one, keeps it online.
    for (const Row &row : {Row{false, true, true}, Row{true, false, true}, Row{true, true, true}, Row{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "read " << row.readSucceeds << " connected " << row.connected);
        programState().commOnline = true;
        m_services.readSucceeds = row.readSucceeds;
        m_services.connected = row.connected;
        m_form->pollHeartbeat();
        EXPECT_EQ(programState().commOnline, row.staysOnline);
    }
}

TEST_F(Heartbeat, ASecondTickDuringThePollIsSkipped) {
    // The hook re-enters pollHeartbeat while the busy count is 1. The inner call skips, so only
    // one read is recorded.
    m_services.duringRead = [this] {
        m_services.duringRead = nullptr;
        m_form->pollHeartbeat();  // the timer fires again while the read pumps events
    };
    m_form->pollHeartbeat();
    EXPECT_EQ(m_services.readAddresses.size(), 1);
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
}

TEST_F(Heartbeat, ReleasesTheLinkWhenThePollThrows) {
    // The exception escapes from inside the read, yet the busy count must return to 0, so the link
    // is released during unwinding.
    m_services.duringRead = [] { throw std::runtime_error("poll failed"); };
    EXPECT_THROW(m_form->pollHeartbeat(), std::runtime_error);
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
}

}  // namespace
}  // namespace kln2::test
