// The monitor panel's meters: drawing a reading on them, keeping the loop's readings until the
// window is repainted, resetting them, and their type, colours, chart time axes and scaling.

#include "monitor/monitorpanel.h"

#include "comm/program.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "foundation/fixedpoint.h"
#include "monitor/meterselectiondialog.h"
#include "monitor/signalscalingdialog.h"
#include "widgets/ledbar.h"
#include "widgets/lineargauge.h"
#include "widgets/modalrunner.h"
#include "widgets/paintpace.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/slidingscale.h"
#include "widgets/smoothgauge.h"
#include "widgets/stripchart.h"
#include "widgets/uihelper.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace kln2 {

namespace {

// The background of a meter's signal selector and value display while it has a signal; the next
// colour is for a meter without one (see onSignalChanged).
const QColor kSelectedBack(255, 255, 0);
const QColor kUnselectedBack(217, 233, 251);

}  // namespace

// --- the loop's readings -------------------------------------------------------------------------

void MonitorPanel::showUnits(int n, const QString &units) {
    // Only marks the units as waiting and asks for a repaint; drawWaitingReadings puts them on the
    // meter, so the caption changes at the paint pace and not at every pass of the loop.
    WaitingUnits &w = m_waitingUnits[size_t(n - 1)];
    // Given at every pass, and almost always what the meter already shows.
    if (!w.waiting && units == m_unitsCaptions[size_t(n - 1)])
        return;
    w.waiting = true;
    w.units = units;
    m_paintPace->requestPaint();
}

// Folds all readings between two repaints into one waiting entry per meter, so none of them is
// lost to the repaint pace.
void MonitorPanel::showReading(int n, const MeterReading &reading) {
    WaitingReading &w = m_waitingReadings[size_t(n - 1)];
    const double value = double(reading.value) / double(kFixedOne);
    // The first reading since the last drawing starts a new batch; later ones only widen the
    // extremes. For example readings 5, 2 and 7 leave lowest 2, highest 7, latest 7 and three
    // points.
    if (!w.waiting) {
        w.waiting = true;
        w.lowest = w.highest = value;
        w.points.clear();
    } else {
        w.lowest = std::min(w.lowest, value);
        w.highest = std::max(w.highest, value);
    }
    w.latest = reading;
    // Each reading keeps its own chart point, stamped with its arrival time, so the chart gets
    // every point and not only the one drawn.
    w.points.append(QPointF(double(chartTimeMs()), value));
    m_paintPace->requestPaint();
}

// Called at each repaint; waiting units are applied in a loop of their own before any reading,
// because drawMeter labels its value with m_unitsCaptions and must use the units that came with
// the same batch.
void MonitorPanel::drawWaitingReadings() {
    for (int n = 1; n <= kMonitorMeters; ++n) {
        WaitingUnits &units = m_waitingUnits[size_t(n - 1)];
        if (units.waiting) {
            units.waiting = false;
            setUnitsCaption(n, units.units);
        }
    }
    CurrentReading &r = m_controller.state().currentReading;
    for (int n = 1; n <= kMonitorMeters; ++n) {
        WaitingReading &w = m_waitingReadings[size_t(n - 1)];
        if (!w.waiting)
            continue;
        w.waiting = false;
        // Each meter's latest reading is loaded into the controller's one shared currentReading in
        // turn and drawn at once; drawMeter also writes its range back into that shared reading.
        loadMeterReading(r, w.latest);
        drawMeter(n, r, w.lowest, w.highest, w.points);
        // Emptied so the same points are not added to the chart again at the next repaint.
        w.points.clear();
    }
    // A needle on its way is drawn where it stands at this repaint, however late the repaint.
    for (int n = 1; n <= kMonitorMeters; ++n)
        meter(n).gauge->advanceNeedle();
}

// --- drawing -------------------------------------------------------------------------------------

void MonitorPanel::updateMeters(int n) {
    if (n < 1 || n > kMonitorMeters)
        return;
    // Pending events run before the drawing, so a Stop, Close or dialog clicked meanwhile has
    // already acted.
    QCoreApplication::processEvents();
    // The drawing goes on with the reading and settings as they are after the events.
    CurrentReading &r = m_controller.state().currentReading;
    // An empty reading text counts as no reading: the value display, linear gauge and sliding
    // scale are greyed and nothing is drawn.
    if (r.text.isEmpty()) {
        MeterControls &c = meter(n);
        c.valueLabel->setEnabled(false);
        c.linearGauge->setEnabled(false);
        c.slidingScale->setEnabled(false);
        return;
    }
    const double value = double(r.value) / double(kFixedOne);
    // A single reading is its own lowest, its own highest and the chart's only new point.
    drawMeter(n, r, value, value, {QPointF(double(chartTimeMs()), value)});
}

