// The trend recorder window's options and views: the settings kept between runs, the chart's
// options and time base, legends and cursor values, measure mode, the long-term dates and the
// trend report with its exports.

#include "trend/trendrecorderwindow.h"


#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "comm/program.h"
#include "commwindows/keypadwindow.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "foundation/settingsstore.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"
#include "trend/trendwindowparts.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "widgets/parameterbinding.h"
#include "widgets/reportinfodialog.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/uihelper.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace kln2 {

using namespace trendwindow;

// --- long-term start and stop --------------------------------------------------------------------

bool TrendRecorderWindow::isDateEmpty(const QDateTimeEdit *edit) { return edit->dateTime() <= kNoDate; }

// Sets the edit to kNoDate, which isDateEmpty then reports as empty because it tests for any date
// at or before kNoDate.
void TrendRecorderWindow::clearDate(QDateTimeEdit *edit) { edit->setDateTime(kNoDate); }

// Gives -1.0 for an empty edit rather than converting kNoDate, and otherwise the edit's date as a
// day count from dateTimeToDays.
double TrendRecorderWindow::dateDays(const QDateTimeEdit *edit) {
    return isDateEmpty(edit) ? -1.0 : dateTimeToDays(edit->dateTime());
}

// Clears both long-term dates and disables their edits, so no start or stop can be entered while
// recording is unscheduled.
void TrendRecorderWindow::onLongTermUnscheduled() {
    clearDate(longTermStartEdit);
    clearDate(longTermStopEdit);
    longTermStartEdit->setEnabled(false);
    longTermStopEdit->setEnabled(false);
}

// Re-enables the edits. Only when both are empty is the start seeded with the current trend time,
// so a schedule that is already filled in is kept when the user switches back.
void TrendRecorderWindow::onLongTermScheduled() {
    longTermStartEdit->setEnabled(true);
    longTermStopEdit->setEnabled(true);
    if (isDateEmpty(longTermStartEdit) && isDateEmpty(longTermStopEdit))
        longTermStartEdit->setDateTime(daysToDateTime(trendNow()));
}

// Keeps the stop no earlier than the start. Clearing the start clears the stop too, and a missing
// or earlier stop is moved to one minute after the start; for example, start 10:00 with stop 09:30
// gives stop 10:01.
void TrendRecorderWindow::onLongTermStartChanged() {
    if (isDateEmpty(longTermStartEdit)) {
        clearDate(longTermStopEdit);
        return;
    }
    const QDateTime start = longTermStartEdit->dateTime();
    if (isDateEmpty(longTermStopEdit) || longTermStopEdit->dateTime() < start)
        longTermStopEdit->setDateTime(start.addSecs(60));
}

// Mirrors the start handler but never moves the start. Clearing the stop clears the start, and a
// stop set before an existing start is put back to start plus 60 seconds.
void TrendRecorderWindow::onLongTermStopChanged() {
    if (isDateEmpty(longTermStopEdit)) {
        clearDate(longTermStartEdit);
        return;
    }
    if (!isDateEmpty(longTermStartEdit) && longTermStopEdit->dateTime() < longTermStartEdit->dateTime())
        longTermStopEdit->setDateTime(longTermStartEdit->dateTime().addSecs(60));
}

// --- settings ------------------------------------------------------------------------------------

