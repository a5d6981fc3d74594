// The "Signal Scaling" dialog: what Accept keeps and stores, whatever the edit was left holding.

#include "monitor/monitorstate.h"
#include "monitor/tscale.h"

#include "foundation/ureg.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

class SignalScalingDialog : public test::IsolatedTest {
protected:
    void TearDown() override {
        QLocale::setDefault(m_locale);
        test::IsolatedTest::TearDown();
    }

private:
    QLocale m_locale;
};

// Typed, Enter, Accept: the meter's full scale lies within 1..2000, is stored under the SCL key
// with a point, and a fresh store reads it back in the user's locale.
TEST_F(SignalScalingDialog, AcceptClampsAndStoresUnderScl) {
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
        InitMonitorState();
        MonitorState().ScaleSignal = 2;
        TScale dialog;
        dialog.FormShow();
        dialog.MaxL->setText(QLatin1String(c.typed));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.MaxL, &enter);
        dialog.CB1->setChecked(true);
        dialog.OKBTN->click();
        const FixedPoint expected = FixedPoint(c.scale * double(kFixedOne));
        EXPECT_EQ(MonitorState().MonitorFullScale[1], expected);
        EXPECT_TRUE(MonitorState().MonitorScaleActive[1]);
        EXPECT_EQ(MonitorState().MonitorFullScale[0], 100 * kFixedOne) << "another meter's scale";

        TReg fresh;
        fresh.setPath(kRegSclPath);
        EXPECT_EQ(fresh.ReadString(QStringLiteral("SCALE"), QStringLiteral("MSCALE2"), QString()),
                  QLatin1String(c.stored));
        InitMonitorState();
        ReadFullScales(fresh);
        EXPECT_EQ(MonitorState().MonitorFullScale[1], expected);
    }
}

// Cancel keeps the scale and stores nothing.
TEST_F(SignalScalingDialog, CancelKeepsTheScale) {
    InitMonitorState();
    MonitorState().ScaleSignal = 3;
    TScale dialog;
    dialog.FormShow();
    dialog.MaxL->setText(QStringLiteral("750"));
    dialog.CANCEL->click();
    EXPECT_EQ(MonitorState().MonitorFullScale[2], 100 * kFixedOne);
    TReg fresh;
    fresh.setPath(kRegSclPath);
    EXPECT_EQ(fresh.ReadString(QStringLiteral("SCALE"), QStringLiteral("MSCALE3"), QStringLiteral("none")),
              QStringLiteral("none"));
}

}  // namespace
}  // namespace kln2