void MonitorPanel::drawMeter(int n, CurrentReading &r, double lowest, double highest, const QList<QPointF> &points) {
    MeterControls &c = meter(n);
    const MonitorStateData &m = m_controller.state();
    const size_t i = size_t(n - 1);
    const double value = double(r.value) / double(kFixedOne);
    const QString &units = m_unitsCaptions[i];
    c.valueLabel->setEnabled(true);
    c.gauge->setReadingShown(true);
    // The units are stored without a leading blank; the value display gets one added here, as
    // showValue expects.
    showValue(n, value, r.decimals, QStringLiteral(" ") + units);
    c.gauge->setDialText(units);
    c.digitalDisplay->setValue(value);
    c.gauge->setValue(value);
    // The maximum needle only ever rises here: a held 80 stays when the batch's highest is 75.
    if (highest > c.gauge->maxHoldValue())
        c.gauge->setMaxHoldValue(highest);
    c.linearGauge->setEnabled(true);
    c.slidingScale->setEnabled(true);
    // The pointers keep the extremes of every reading, drawn or not.
    for (const double extreme : {lowest, highest})
        if (extreme != value)
            c.linearGauge->setValue(extreme);
    // The current value goes in last, after any differing extremes, so the linear gauge ends on
    // it. For lowest 2, highest 7 and value 7 it gets 2, then 7.
    c.linearGauge->setValue(value);
    c.slidingScale->setValue(value);
    c.slidingScale->setUnits(units);
    c.linearGauge->setUnits(units);
    for (const QPointF &point : points)
        c.chart->addPoint(QDateTime::fromMSecsSinceEpoch(qint64(point.x()), Qt::UTC), point.y());
    c.chart->setUnits(units);

    // With scaling active the top of the range is the full scale, and a range already below zero
    // turns symmetric: full scale 50 with a minimum of -30 gives -50 to 50, while a minimum of 0
    // stays 0. Without scaling the reading's own minimum and maximum are used.
    const double fullScale = double(m.monitorFullScale[i]) / double(kFixedOne);
    double gaugeMin = c.gauge->minimum();
    double gaugeMax = c.gauge->maximum();
    if (m.monitorScaleActive[i]) {
        gaugeMax = fullScale;
        if (gaugeMin < 0)
            gaugeMin = -fullScale;
    } else {
        gaugeMax = r.maximum;
        gaugeMin = r.minimum;
    }
    c.gauge->setRange(gaugeMin, gaugeMax);
    c.chart->setValueRange(gaugeMin, gaugeMax);
    // The linear gauge's range is worked out separately from its own previous minimum, with the
    // same rule as the round gauge.
    double linearMin = c.linearGauge->minimum();
    double linearMax = c.linearGauge->maximum();
    if (m.monitorScaleActive[i]) {
        linearMax = fullScale;
        if (linearMin < 0)
            linearMin = -fullScale;
    } else {
        linearMax = r.maximum;
        linearMin = r.minimum;
    }
    c.linearGauge->setRange(linearMin, linearMax);
    // The sliding scale spans twice the top of the range: a maximum of 100 gives a span of 200.
    c.slidingScale->setSpan(m.monitorScaleActive[i] ? 2 * fullScale : 2 * r.maximum);
    // The round gauge's range is written back into the shared reading, so the sections and bar
    // below, and later users of currentReading, see it.
    r.minimum = gaugeMin;
    r.maximum = gaugeMax;
    c.digitalDisplay->setDecimals(r.decimals);
    c.gauge->setDecimals(r.decimals);
    c.slidingScale->setDecimals(r.decimals);
    const double span = r.maximum - r.minimum;
    // For a range of 0 to 100 the sections have the bounds 80, 90 and 100 with green, yellow and
    // red; for -100 to 100 they run red to -90, yellow to -80, green to 80, yellow to 90 and red
    // to 100.
    if (r.minimum >= 0) {
        c.linearGauge->setSections({{0.8 * span, QColor(0, 128, 0)}, {0.9 * span, QColor(255, 255, 0)}, {r.maximum, QColor(255, 0, 0)}});
    } else {
        c.linearGauge->setSections({{0.9 * r.minimum, QColor(255, 0, 0)},
                           {0.8 * r.minimum, QColor(255, 255, 0)},
                           {0.8 * r.maximum, QColor(0, 128, 0)},
                           {0.9 * r.maximum, QColor(255, 255, 0)},
                           {r.maximum, QColor(255, 0, 0)}});
    }
    // The bar shows the raw fixed-point value as a percentage of the maximum: a value of 50 with a
    // maximum of 200 sets 25; a maximum of 0 or below sets 0.
    c.digitalBar->setPosition(r.maximum > 0 ? int(double(r.value) / r.maximum * 100 / double(kFixedOne)) : 0);
}