void TrendRecorderWindow::readSettings() {
    // Values out of their range are corrected in the file as they are read.
    const SettingsBatch corrections;
    // All reads below go through this one shared section, so its path is set to kRegOscPath before
    // the first lookup.
    SettingsSection &r = *m_settings;
    r.setPath(kRegOscPath);
    // Reads a flag and returns def when the entry is absent.
    const auto boolean = [&r](const char *section, const char *name, bool def) {
        return r.readBoolean(QLatin1String(section), QLatin1String(name), def);
    };
    // Reads the entry as text so that an unparsable or out-of-range value can be told apart from a
    // valid one. Only a trimmed integer within [low, high] is accepted. Anything else returns def
    // and, when writeBack is set, overwrites the stored entry with def. For example, TIMEBASE
    // "abc" fails toInt, so 1 is written and returned.
    const auto integer = [&r](const char *section, const char *name, int def, int low, int high, bool writeBack) {
        const QString text = r.readString(QLatin1String(section), QLatin1String(name), QString());
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok && v >= low && v <= high)
            return v;
        if (writeBack)
            r.writeInteger(QLatin1String(section), QLatin1String(name), def);
        return def;
    };
    showLegendBox->setChecked(boolean("OSC", "LEGEND", false));
    amPmBox->setChecked(boolean("OSC", "AMPM", true));
    // The grid style uses no write-back, so a bad stored value shows grid 0 but stays in the file.
    gridSelect->setCurrentIndex(integer("OSC", "Grid", 0, 0, 5, false));
    yAxisRangingBox->setCurrentIndex(integer("OSC", "YSCALE", 0, 0, 1, true));
    // The time base index defaults to 1 and must lie within the kTimeBaseCount entries.
    int timeBaseIndex = integer("OSC", "TIMEBASE", 1, 0, kTimeBaseCount - 1, true);
    // The raw knob text is read here, before integer() runs, because integer() replaces a bad
    // entry with 50. The check below must still know whether the stored text itself was bad.
    bool knobOk = false;
    const int storedKnob =
        r.readString(QStringLiteral("OSC"), QStringLiteral("TIMEBASE_KNB"), QString()).trimmed().toInt(&knobOk);
    // The knob position ranges from 1 to 100, with 50 as its default.
    const int knob = integer("OSC", "TIMEBASE_KNB", 50, 1, 100, true);
    // A knob position that is no position also takes the time base back to its default.
    if (!knobOk || storedKnob < 1 || storedKnob > 100)
        timeBaseIndex = 1;
    {
        // Both widgets are set with their signals blocked, so no connected slot runs while only
        // one of the pair holds its stored value.
        const QSignalBlocker a(timeBase), b(timeBaseKnob);
        timeBase->setCurrentIndex(timeBaseIndex);
        timeBaseKnob->setValue(knob);
    }
    {
        // The scale flags are also loaded silently; the chart gets them once, through
        // updateYAxisFromOptions at the end.
        const QSignalBlocker a(autoScaleCheckBox), b(maxScaleAdjust), c(minScaleAdjust), d(realVal);
        autoScaleCheckBox->setChecked(boolean("OSC", "AUTOY", true));
        maxScaleAdjust->setChecked(boolean("OSC", "MAXY", true));
        minScaleAdjust->setChecked(boolean("OSC", "MINY1", false));
        realVal->setChecked(boolean("OSC", "REALVAL", false));
    }
    // Channels are numbered from 1, and every per-channel array below is indexed with n - 1.
    for (int n = 1; n <= kTrendChannels; ++n) {
        TrendChannelControls &c = channel(n);
        // The key names are kept as local Latin-1 byte arrays because the integer lambda takes
        // const char pointers, which must stay valid for the call.
        const QByteArray section = QStringLiteral("SIGNAL%1").arg(n).toLatin1();
        const QByteArray name = QStringLiteral("CHANNELLW%1").arg(n).toLatin1();
        // The line width is a combo index from 0 to 3, defaulting to 1, and is passed unchanged to
        // the chart.
        const int width = integer(section.constData(), name.constData(), 1, 0, 3, false);
        c.widthBox->setCurrentIndex(width);
        chart->setChannelLineWidth(n, width);
        const QString color = r.readString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n), QString());
        bool ok = false;
        const int number = color.trimmed().toInt(&ok);
        // A colour is stored as an integer from 0 to 0xFFFFFF and turned into a colour by
        // colorOfNumber. Anything unparsable or outside that range falls back to the channel's
        // entry in kDefaultColors, and the stored text is left as it is.
        const QColor chosen = ok && number >= 0 && number <= 0xFFFFFF ? colorOfNumber(number) : kDefaultColors[n - 1];
        setSwatch(c.colorButton, chosen);
        chart->setChannelColor(n, chosen);
        // Parses the stored scale text, falling back to the default text's value when it cannot be
        // parsed. Any value below -2000 is raised to -2000 before it is formatted for the edit, so
        // a stored "-5000" comes back as -2000.
        const auto scale = [&r](const QString &key, const char *def) {
            const FixedPoint v = strToFixedDef(r.readString(QStringLiteral("SCALE"), key, QLatin1String(def)), 1,
                                               strToFixed(QLatin1String(def), 1));
            return fixedToStr(2, 1, std::max<FixedPoint>(v, -2000 * kFixedOne));
        };
        // Minimum and maximum are read independently, with defaults 0.00 and 100.00.
        c.scaleMin->setText(scale(QStringLiteral("OSCALE%1MIN").arg(n), "0.00"));
        c.scaleMax->setText(scale(QStringLiteral("OSCALE%1MAX").arg(n), "100.00"));
        c.customScaleBox->setChecked(r.readBoolean(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE%1").arg(n), false));
        c.unitEdit->setText(r.readString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT%1").arg(n), QString()));
        // The trend state keeps its own copies of the custom-scaling flag and the unit text, so
        // code reading trend() sees the same values as the controls.
        trend().customScaling[size_t(n - 1)] = c.customScaleBox->isChecked();
        trend().unitTexts[size_t(n - 1)] = c.unitEdit->text();
    }
    // The long-term keys are spelled "Osc" while the others are spelled "OSC"; writeSettings uses
    // the same spellings, and the two functions must keep matching.
    chkLongTerm->setChecked(r.readBoolean(QStringLiteral("Osc"), QStringLiteral("LongTerm"), false));
    QString base = r.readString(QStringLiteral("Osc"), QStringLiteral("LongTermFile"), QString());
    // A stored file whose folder no longer exists is dropped, so the label shows nothing rather
    // than a path in a missing directory.
    if (!base.isEmpty() && !QFileInfo(QFileInfo(base).absolutePath()).isDir())
        base.clear();
    longTermFileLabel->setText(base);
    // The frequency is stored as item data rather than as a position, so it is found with
    // findData; when no item matches, findData gives -1 and std::max selects item 0.
    const int freq = integer("Osc", "LongTermFrequency", 0, 0, kLongTermEntries - 1, false);
    longTermFrequencyBox->setCurrentIndex(std::max(0, longTermFrequencyBox->findData(freq)));

    // The chart gets the loaded options only after every widget is set. updateYAxisFromOptions
    // redraws only once m_settingsLoaded is true.
    chart->setRealValues(realVal->isChecked());
    chart->setAmPm(amPmBox->isChecked());
    chart->setLegendVisible(showLegendBox->isChecked());
    chart->setGridStyle(gridSelect->currentIndex());
    updateYAxisFromOptions();
}

// Writes the same keys readSettings reads, except the signal colours, which applySignalColor saves
// the moment one is picked.
void TrendRecorderWindow::writeSettings() {
    const SettingsBatch batch;
    SettingsSection &r = *m_settings;
    r.setPath(kRegOscPath);
    r.writeBoolean(QStringLiteral("OSC"), QStringLiteral("LEGEND"), showLegendBox->isChecked());
    r.writeBoolean(QStringLiteral("OSC"), QStringLiteral("AMPM"), amPmBox->isChecked());
    r.writeInteger(QStringLiteral("OSC"), QStringLiteral("Grid"), gridSelect->currentIndex());
    r.writeInteger(QStringLiteral("OSC"), QStringLiteral("YSCALE"), yAxisRangingBox->currentIndex());
    r.writeInteger(QStringLiteral("OSC"), QStringLiteral("TIMEBASE"), timeBase->currentIndex());
    r.writeInteger(QStringLiteral("OSC"), QStringLiteral("TIMEBASE_KNB"), timeBaseKnob->value());
    r.writeBoolean(QStringLiteral("OSC"), QStringLiteral("AUTOY"), autoScaleCheckBox->isChecked());
    r.writeBoolean(QStringLiteral("OSC"), QStringLiteral("MAXY"), maxScaleAdjust->isChecked());
    r.writeBoolean(QStringLiteral("OSC"), QStringLiteral("MINY1"), minScaleAdjust->isChecked());
    r.writeBoolean(QStringLiteral("OSC"), QStringLiteral("REALVAL"), realVal->isChecked());
    for (int n = 1; n <= kTrendChannels; ++n) {
        const TrendChannelControls &c = channel(n);
        // The width is saved as the combo index, the same value readSettings hands to
        // setChannelLineWidth.
        r.writeInteger(QStringLiteral("SIGNAL%1").arg(n), QStringLiteral("CHANNELLW%1").arg(n), c.widthBox->currentIndex());
        r.writeString(QStringLiteral("SCALE"), QStringLiteral("OSCALE%1MIN").arg(n), c.scaleMin->text());
        r.writeString(QStringLiteral("SCALE"), QStringLiteral("OSCALE%1MAX").arg(n), c.scaleMax->text());
        r.writeBoolean(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE%1").arg(n), c.customScaleBox->isChecked());
        r.writeString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT%1").arg(n), c.unitEdit->text());
    }
    r.writeBoolean(QStringLiteral("Osc"), QStringLiteral("LongTerm"), chkLongTerm->isChecked());
    r.writeString(QStringLiteral("Osc"), QStringLiteral("LongTermFile"), longTermFileLabel->text());
    // The frequency is saved as the item's data, matching the findData lookup in readSettings.
    r.writeInteger(QStringLiteral("Osc"), QStringLiteral("LongTermFrequency"), longTermFrequencyBox->currentData().toInt());
}

// The dialog belongs to the window and deletes itself on close.
void TrendRecorderWindow::chooseSignalColor(int n) {
    // Open beside the running loop, not in a loop of its own: a recording goes on while the
    // user picks a colour.
    auto *dialog = new QColorDialog(chart->channelColor(n), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // QColorDialog emits colorSelected only when the user accepts, so cancelling leaves the colour
    // unchanged. The lambda captures n by value, so each dialog applies to its own channel.
    connect(dialog, &QColorDialog::colorSelected, this, [this, n](const QColor &color) { applySignalColor(n, color); });
    dialog->open();
}

// An invalid colour is ignored. Otherwise the swatch, the chart trace and the stored setting are
// all updated together.
void TrendRecorderWindow::applySignalColor(int n, const QColor &color) {
    if (!color.isValid())
        return;
    setSwatch(channel(n).colorButton, color);
    chart->setChannelColor(n, color);
    // The path is set again before writing, as in readSettings and writeSettings, so the key lands
    // under kRegOscPath whatever path the section used last.
    m_settings->setPath(kRegOscPath);
    m_settings->writeString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n),
                          QString::number(colorNumber(color)));
}

// --- chart options -------------------------------------------------------------------------------

void TrendRecorderWindow::updateYAxisFromOptions() {
    // Passes auto, max and min scaling, plus whether ranging item 1 is chosen. The axis is redrawn
    // only after settings have loaded, so the call made inside readSettings only stores the
    // options.
    chart->setScaleOptions({autoScaleCheckBox->isChecked(), maxScaleAdjust->isChecked(), minScaleAdjust->isChecked(),
                           yAxisRangingBox->currentIndex() == 1});
    if (m_settingsLoaded)
        chart->updateYAxis(false);
}

// The span comes from the time base index together with the knob position, and the labels use the
// program's number locale. The chart is given the span only once settings have loaded.
void TrendRecorderWindow::onTimeBaseChanged() {
    const QLocale locale = m_program.state().numberFormat.locale;
    trend().trendTimeSpan = trendTimeSpanOf(timeBase->currentIndex(), timeBaseKnob->value());
    timebaseLabel->setText(timebaseLabelText(timeBase->currentIndex(), timeBaseKnob->value(), locale));
    minTimeLabel->setText(minTimeLabelText(timeBase->currentIndex(), locale));
    if (m_settingsLoaded)
        chart->applyTimeSpan(trend().trendTimeSpan);
}

// Items 0 to 4 map to the fixed rates 1, 5, 10, 15 and 20, so item 2 gives 10.
void TrendRecorderWindow::onSampleRateChanged() {
    static const quint16 rates[5] = {1, 5, 10, 15, 20};
    const int item = sampleBox->currentIndex();
    // Any other index, including item 5 and the -1 of an empty combo, uses the program's custom
    // rate cut to quint16.
    trend().trendSampleRate = item >= 0 && item < 5 ? rates[item] : quint16(m_program.state().customSampleRate);
    custRate->setEnabled(item == 5);
}

// The value read from the dialog is stored in both the trend state and the program state.
void TrendRecorderWindow::chooseCustomRate() {
    SampleRateDialog dialog(trend().sampleRateValue, this);
    showModal(dialog);
    // The rate in use changes at once only when the custom item is selected; otherwise the new
    // value waits until item 5 is chosen.
    trend().sampleRateValue = dialog.value();
    m_program.state().customSampleRate = trend().sampleRateValue;
    if (sampleBox->currentIndex() == 5)
        trend().trendSampleRate = quint16(m_program.state().customSampleRate);
}

// Does nothing for a channel number out of range or for a channel whose signal is not selected.
void TrendRecorderWindow::showChannelLegend(int n, FixedPoint yMax, FixedPoint vl, int mode) {
    if (n < 1 || n > kTrendChannels || !signalIsSelected(n))
        return;
    TrendChannelControls &c = channel(n);
    // During playback, the slot and units come from the loaded file. Live, they come from the
    // channel's current signal, with custom units taking precedence when custom scaling is on.
    const int slot = trend().trendFileShown ? trend().playbackSignalSlots[size_t(n - 1)] : signalSlot(n);
    const QString units = trend().trendFileShown ? trend().playbackUnits[size_t(n - 1)]
                          : c.customScaleBox->isChecked()    ? c.unitEdit->text()
                                                 : signalUnits(slot, false);
    const int decimals = signalDecimals(slot);
    // The value label is updated only when mode is positive. The scale label below is updated on
    // every call.
    if (mode > 0) {
        QString text = fixedToStr(decimals, 0, vl);
        text = signalListText(slot, text, vl);
        // A live chart is painted the moment it is redrawn, right after its legends are given:
        // the label goes on the screen with it, not at the next pass of events.
        if (setTextIfChanged(c.valueLabel, QStringLiteral("%1: %2 ").arg(n).arg(text) + units) &&
            chart->followingNewest())
            c.valueLabel->repaint();
        // The units edit follows the signal unless custom scaling holds its own; the trend
        // file's units section is written from it.
        if (!c.customScaleBox->isChecked())
            setTextIfChanged(c.unitEdit, units);
    }
    // Shows the value that the top of the axis stands for, using the signal's own decimals and
    // units.
    setTextIfChanged(c.scaleLabel, QStringLiteral("100% = ") + fixedToStr(decimals, 0, yMax) + QLatin1Char(' ') + units);
}

// Acts only in cursor mode with a valid cursor index. In any other state the loop skips every
// channel, and the labels keep what showChannelLegend wrote.
void TrendRecorderWindow::showCursorValues() {
    const bool cursor = chart->mode() == TrendChart::Mode::Cursor && chart->cursorIndex() >= 0;
    for (int n = 1; n <= kTrendChannels; ++n) {
        TrendChannelControls &c = channel(n);
        if (!cursor)
            continue;
        if (!c.enabledBox->isChecked()) {
            c.valueLabel->setText(QStringLiteral("%1: -").arg(n));
            continue;
        }
        // The slot is chosen the same way as in showChannelLegend, so the decimals and list texts
        // match the legend.
        const int slot = trend().trendFileShown ? trend().playbackSignalSlots[size_t(n - 1)] : signalSlot(n);
        const double value = chart->channelValueAt(n, chart->cursorIndex());
        // Nothing was sampled there: no value, rather than a 0 the starter never sent.
        if (std::isnan(value)) {
            c.valueLabel->setText(QStringLiteral("%1: -").arg(n));
            continue;
        }
        // The chart returns a double. It is formatted with the program locale, then converted back
        // to fixed point by rounding value * kFixedOne for the list-text lookup.
        QString text = m_program.state().numberFormat.locale.toString(value, 'f', signalDecimals(slot));
        text = signalListText(slot, text, FixedPoint(std::llround(value * kFixedOne)));
        c.valueLabel->setText(QStringLiteral("%1: %2 %3").arg(n).arg(text, signalUnitsText(n)));
    }
}

// --- measure mode --------------------------------------------------------------------------------

void TrendRecorderWindow::enterMeasureMode() {
    // Calculate stays disabled until two distinct cursors are set, as updateMeasureCursors
    // decides.
    calculateButton->setEnabled(false);
    for (QLineEdit *e : {firstCursorEdit, secondCursorEdit, timePeriodEdit})
        e->clear();
    // A result row is shown only for an enabled channel. It is labelled with the channel's signal
    // name and coloured like its trace.
    for (int n = 1; n <= kTrendChannels; ++n) {
        signalResultEdits[size_t(n - 1)]->clear();
        const bool shown = channel(n).enabledBox->isChecked();
        signalResultEdits[size_t(n - 1)]->setVisible(shown);
        signalResultLabels[size_t(n - 1)]->setVisible(shown);
        signalResultLabels[size_t(n - 1)]->setText(channel(n).signal->currentText() + QLatin1Char(':'));
        signalResultLabels[size_t(n - 1)]->setStyleSheet(
            QStringLiteral("color:%1;").arg(chart->channelColor(n).name()));
    }
    // The plot cursor is saved so leaveMeasureMode can put it back.
    m_savedCursor = chart->cursorIndex();
    // -1 marks a measure cursor as not yet placed.
    m_measureCursor1 = m_measureCursor2 = -1;
    // Cursor mode lets the user place points, and playback is held while measuring. Page 1 of the
    // lower pages holds the measure controls.
    chart->setMode(TrendChart::Mode::Cursor);
    setPlaybackControls(false);
    lowerPages->setCurrentIndex(1);
    // Measuring always starts with the first cursor active.
    selectMeasureCursor(true);
}

// Records which cursor the next chart cursor move will set; updateMeasureCursors reads
// m_measureFirst.
void TrendRecorderWindow::selectMeasureCursor(bool first) {
    m_measureFirst = first;
    firstCursorButton->setChecked(first);
    secondCursorButton->setChecked(!first);
    // The active cursor's edit is highlighted in yellow.
    firstCursorEdit->setStyleSheet(first ? QStringLiteral("background:yellow;") : QString());
    secondCursorEdit->setStyleSheet(first ? QString() : QStringLiteral("background:yellow;"));
    const int active = first ? m_measureCursor1 : m_measureCursor2;
    const int other = first ? m_measureCursor2 : m_measureCursor1;
    // The chart cursor jumps to the active cursor only if that cursor has been placed.
    if (active >= 0)
        chart->setCursorIndex(active);
    // Old lines are removed first, so at most one fixed vertical line is drawn, for the inactive
    // cursor.
    chart->removeVerticalLines();
    if (other >= 0)
        chart->addVerticalLine(other);
}

// Stores the chart's current cursor index in whichever measure cursor is active, and shows that
// point's time. An index of -1 clears the text.
void TrendRecorderWindow::updateMeasureCursors() {
    const int index = chart->cursorIndex();
    // Times are formatted with the chart's own time format, so they match the axis.
    const QString text =
        index >= 0 ? daysToDateTime(chart->pointTime(index)).toString(chart->timeFormat()) : QString();
    if (m_measureFirst) {
        m_measureCursor1 = index;
        firstCursorEdit->setText(text);
    } else {
        m_measureCursor2 = index;
        secondCursorEdit->setText(text);
    }
    if (m_measureCursor1 >= 0 && m_measureCursor2 >= 0) {
        // The absolute difference makes the period independent of cursor order. It is in the same
        // units pointTime returns, which formatTrendTime then formats.
        const double period = std::fabs(chart->pointTime(m_measureCursor2) - chart->pointTime(m_measureCursor1));
        timePeriodEdit->setText(formatTrendTime(period));
    }
    // Both cursors on one point give a zero period, so the edits turn red and calculation stays
    // off.
    const bool same = m_measureCursor1 >= 0 && m_measureCursor1 == m_measureCursor2;
    for (QLineEdit *e : {firstCursorEdit, secondCursorEdit}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, same ? Qt::red : Qt::black);
        e->setPalette(p);
    }
    // Calculation needs two placed cursors on different points.
    calculateButton->setEnabled(m_measureCursor1 >= 0 && m_measureCursor2 >= 0 && !same);
}

