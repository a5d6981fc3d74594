// The status window without a starter: fault dates and times, the window opened offline and its
// demo.

#include "diagnostics/statuspoll.h"
#include "diagnostics/statuswindow.h"

#include "../comm/driveservices_peers.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "support/paintedtexts.h"
#include "support/testprogram.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace kln2;
using namespace kln2::test;

namespace {

// Checks how fault-record words become display text, how the history read is split, and how the
// status window behaves with no starter attached. The first two tests call free functions
// directly: one turns date and time words into text, the other splits the history read into
// register requests. The StatusWindowOffline fixture starts a model, marks the view offline and
// builds the program with its link and dialogs. Each later test builds a StatusWindow on that
// program and calls prepareToShow first. It then drives start, the demo timer or event pumping,
// and reads the labels and panels back.
TEST(FaultRecordTexts, DatesAndTimesOfTheStartersWords) {
    const struct {
        quint16 word;
        const char *date;
    } dates[] = {
        {229, "Feb 29"},  // the records carry no year: every 29 February is shown
        {431, "Apr 1"},   // 31 April keeps the 1st
        {0, "Jan 1"},     {1112, "Nov 12"}, {1231, "Dec 31"},
        {1300, "Dec 1"},  // month and day clamped
        {1299, "Dec 31"}, {230, "Feb 1"},   {65535, "Dec 31"},
    };
    // Each word reads as month * 100 + day. 1299 is month 12, day 99 and shows Dec 31. 230 has
    // parts in range but names no real date and shows Feb 1. So out-of-range parts are clamped,
    // and a day the month lacks drops to the 1st.
    for (const auto &d : dates)
        EXPECT_EQ(faultDateText(d.word).toStdString(), d.date) << d.word;
    const struct {
        quint16 word;
        const char *time;
    } times[] = {
        {1515, "3:15 PM"}, {1275, "12:59 PM"}, {0, "12:00 AM"},   {2359, "11:59 PM"},
        {2400, "12:00 AM"},  // hour 24 is no time of day: midnight stays
        {2430, "12:30 AM"}, {1111, "11:11 AM"}, {1200, "12:00 PM"},
    };
    // Times read as hour * 100 + minute. 1275 keeps hour 12, caps the minute at 59 and gives 12:59
    // PM. 2430 turns hour 24 into 0 and gives 12:30 AM.
    for (const auto &t : times)
        EXPECT_EQ(faultTimeText(t.word).toStdString(), t.time) << t.word;
}

TEST(FaultRecordTexts, TheHistoryIsReadInTwoRequestsOfWholeRecords) {
    // 1085 is the first register. The expected lists hold nine consecutive registers with array
    // indices 0 to 8, cut after six so that each request holds whole three-word records.
    const auto requests = faultHistoryRequests(1085);
    ASSERT_EQ(requests.size(), 2);
    QList<int> first, second;
    for (const auto &e : requests[0])
        first << e.registerIndex << e.arrayIndex;
    for (const auto &e : requests[1])
        second << e.registerIndex << e.arrayIndex;
    EXPECT_EQ(first, (QList<int>{1085, 0, 1086, 1, 1087, 2, 1088, 3, 1089, 4, 1090, 5}));
    EXPECT_EQ(second, (QList<int>{1091, 6, 1092, 7, 1093, 8}));
}

class StatusWindowOffline : public IsolatedTest {
protected:
    void SetUp() override {
        startModelFor(18, 14);
        // SetUp runs before each test body, so every window built below sees the offline view in
        // prepareToShow.
        programState().offlineView = true;
    }
    DriveLink m_link;
    // Members are built in declaration order. m_link exists before m_program takes it, and
    // m_program exists before the three dialogs take it.
    TestProgram m_program{m_link};
    CommErrorDialog m_errorDialog{m_program};
    ScanResultDialog m_scanResult{m_program};
    NodePickerDialog m_nodePicker{m_program};
};

TEST_F(StatusWindowOffline, OpenedOfflineTheNodeSelectorIsOffAndStartExplains) {
    StatusWindow w(m_program);
    w.prepareToShow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KLN2 Status : OFFLINE"));
    EXPECT_FALSE(w.nodeBox->isEnabled());
    ASSERT_EQ(w.nodeBox->count(), 1);
    EXPECT_EQ(w.nodeBox->currentText(), QStringLiteral("No Network"));
    EXPECT_FALSE(w.scanNetworkAction->isEnabled());
    EXPECT_FALSE(w.networkTreeAction->isEnabled());
    EXPECT_FALSE(w.controlMenu->menuAction()->isVisible());
    // Scripts the OK answer to the one confirmation that start() shows while offline.
    prompts().then(pbOk);
    w.start();
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(prompts().shown()[0].kind, PromptKind::Confirmation);
    EXPECT_TRUE(prompts().shown()[0].text.startsWith(
        QStringLiteral("You are currently OFFLINE, in order to view status real-time you must first establish")));
    // Start was refused, so no polling state was set.
    EXPECT_FALSE(programState().statusRunning);
    w.updateStatusLine();
    EXPECT_EQ(w.linkPanel->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(w.activityPanel->text(), QStringLiteral(" STATUS: OFF"));
}

TEST_F(StatusWindowOffline, TheDemoShowsItsHistoryAndMovesTheValues) {
    StatusWindow w(m_program);
    w.prepareToShow();
    w.toggleDemo();
    EXPECT_TRUE(w.demoTimer->isActive());
    // Runs one demo tick directly instead of waiting for the timer, so the history and values are
    // filled at once.
    w.onDemoTimer();
    // The demo's history is its own: record 2 is dated Nov 11 and record 3 is empty.
    const struct {
        int record;
        const char *code, *text, *date, *time;
    } rows[] = {
        {1, "PLC", "Phase Loss During Constant Speed", "Nov 12", "3:15 PM"},
        {2, "SSD", "Shorted SCR During Decel (or Stop)", "Nov 11", "11:11 AM"},
        {3, "---", "<none>", "Jan 1", "12:00 AM"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.record);
        EXPECT_EQ(w.historyCodeLabels[size_t(row.record)]->text().toStdString(), row.code);
        EXPECT_EQ(w.historyTextLabels[size_t(row.record)]->text().toStdString(), row.text);
        EXPECT_EQ(w.historyDateLabels[size_t(row.record)]->text().toStdString(), row.date);
        EXPECT_EQ(w.historyTimeLabels[size_t(row.record)]->text().toStdString(), row.time);
    }
    EXPECT_TRUE(w.showsDemoValues());
    // The measured values come from the model's demo generator, not the initial "-".
    EXPECT_NE(w.valueLabel(QStringLiteral("lblPhasACurr_Valu"))->text(), QStringLiteral("-"));
    w.updateStatusLine();
    EXPECT_EQ(w.activityPanel->text(), QStringLiteral(" STATUS: DEMO RUNNING"));

    // "Demo On/Off" again, then Stop: both end the demo.
    w.demoButton->click();
    // The demo button toggles the running demo off and stops its timer.
    EXPECT_FALSE(w.demoTimer->isActive());
    w.toggleDemo();
    // Stop after a fresh toggle must end the demo the same way.
    w.stop();
    EXPECT_FALSE(w.demoTimer->isActive());
}

// New values at every pass of events, as a fast poll brings them: the window is painted at most
// once per interval, and what it shows in the end is the last values.
TEST_F(StatusWindowOffline, NewValuesAtEveryPassAreRepaintedAtTheWindowsPace) {
    StatusWindow w(m_program);
    w.prepareToShow();
    w.show();
    // Lets the shown window handle its first events before painting is recorded, so only repaints
    // caused by the changes below are counted.
    test::pumpEventsFor(150);
    QLabel *value = w.valueLabel(QStringLiteral("lblPhasACurr_Valu"));
    PaintedTexts painted(value);
    // readings is how many texts were set during the 400 ms run, and ms is how long the run took.
    const auto [readings, ms] = changeTextAtEveryPass(value, 400);
    ASSERT_GT(readings, 50);
    EXPECT_GE(painted.texts.size(), 2);
    // At most one paint per whole interval elapsed, plus two to spare, however many readings came
    // in.
    EXPECT_LE(painted.texts.size(), ms / StatusWindow::kPaintIntervalMs + 2) << readings << " readings in " << ms << " ms";
    // Three intervals give a repaint that is still pending time to happen.
    test::pumpEventsFor(3 * StatusWindow::kPaintIntervalMs);
    ASSERT_FALSE(painted.texts.isEmpty());
    // The helper's last text is its reading count, so this shows that the final value was painted,
    // not an earlier one.
    EXPECT_EQ(painted.texts.last(), QString::number(readings));
}

}  // namespace
