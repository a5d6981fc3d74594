// The trend recorder's small windows: the sample-rate edit with Enter and with the focus
// leaving it, Accept and Cancel, the file-source chooser and the loading window's Abort.

#include "trendfixture.h"

#include "drivemodel/sharedtextfile.h"
#include "trend/trenddialogs.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace kln2::test {
namespace {

using TrendDialogs = TrendTest;

// Each case is tried twice: pressing Enter stores and rewrites the text but keeps the dialog open,
// while clicking Accept takes the focus off the edit and closes the dialog as Accepted. In both
// passes the typed text must end up as the value in 1..9999 and the edit must show it again; for
// example, "-5" becomes 9999 and "12ab" keeps its leading 12.
TEST_F(TrendDialogs, SampleRateEditClampsOnEnterAndOnLeaving) {
    const struct {
        QString typed;
        quint16 stored;
        QString shown;
    } cases[] = {
        {"0", 1, "1"}, {"", 1, "1"}, {"-5", 9999, "9999"}, {"9999", 9999, "9999"}, {"12ab", 12, "12"}, {"7", 7, "7"},
    };
    for (const bool enter : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (enter ? "Enter after " : "leaving after ") << '"'
                                            << c.typed.toStdString() << '"');
            // A new dialog per case, opened at 10 and cleared before typing, so nothing from the
            // case before or the opening value can reach the result.
            SampleRateDialog dialog(10);
            dialog.show();
            dialog.rateEdit->clear();
            QTest::keyClicks(dialog.rateEdit, c.typed);
            if (enter) {
                QTest::keyClick(dialog.rateEdit, Qt::Key_Return);
                EXPECT_TRUE(dialog.isVisible());
            } else {
                dialog.acceptButton->click();
                EXPECT_EQ(dialog.result(), QDialog::Accepted);
            }
            EXPECT_EQ(dialog.value(), c.stored);
            EXPECT_EQ(dialog.rateEdit->text(), c.shown);
        }
    }
}

// textNumber reads an optional minus and the digits up to the first other character, so "12ab"
// gives 12 and "-", "abc" or "--3" give 0. Very long digit runs stop at 1000000000. clampedRate
// then maps 0 to 1 and anything negative or above 9999 to 9999.
TEST_F(TrendDialogs, SampleRateTextNumber) {
    const struct {
        QString text;
        qint64 number;
        quint16 rate;
    } cases[] = {{"12ab", 12, 12}, {"-5", -5, 9999}, {"abc", 0, 1}, {"-", 0, 1}, {"0010", 10, 10},
                 {"10000", 10000, 9999}, {"99999999999999", 1000000000, 9999}, {"--3", 0, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(SampleRateDialog::textNumber(c.text), c.number) << c.text.toStdString();
        EXPECT_EQ(SampleRateDialog::clampedRate(SampleRateDialog::textNumber(c.text)), c.rate) << c.text.toStdString();
    }
}

// Opening at 0 shows the clamped 1. A rate stored with Enter before Cancel is dropped, and value()
// falls back to the rate shown at opening.
TEST_F(TrendDialogs, CancelGivesBackTheRateShownAtOpening) {
    SampleRateDialog dialog(0);
    dialog.show();
    EXPECT_EQ(dialog.rateEdit->text(), "1");  // never the "10" written at creation
    dialog.rateEdit->setText(QStringLiteral("15"));
    QTest::keyClick(dialog.rateEdit, Qt::Key_Return);
    EXPECT_EQ(dialog.value(), 15);
    dialog.cancelButton->click();
    EXPECT_EQ(dialog.value(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    SampleRateDialog again(42);
    again.show();
    EXPECT_EQ(again.rateEdit->text(), "42");
}

// exec() blocks in its own event loop, so each action is queued with a zero timer and runs once
// that loop is going. The answer is 1 for the last recording, 2 for a file from disk and 0 for any
// way of closing without a choice.
TEST_F(TrendDialogs, FileSourceAnswers) {
    const struct {
        const char *name;
        std::function<void(TrendFileChooser &)> act;
        int answer;
    } cases[] = {
        {"last recording", [](TrendFileChooser &d) { d.lastRecording->click(); }, 1},
        {"from disk", [](TrendFileChooser &d) { d.openTrend->click(); }, 2},
        {"cancel", [](TrendFileChooser &d) { d.cancelButton->click(); }, 0},
        {"Esc", [](TrendFileChooser &d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
        {"close box", [](TrendFileChooser &d) { d.close(); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TrendFileChooser dialog;
        QTimer::singleShot(0, &dialog, [&] { c.act(dialog); });
        dialog.exec();
        EXPECT_EQ(dialog.answer(), c.answer);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// The loading window is modal to its owner and ignores close(), so Abort is its only way out.
// Abort sets the shared fileLoadAbort flag and hides the window. Showing it again resets the bar
// to 0.
TEST_F(TrendDialogs, AbortEndsALoadBeforeItsNextLine) {
    QWidget owner;
    TrendLoadingWindow window(fileState(), &owner);
    EXPECT_EQ(window.windowModality(), Qt::WindowModal);
    window.showLoadProgress();
    window.setLoadPosition(40);
    EXPECT_EQ(window.loadBar->value(), 40);
    window.close();  // no close box: only Abort ends it
    EXPECT_TRUE(window.isVisible());
    // Cleared first so that the check below sees Abort set it, and cleared again at the end so the
    // fixture's file state ends as it began.
    fileState().fileLoadAbort = false;
    window.cancelButton->click();
    EXPECT_TRUE(fileState().fileLoadAbort);
    EXPECT_FALSE(window.isVisible());
    window.showLoadProgress();
    EXPECT_EQ(window.loadBar->value(), 0);
    window.hideLoadProgress();
    fileState().fileLoadAbort = false;
}

}  // namespace
}  // namespace kln2::test
