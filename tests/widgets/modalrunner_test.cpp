/*
 * Checks showModal together with ModalScript: a script queues steps, each made of a window title
 * and an action done on the dialog once it is shown, and showModal returns the dialog's result.
 * The script records the titles it saw and whatever did not go as scripted. A script made later
 * takes over from an earlier one while it lives. AnswerWindow resets its answer in its show event,
 * so the tests can tell that the window's own show ran under showModal.
 */
#include "widgets/modalrunner.h"

#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

// A window whose show resets its answer, as the program's windows do.
class AnswerWindow : public QDialog {
public:
    // A click stores 5 and ends the dialog with result 5, so both the returned code and the field
    // can be checked.
    AnswerWindow() {
        setWindowTitle(QStringLiteral("Question"));
        button = new QPushButton(QStringLiteral("&Go"), this);
        connect(button, &QPushButton::clicked, this, [this] {
            answer = 5;
            done(5);
        });
    }
    QPushButton *button;
    int answer = -1;
    int shows = 0;

protected:
    // Resets the answer and counts shows before the base handler runs.
    void showEvent(QShowEvent *e) override {
        answer = 0;
        ++shows;
        QDialog::showEvent(e);
    }
};

TEST(ModalScript, ActsOnTheShownWindowAndReturnsItsResult) {
    ModalScript script;
    AnswerWindow w;
    // Set to 9 before showing: the show's reset to 0, then the scripted click, must end it at 5.
    w.answer = 9;
    script.then(QStringLiteral("Question"), [](QDialog &d) { static_cast<AnswerWindow &>(d).button->click(); });
    EXPECT_EQ(showModal(w), 5);
    EXPECT_EQ(w.answer, 5);
    EXPECT_EQ(w.shows, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(script.shown(), QList<QString>{QStringLiteral("Question")});
    EXPECT_TRUE(script.mismatches().isEmpty());
}

TEST(ModalScript, ReportsWhatDidNotGoAsScripted) {
    ModalScript script;
    AnswerWindow w;
    script.then(QStringLiteral("Other"), [](QDialog &) {});  // wrong title, leaves the window open
    EXPECT_EQ(showModal(w), int(QDialog::Rejected));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.answer, 0) << "the window's own show ran";
    // This one show leaves two mismatches in the script.
    EXPECT_EQ(script.mismatches().size(), 2);

    // With no scripted step left, showing again returns Rejected and adds one more mismatch.
    EXPECT_EQ(showModal(w), int(QDialog::Rejected));
    EXPECT_EQ(script.mismatches().size(), 3) << "an unscripted window is reported and closed";
}

TEST(ModalScript, NestedScriptsRestoreTheOuterOne) {
    ModalScript outer;
    AnswerWindow w;
    {
        ModalScript inner;
        // The inner script handles the first show; once its block ends, the outer script handles
        // the second.
        inner.then(QString(), [](QDialog &d) { d.accept(); });
        EXPECT_EQ(showModal(w), int(QDialog::Accepted));
        EXPECT_EQ(inner.shown().size(), 1);
    }
    outer.then(QString(), [](QDialog &d) { d.accept(); });
    showModal(w);
    EXPECT_EQ(outer.shown().size(), 1);
}

}  // namespace
}  // namespace kln2