// Orders the cursors, so cursors at 40 and 12 measure from 12 to 40.
void TrendRecorderWindow::calculateMeasurement() {
    const int from = std::min(m_measureCursor1, m_measureCursor2);
    const int to = std::max(m_measureCursor1, m_measureCursor2);
    // Returns if either cursor is unplaced, since the minimum is then -1, or if both are on the
    // same point.
    if (from < 0 || to - from < 1)
        return;
    // Mean is used when kind 0 or no button is checked; buttons 1 to 3 choose minimum, maximum or
    // peak-to-peak.
    MeasureKind kind = MeasureKind::Mean;
    if (measureKind[1]->isChecked())
        kind = MeasureKind::Minimum;
    else if (measureKind[2]->isChecked())
        kind = MeasureKind::Maximum;
    else if (measureKind[3]->isChecked())
        kind = MeasureKind::PeakToPeak;
    // Each result is shown with three decimals and the channel's units, or as "-".
    for (int n = 1; n <= kTrendChannels; ++n) {
        // A channel with no sample between the cursors has no result.
        const std::optional<double> result = chart->measure(kind, n, from, to);
        signalResultEdits[size_t(n - 1)]->setText(
            result ? m_program.state().numberFormat.locale.toString(*result, 'f', 3) + QLatin1Char(' ') + signalUnitsText(n)
                   : QStringLiteral("-"));
    }
}