void MonitorPanel::showValue(int n, double value, int decimals, const QString &units) {
    // Kept so that the report and resetAllGauges read exactly what the display shows; the decimals
    // are bounded to 0..6, so 9 decimals show as 6.
    m_valueShown[size_t(n - 1)] = {value, decimals, units};
    setTextIfChanged(meter(n).valueLabel, QString::number(value, 'f', qBound(0, decimals, 6)) + units);
}

void MonitorPanel::setUnitsCaption(int n, const QString &units) {
    // This caption is the units text drawMeter gives every display of the meter at its next
    // drawing.
    m_unitsCaptions[size_t(n - 1)] = units;
    setTextIfChanged(meter(n).unitsLabel, units);
    meter(n).gauge->setDialText(units);
}

void MonitorPanel::resetAllGauges() {
    // What the loop read before the stop is drawn first: the charts, bars and pointers keep it.
    drawWaitingReadings();
    for (int n = 1; n <= kMonitorMeters; ++n) {
        MeterControls &c = meter(n);
        // Only the needle, sliding scale and digits go to zero; the chart, bar and linear gauge
        // pointers keep what they drew.
        c.gauge->setValue(0);
        c.slidingScale->setValue(0);
        c.digitalDisplay->setValue(0);
        // A meter without a signal has no value to show, not even 0.
        if (!signalIsSelected(n)) {
            clearMeterReading(n);
            continue;
        }
        const MeterValueShown &shown = valueShown(n);
        // The last decimals and units stay: 12.34 V shown before becomes 0.00 V.
        showValue(n, 0.0, shown.decimals, shown.units);
    }
}

void MonitorPanel::resetChartTimeAxes() {
    const QDateTime now = QDateTime::currentDateTime();
    // The monotonic clock is started once and never restarted, so times stamped on earlier points
    // keep running from it.
    if (!m_monotonic.isValid())
        m_monotonic.start();
    // The readings' times follow the calendar as it is now, and then the monotonic clock.
    m_calendarOffsetMs = now.toMSecsSinceEpoch() - m_monotonic.elapsed();
    for (int n = 1; n <= kMonitorMeters; ++n) {
        // A stored span outside the list of spans is bounded to its first or last entry before it
        // picks a name and length.
        const int span = qBound(0, m_controller.state().timeSpan[size_t(n - 1)], kTimeSpanCount - 1);
        // The span's length in days is turned into seconds; the window starts at the same moment
        // as the new time offset.
        meter(n).chart->setTimeWindow(now, timeSpanDays(span) * 86400.0,
                                      QStringLiteral("Time Span: ") + timeSpanNames()[span]);
    }
}

// --- type, colours, signal -----------------------------------------------------------------------

void MonitorPanel::applyMeterColors(int n) {
    const size_t i = size_t(n - 1);
    meter(n).digitalDisplay->setSegmentColor(QColor::fromRgb(ledColorOf(m_controller.state().ledColor[i])));
    meter(n).chart->setLineColor(QColor::fromRgb(trendColorOf(m_controller.state().trendColor[i])));
}

void MonitorPanel::applyMeterType(int n) {
    const int type = m_controller.state().meterType[size_t(n - 1)];
    // Hidden first, so only type 0 (the round gauge) shows the button and an out-of-range type
    // leaves it hidden.
    meter(n).resetMaxButton->hide();
    if (type < 0 || type >= kMeterTypeCount)
        return;  // only a setup file brings such a type; no display changes
    meter(n).displays->setCurrentIndex(type);
    meter(n).resetMaxButton->setVisible(type == 0);
}

