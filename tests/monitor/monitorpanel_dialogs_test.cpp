// The panel's two dialogs for one meter: what the panel hands them and what it keeps of their
// answer, for that meter only.

#include "../comm/driveservices_peers.h"
#include "foundation/fixedpoint.h"

#include "foundation/settingsstore.h"
#include "monitor/monitorpanel.h"
#include "monitor/signalscalingdialog.h"
#include "monitor/meterselectiondialog.h"
#include "support/testprogram.h"
#include "widgets/modalrunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

class MonitorDialogs : public test::SimulatorTest {
protected:
    test::TestProgram m_program{m_link};
};

// Meter 2 is a linear gauge: the dialog shows it so, a strip chart with its own time span and
// colour is accepted, and the panel keeps, shows and stores that for meter 2 alone. Cancel
// after choosing another kind changes nothing.
TEST_F(MonitorDialogs, TheMeterSelectionGoesToItsOwnMeter) {
    MonitorPanel w(m_program);
    w.controller().setMeterSettings(2, {4, 1, 5, 0});
    const MeterSettings first = w.controller().meterSettings(1);
    ModalScript windows;
    bool shownAsLinear = false;
    windows.then(QStringLiteral("Meter Selection"), [&](QDialog &d) {
        auto &dialog = static_cast<MeterSelectionDialog &>(d);
        shownAsLinear = dialog.linearGaugeRadio->isChecked() && dialog.timeBaseBox->currentIndex() == 5;
        dialog.chartRadio->setChecked(true);
        dialog.timeBaseBox->setCurrentIndex(10);
        dialog.signalColorBox->setCurrentIndex(2);
        dialog.acceptButton->click();
    });
    w.openMeterSelection(2);
    EXPECT_TRUE(shownAsLinear);
    EXPECT_EQ(w.controller().meterSettings(2), (MeterSettings{3, 1, 10, 2}));
    EXPECT_EQ(w.controller().meterSettings(1), first) << "another meter's settings";
    EXPECT_EQ(w.meter(2).displays->currentIndex(), 3);
    SettingsSection fresh;
    fresh.setPath(kRegMonPath);
    EXPECT_EQ(fresh.readInteger(QStringLiteral("MENU"), QStringLiteral("MONITORMTR2"), -1), 3);
    EXPECT_EQ(fresh.readInteger(QStringLiteral("MENU"), QStringLiteral("MONITORintTB2"), -1), 10);

    windows.then(QStringLiteral("Meter Selection"), [](QDialog &d) {
        auto &dialog = static_cast<MeterSelectionDialog &>(d);
        dialog.gaugeRadio->setChecked(true);
        dialog.timeBaseBox->setCurrentIndex(0);
        dialog.cancelButton->click();
    });
    w.openMeterSelection(2);
    EXPECT_EQ(w.controller().meterSettings(2), (MeterSettings{3, 1, 10, 2}));
    EXPECT_EQ(w.meter(2).displays->currentIndex(), 3);
    EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join('|').toStdString();
}

// Meter 3's scale: the dialog shows meter 3's, and what it accepts goes to meter 3 alone;
// Cancel keeps it.
TEST_F(MonitorDialogs, TheScalingGoesToItsOwnMeter) {
    MonitorPanel w(m_program);
    w.controller().state().monitorFullScale[2] = 250 * kFixedOne;
    ModalScript windows;
    QString title, shown;
    // The dialog names its meter once it shows, so the script takes any window here.
    windows.then(QString(), [&](QDialog &d) {
        auto &dialog = static_cast<SignalScalingDialog &>(d);
        title = dialog.windowTitle();
        shown = dialog.fullScaleEdit->text();
        dialog.fullScaleEdit->setText(QStringLiteral("750"));
        dialog.scalingBox->setChecked(true);
        dialog.acceptButton->click();
    });
    w.openSignalScaling(3);
    EXPECT_EQ(title, QStringLiteral("Monitor Signal 3 Scaling"));
    EXPECT_EQ(shown, QStringLiteral("250.00"));
    const MonitorStateData &m = w.controller().state();
    EXPECT_EQ(m.monitorFullScale[2], 750 * kFixedOne);
    EXPECT_TRUE(m.monitorScaleActive[2]);
    for (size_t i : {size_t(0), size_t(1), size_t(3)}) {
        EXPECT_EQ(m.monitorFullScale[i], 100 * kFixedOne) << i;
        EXPECT_FALSE(m.monitorScaleActive[i]) << i;
    }

    windows.then(QString(), [](QDialog &d) {
        auto &dialog = static_cast<SignalScalingDialog &>(d);
        dialog.fullScaleEdit->setText(QStringLiteral("20"));
        dialog.scalingBox->setChecked(false);
        dialog.cancelButton->click();
    });
    w.openSignalScaling(3);
    EXPECT_EQ(m.monitorFullScale[2], 750 * kFixedOne);
    EXPECT_TRUE(m.monitorScaleActive[2]);
    EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join('|').toStdString();
}

}  // namespace
}  // namespace kln2