// Undoes enterMeasureMode: drops the marker line, restores the saved cursor, and returns to plot
// mode, playback controls and page 0.
void TrendRecorderWindow::leaveMeasureMode() {
    chart->removeVerticalLines();
    chart->setCursorIndex(m_savedCursor);
    chart->setMode(TrendChart::Mode::Plot);
    setPlaybackControls(true);
    lowerPages->setCurrentIndex(0);
}

// --- report --------------------------------------------------------------------------------------

void TrendRecorderWindow::buildReport(report::Report &report) {
    // Each item carries a name, its text and an optional style; items passed in one addLine call
    // share a line.
    const ProgramState &s = m_program.state();
    report.documentTitle = QStringLiteral("Trend Report");
    report.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Trend Report"), report::ItemStyle::Heading}});
    // When the report was made, as the program's other reports print it.
    const QDateTime now = daysToDateTime(trendNow());
    const QLocale &locale = s.numberFormat.locale;
    // The report date and time use the short formats of the program's number locale.
    report.addLine({{QStringLiteral("Memo6"), QStringLiteral("[%1] [%2]").arg(locale.toString(now.date(), QLocale::ShortFormat),
                                                                           locale.toString(now.time(), QLocale::ShortFormat))}});
    report.addLine({{QStringLiteral("InformationLabel"), QStringLiteral("Information"), report::ItemStyle::Label}});
    // The information lines are joined with carriage returns into a single item.
    report.addLine({{QStringLiteral("UserInfo"), reportInformationLines().join(QLatin1Char('\r'))}});
    report.addLine({{QStringLiteral("ProjectLabel"), QStringLiteral("Project:"), report::ItemStyle::Label},
                    {QStringLiteral("ProjectName"), s.currentProjectName},
                    {QStringLiteral("UserLabel"), QStringLiteral("User:"), report::ItemStyle::Label},
                    {QStringLiteral("UserName"), s.currentUserName}});
    // Shows demo mode when offline with the demo timer running, otherwise online or offline.
    report.addLine({{QStringLiteral("ONLINE_Label"), !s.commOnline && demoTimer->isActive() ? QStringLiteral("DEMO MODE")
                                                     : s.commOnline ? QStringLiteral("ONLINE")
                                                                    : QStringLiteral("OFFLINE")}});
    report.addLine({{QStringLiteral("ChartLabel"), QStringLiteral("Trend Chart"), report::ItemStyle::Label}});
    // The chart as the report shows it, at its own size.
    report.addPicture(QStringLiteral("CHART01"), chart->picture(QSize(750, 275)));
    // Cursor values go into the report only in cursor mode; in plot mode that column is left
    // empty.
    report.addLine({{QStringLiteral("SignalsLabel"), QStringLiteral("Signals"), report::ItemStyle::Label}});
    const bool cursor = chart->mode() == TrendChart::Mode::Cursor;
    for (int n = 1; n <= kTrendChannels; ++n) {
        const QColor color = chart->channelColor(n);
        // A filled square in the trace's colour marks each signal's row.
        report.addLine({report::markupItem(QStringLiteral("SIG%1COLOR").arg(n),
                                           QStringLiteral("<font color=\"%1\"><b>\u25A0</b></font>").arg(color.name())),
                        {QStringLiteral("Label%1").arg(n), QStringLiteral("%1:").arg(n), report::ItemStyle::Label},
                        {QStringLiteral("SIGNAL%1").arg(n), channel(n).signal->currentText()},
                        {QStringLiteral("fmvSgnl%1_CursValu").arg(n), cursor ? channel(n).valueLabel->text() : QString()}});
    }
    // The footer text is fixed.
    report.footer.append({QStringLiteral("PrintFooter"), kFooter});
}