void MonitorPanel::readMeterSettingsAndApply() {
    for (int n = 1; n <= kMonitorMeters; ++n) {
        // The settings are read before they are applied, since applyMeterType and applyMeterColors
        // read the controller's state.
        m_controller.readMeterSettings(n);
        applyMeterType(n);
        applyMeterColors(n);
    }
}

void MonitorPanel::monitorSetup(int n) {
    // The dialog only shows when the state asks for it; cancelled or not shown, the meter's
    // current settings are still written and applied below.
    if (m_controller.state().showMeterDialog) {
        m_meterSelectionDialog->setSettings(m_controller.meterSettings(n));
        if (showModal(*m_meterSelectionDialog) == QDialog::Accepted)
            m_controller.setMeterSettings(n, m_meterSelectionDialog->settings());
    }
    m_controller.writeMeterSettings(n);
    applyMeterColors(n);
    // The time axes of all four charts are reset, not just meter n's, since this meter's time span
    // may have changed.
    resetChartTimeAxes();
    applyMeterType(n);
}

void MonitorPanel::clearMeterReading(int n) {
    MeterControls &c = meter(n);
    // Dropping what waits keeps a later repaint from putting a reading or units from before back
    // on a meter without a signal.
    m_waitingReadings[size_t(n - 1)] = {};
    m_waitingUnits[size_t(n - 1)] = {};
    c.valueLabel->clear();
    c.valueLabel->setEnabled(false);
    m_valueShown[size_t(n - 1)] = {};
    setUnitsCaption(n, QString());
    c.gauge->setReadingShown(false);
    c.slidingScale->setUnits(QString());
    c.linearGauge->setUnits(QString());
    c.chart->setUnits(QString());
}

void MonitorPanel::onSignalChanged(int n) {
    MeterControls &c = meter(n);
    // The held maximum of the signal shown before does not carry over to the new one.
    c.gauge->resetMaxHold();
    const bool selected = signalIsSelected(n);
    if (selected) {
        c.gauge->setReadingShown(true);
        // Not monitoring, the meter shows no value of the signal yet, but its units and
        // decimals already: never the units of the signal it showed before.
        if (!m_program.state().monitorRunning) {
            const int slot = getNum(n);
            // The second argument tells signalUnits whether the demo timer is running, so the
            // demo's units are taken while it runs.
            const QString units = signalUnits(slot, demoTimer && demoTimer->isActive());
            setUnitsCaption(n, units);
            c.slidingScale->setUnits(units);
            c.linearGauge->setUnits(units);
            c.chart->setUnits(units);
            showValue(n, 0.0, signalDecimals(slot), QStringLiteral(" ") + units);
        }
    } else {
        clearMeterReading(n);
    }
    // Yellow with black text marks a meter with a signal; light blue with grey text one without.
    const QColor back = selected ? kSelectedBack : kUnselectedBack;
    const QColor text = selected ? QColor(0, 0, 0) : QColor(128, 128, 128);
    c.signalSelector->setStyleSheet(QStringLiteral("QComboBox, QComboBox:disabled { background-color: %1; }").arg(back.name()));
    QPalette colours = c.valueLabel->palette();
    colours.setColor(QPalette::Window, back);
    colours.setColor(QPalette::WindowText, text);
    c.valueLabel->setPalette(colours);
}

void MonitorPanel::resetMeterMaxHold(int n) { meter(n).gauge->resetMaxHold(); }

void MonitorPanel::openMeterSelection(int n) { monitorSetup(n); }

void MonitorPanel::openSignalScaling(int n) {
    MonitorStateData &m = m_controller.state();
    // An n outside 1..4 is bounded, so the dialog always gets a meter number from 1 to 4.
    const size_t i = size_t(qBound(1, n, kMonitorMeters) - 1);
    m_signalScalingDialog->setScale(int(i) + 1, m.monitorFullScale[i], m.monitorScaleActive[i]);
    // A cancelled dialog leaves the scale as it was; an accepted one only changes the state, which
    // drawMeter uses at its next drawing.
    if (showModal(*m_signalScalingDialog) != QDialog::Accepted)
        return;
    m.monitorFullScale[i] = m_signalScalingDialog->fullScale();
    m.monitorScaleActive[i] = m_signalScalingDialog->scalingActive();
}

}  // namespace kln2
