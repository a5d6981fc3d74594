// The factory-reset and clock windows on their own: what each way of leaving them reports.

#include "drive/factoryresetdialog.h"
#include "drive/clockdialog.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"
#include "support/testsupport.h"

#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace kln2::test {
namespace {

class ResetAndClockWindows : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        prompts().setStrict(true);
    }
    void TearDown() override {
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(prompts().scriptDone());
    }
};

TEST_F(ResetAndClockWindows, ResetWindowReportsOnlyAConfirmedCommand) {
    struct Row {
        int option;            // checked before Accept; -1: Cancel instead
        PromptButton answer;   // to "<caption>?"; pbNone: no question expected
        const char *question;
        int choice;
    };
    const Row rows[] = {
        {0, pbNone, nullptr, 0},
        {1, pbYes, "Clear THR and Lockout Timers?", 1},
        {2, pbYes, "Reset Factory Default Settings?", 2},
        {3, pbYes, "Clear kWH?", 3},
        {2, pbNo, "Reset Factory Default Settings?", 0},
        {-1, pbNone, nullptr, 0},
    };
    FactoryResetDialog window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("System Clear / Factory Reset"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.option);
        if (row.answer != pbNone)
            prompts().then(row.answer, QString::fromLatin1(row.question));
        ModalScript script;
        bool noResetSelectedAtShow = false;
        script.then(QStringLiteral("System Clear / Factory Reset"), [&](QDialog &) {
            noResetSelectedAtShow = window.option(0)->isChecked();
            if (row.option < 0) {
                window.cancelButton()->click();
                return;
            }
            window.option(row.option)->setChecked(true);
            window.acceptButton()->click();
        });
        showModal(window);
        EXPECT_TRUE(noResetSelectedAtShow);
        // Each showing starts afresh: a refused "Reset Factory Default Settings?" after "Clear kWH"
        // chooses nothing.
        EXPECT_EQ(window.resetChoice(), row.choice);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(script.mismatches().isEmpty());
        if (row.question) {
            EXPECT_EQ(prompts().shown().last().kind, PromptKind::Confirmation);
        }
    }
    // "No Reset" asks nothing; every other option asked exactly once.
    EXPECT_EQ(prompts().shown().size(), 4);
}

TEST_F(ResetAndClockWindows, ClockWindowTakesTodayAndRefusesYearsAfter2047) {
    FixedModelClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    ModelClockGuard guard(&clock);
    ClockDialog window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Set System Real Time Clock"));

    // Set as shown: today and now.
    ModalScript script;
    script.then(QStringLiteral("Set System Real Time Clock"), [&](QDialog &) { window.setButton()->click(); });
    showModal(window);
    const ClockSetting &c = window.clockSetting();
    EXPECT_FALSE(window.clockCancelled());
    EXPECT_EQ(QList<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}),
              QList<int>({2026, 3, 14, 9, 26, 53}));

    // Opened on 1 January 2048: Set is refused with the range, the window stays, Cancel leaves it cancelled.
    clock.setTime(QDateTime(QDate(2048, 1, 1), QTime(0, 0, 5)));
    prompts().then(pbOk, QStringLiteral(
                             "The year selected falls outside the specified range (2000 - 2047). Please select a "
                             "different year."));
    bool stayedOpen = false;
    script.then(QStringLiteral("Set System Real Time Clock"), [&](QDialog &) {
        window.setButton()->click();
        stayedOpen = window.isVisible();
        window.cancelButton()->click();
    });
    showModal(window);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(window.clockCancelled());
    EXPECT_EQ(window.clockSetting().year, 2000);  // reset at show, never taken
    EXPECT_EQ(prompts().shown().last().kind, PromptKind::Information);

    // A date typed back into range is taken.
    script.then(QStringLiteral("Set System Real Time Clock"), [&](QDialog &) {
        window.dateEdit()->setDate(QDate(2047, 12, 31));
        window.timeEdit()->setTime(QTime(23, 59, 58));
        window.setButton()->click();
    });
    showModal(window);
    EXPECT_FALSE(window.clockCancelled());
    EXPECT_EQ(QList<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}),
              QList<int>({2047, 12, 31, 23, 59, 58}));

    // Closed with Esc: cancelled, nothing taken.
    script.then(QStringLiteral("Set System Real Time Clock"), [](QDialog &d) { d.reject(); });
    showModal(window);
    EXPECT_TRUE(window.clockCancelled());
    EXPECT_TRUE(script.mismatches().isEmpty());
}

}  // namespace
}  // namespace kln2::test