// A fresh report is built on each call, so the preview shows the window as it is now.
void TrendRecorderWindow::previewTrendReport() {
    report::Report r;
    buildReport(r);
    report::previewReport(r, this);
}

// The report is built anew here as well, just as the preview does.
void TrendRecorderWindow::printTrendReport() {
    report::Report r;
    buildReport(r);
    report::printReport(r, this);
}

// Ties the export buttons, the mail button, its status label, the document title and the program's
// temp folder into one set of commands.
report::ExportCommands TrendRecorderWindow::exportCommands() {
    return report::windowExportCommands(this, exportButtons, createMailButton, mailStatusLabel, QStringLiteral("KLN2 PROJECT Trend"),
                                        m_program.state().tempFolder);
}

// The format must lie from 0 to 7, since it indexes both kExportNames and kExportFormats.
void TrendRecorderWindow::exportAs(int format) {
    if (format < 0 || format >= 8)
        return;
    // The report is handed over as a builder lambda, with the same content the preview and print
    // use.
    const auto result = report::runReportCommand(exportCommands(), QLatin1String(kExportNames[format]), [this] {
        report::Report r;
        buildReport(r);
        return r;
    });
    // Once a mail was made, the PDFs written are opened as well.
    if (m_mailSent && kExportFormats[format] == report::ExportFormat::Pdf && result && result->ok &&
        !result->files.isEmpty())
        QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(result->files.first()).toString()});
}

// CSV export is left entirely to the controller.
void TrendRecorderWindow::exportCsv() { m_controller.exportCsv(); }

// Builds the same report and runs the "Mail" command on it.
void TrendRecorderWindow::createMail() {
    const auto result = report::runReportCommand(exportCommands(), QStringLiteral("Mail"), [this] {
        report::Report r;
        buildReport(r);
        return r;
    });
    // The flag is set only on success, and nothing here clears it, so later PDF exports keep
    // opening their first file.
    if (result && result->ok)
        m_mailSent = true;
}

}  // namespace kln2
