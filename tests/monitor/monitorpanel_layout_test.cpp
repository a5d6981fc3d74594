// The monitor panel as it is drawn: every caption, value and list entry shown whole, at the
// window's first size and at the smallest size its layout allows, with each kind of meter; and
// the smallest size fits the screen of a small factory laptop.

#include "../comm/driveservices_peers.h"

#include "foundation/fixedpoint.h"
#include "foundation/waitclock.h"
#include "monitor/monitorstate.h"
#include "monitor/monitorpanel.h"
#include "support/cutcaptions.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "widgets/smoothgauge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

using test::SimulatorTest;

using test::cutCaptions;

class MonitorPanelLayout : public SimulatorTest {
protected:
    test::TestProgram m_program{m_link};
};

TEST_F(MonitorPanelLayout, CaptionsShownWholeAtTheFirstAndTheSmallestSize) {
    programState().programStarted = true;
    MonitorPanel w(m_program);
    w.show();
    QApplication::processEvents();
    ASSERT_GT(w.signalSelector(1)->count(), 5) << "the signal lists are filled";
    const QSize smallest = w.minimumSizeHint();
    EXPECT_LE(smallest.width(), 1024);
    EXPECT_LE(smallest.height(), 600);
    for (const QSize size : {w.size(), smallest}) {
        w.resize(size);
        for (int kind = 0; kind < kMeterTypeCount; ++kind) {
            for (int n = 1; n <= kMonitorMeters; ++n) {
                w.controller().state().meterType[size_t(n - 1)] = kind;
                w.applyMeterType(n);
            }
            for (int page = 0; page < w.monitorSelection->count(); ++page) {
                w.monitorSelection->setCurrentIndex(page);
                QApplication::processEvents();
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << ", meter kind " << kind
                                                << ", page " << page);
                EXPECT_EQ(cutCaptions(w), QStringList());
            }
        }
    }
}

// The panel is repainted at its pace, and a repaint that the pace held back and lets through later
// draws the needle where its glide has it by then: the same place as a needle that was drawn
// at every moment on the way.
TEST_F(MonitorPanelLayout, ARepaintLetThroughLateDrawsTheNeedleWhereTheElapsedTimePutsIt) {
    programState().programStarted = true;
    MonitorPanel w(m_program);
    w.show();
    QApplication::processEvents();
    VirtualWaitClock clock;
    SmoothGauge *gauge = w.meter(1).gauge;
    const auto reading = [](qint64 amps) { return MeterReading{0, 200, 0, amps * kFixedOne}; };
    const auto repaintRequest = [&w] {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&w, &request);
    };
    w.showReading(1, reading(40));
    repaintRequest();
    clock.sleepMs(5000);
    repaintRequest();
    ASSERT_EQ(gauge->value(), 40);
    ASSERT_EQ(gauge->needleValue(), 40);

    // The same glide, drawn at every millisecond.
    SmoothGauge everyMoment;
    everyMoment.resize(gauge->size());
    everyMoment.setRange(gauge->minimum(), gauge->maximum());
    everyMoment.show();
    everyMoment.setValue(40);
    clock.sleepMs(5000);
    everyMoment.advanceNeedle();

    w.showReading(1, reading(160));
    everyMoment.setValue(160);
    repaintRequest();  // let through: the reading is in the meter
    EXPECT_EQ(gauge->value(), 160);
    for (int ms = 1; ms <= 30; ++ms) {
        clock.sleepMs(1);
        everyMoment.advanceNeedle();
    }
    repaintRequest();  // too soon after the last: held, nothing moves
    EXPECT_EQ(gauge->needleValue(), 40);
    for (int ms = 31; ms <= 130; ++ms) {
        clock.sleepMs(1);
        everyMoment.advanceNeedle();
    }
    repaintRequest();  // let through, 130 ms after the reading
    EXPECT_GT(gauge->needleValue(), 40);
    EXPECT_LT(gauge->needleValue(), 160);
    EXPECT_EQ(gauge->needleValue(), everyMoment.needleValue());
}

// Counts the paint events a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Each display fills its own background, so that a moving needle repaints the display alone
// and not the meter's frame, the page, the tab and the window beneath it; and it fills it with
// what the frame shows around it: beside the display and in a corner of it, outside what it
// draws, the panel looks the same (the strip chart draws its whole plot itself).
TEST_F(MonitorPanelLayout, DisplaysStandOnTheColourOfTheirFrameAndRepaintAlone) {
    programState().programStarted = true;
    MonitorPanel w(m_program);
    w.show();
    QApplication::processEvents();
    const MeterControls &meter = w.meter(1);
    for (int kind : {0, 1, 2, 4}) {
        SCOPED_TRACE(kind);
        w.controller().state().meterType[0] = kind;
        w.applyMeterType(1);
        QApplication::processEvents();
        const QImage shot = w.grab().toImage();
        const QWidget *display = meter.displays->currentWidget();
        const QPoint corner = display->mapTo(&w, QPoint(1, 1));
        const QPoint beside = meter.frame->mapTo(&w, QPoint(meter.displays->geometry().left() - 2,
                                                            meter.displays->geometry().center().y()));
        EXPECT_EQ(shot.pixelColor(corner).name().toStdString(), shot.pixelColor(beside).name().toStdString());
    }

    const auto pumpFor = test::pumpEventsFor;
    w.controller().state().meterType[0] = 0;
    w.applyMeterType(1);
    pumpFor(200);  // the held repaint of the new page included
    PaintCount frame(meter.frame);
    PaintCount gauge(meter.gauge);
    for (int value = 10; value <= 90; value += 20) {
        meter.gauge->setValue(value);
        pumpFor(150);
    }
    EXPECT_GT(gauge.paints, 0);
    EXPECT_EQ(frame.paints, 0);
}

}  // namespace
}  // namespace kln2
