// The "Signal Scaling" dialog: what Accept keeps and stores, whatever the edit was left holding.

#include "foundation/fixedpoint.h"
#include "monitor/monitorstate.h"
#include "monitor/signalscalingdialog.h"

#include "foundation/settingsstore.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace kln2 {
namespace {

class SignalScalingDialogTest : public test::IsolatedTest {
protected:
    void TearDown() override {
        QLocale::setDefault(m_locale);
        test::IsolatedTest::TearDown();
    }

private:
    QLocale m_locale;
};

// Typed, Enter, Accept: the meter's full scale lies within 1..2000, is given back and stored
// under the SCL key of that meter with a point, and a fresh store reads it back in the user's
// locale.
TEST_F(SignalScalingDialogTest, AcceptClampsAndStoresUnderScl) {
    const struct {
        const char *locale;
        const char *typed;
        const char *stored;
        double scale;
    } cases[] = {
        {"en_US", "5000", "2000.00", 2000}, {"en_US", "0.5", "1.00", 1},      {"en_US", "150.5", "150.50", 150.5},
        {"en_US", "2000", "2000.00", 2000}, {"de_DE", "1500", "1500.00", 1500}, {"de_DE", "7000", "2000.00", 2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        SignalScalingDialog dialog;
        dialog.setScale(2, 100 * kFixedOne, false);
        dialog.prepareToShow();
        dialog.fullScaleEdit->setText(QLatin1String(c.typed));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.fullScaleEdit, &enter);
        dialog.scalingBox->setChecked(true);
        dialog.acceptButton->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const FixedPoint expected = FixedPoint(c.scale * double(kFixedOne));
        EXPECT_EQ(dialog.fullScale(), expected);
        EXPECT_TRUE(dialog.scalingActive());

        SettingsSection fresh;
        fresh.setPath(kRegSclPath);
        EXPECT_EQ(fresh.readString(QStringLiteral("SCALE"), QStringLiteral("MSCALE2"), QString()),
                  QLatin1String(c.stored));
        MonitorStateData read;
        readFullScales(fresh, read);
        EXPECT_EQ(read.monitorFullScale[1], expected);
        EXPECT_EQ(read.monitorFullScale[0], 100 * kFixedOne) << "another meter's scale";
    }
}

// Typing into the shown dialog: the typed number replaces the value shown, select-all and undo
// work, and only digits and the decimal separator get in.
TEST_F(SignalScalingDialogTest, TypingReplacesTheShownValueWithDigitsOnly) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const auto key = [](QLineEdit *edit, int code, Qt::KeyboardModifiers modifiers, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QCoreApplication::sendEvent(edit, &press);
    };
    const auto type = [&](QLineEdit *edit, const QString &text) {
        for (const QChar c : text)
            key(edit, c.isDigit() ? Qt::Key_0 + c.digitValue() : c.unicode() == '.' ? int(Qt::Key_Period) : int(Qt::Key_A),
                Qt::NoModifier, QString(c));
    };
    const struct {
        const char *name;
        std::function<void(QLineEdit *)> input;
        const char *text;
    } cases[] = {
        {"typed at once", [&](QLineEdit *e) { type(e, QStringLiteral("150")); }, "150"},
        {"letters dropped", [&](QLineEdit *e) { type(e, QStringLiteral("1x2a.5")); }, "12.5"},
        {"select all, then typed",
         [&](QLineEdit *e) {
             e->end(false);
             key(e, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
             type(e, QStringLiteral("75"));
         },
         "75"},
        {"undo", [&](QLineEdit *e) {
             type(e, QStringLiteral("9"));
             key(e, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
         },
         "100.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SignalScalingDialog dialog;
        dialog.setScale(1, 100 * kFixedOne, false);
        dialog.show();
        QCoreApplication::processEvents();
        c.input(dialog.fullScaleEdit);
        EXPECT_EQ(dialog.fullScaleEdit->text(), QLatin1String(c.text));
        dialog.reject();
    }
}

// Cancel keeps the scale and stores nothing.
TEST_F(SignalScalingDialogTest, CancelKeepsTheScale) {
    SignalScalingDialog dialog;
    dialog.setScale(3, 100 * kFixedOne, false);
    dialog.prepareToShow();
    dialog.fullScaleEdit->setText(QStringLiteral("750"));
    dialog.scalingBox->setChecked(true);
    dialog.cancelButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.fullScale(), 100 * kFixedOne);
    EXPECT_FALSE(dialog.scalingActive());
    SettingsSection fresh;
    fresh.setPath(kRegSclPath);
    EXPECT_EQ(fresh.readString(QStringLiteral("SCALE"), QStringLiteral("MSCALE3"), QStringLiteral("none")),
              QStringLiteral("none"));
}

}  // namespace
}  // namespace kln2
