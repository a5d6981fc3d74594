// The trend recorder window's options and views: the settings kept between runs, the chart's
// options and time base, legends and cursor values, measure mode, the long-term dates and the
// trend report with its exports.

#include "trend/ttrender.h"


#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/driveservices.h"
#include "comm/drivelink.h"
#include "commwindows/operatorpanel.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "widgets/prmbinding.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/ureg.h"
#include "foundation/zanshared.h"
#include "widgets/zanuihelper.h"
#include "platform/filedialogservice.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"
#include "trend/trendwindowparts.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/userinformation2.h"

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

namespace kln2 {

using namespace trendwindow;

// --- long-term start and stop --------------------------------------------------------------------

bool TTrender::IsDateEmpty(const QDateTimeEdit *Edit) { return Edit->dateTime() <= kNoDate; }

void TTrender::ClearDate(QDateTimeEdit *Edit) { Edit->setDateTime(kNoDate); }

double TTrender::DateDays(const QDateTimeEdit *Edit) {
    return IsDateEmpty(Edit) ? -1.0 : DateTimeToDays(Edit->dateTime());
}

void TTrender::optLongTermStatStop_DisaClick() {
    ClearDate(cdeLongTermStat);
    ClearDate(cdeLongTermStop);
    cdeLongTermStat->setEnabled(false);
    cdeLongTermStop->setEnabled(false);
}

void TTrender::optLongTermStatStop_StatClick() {
    cdeLongTermStat->setEnabled(true);
    cdeLongTermStop->setEnabled(true);
    if (IsDateEmpty(cdeLongTermStat) && IsDateEmpty(cdeLongTermStop))
        cdeLongTermStat->setDateTime(DaysToDateTime(TrendNow()));
}

void TTrender::cdeLongTermStatPropertiesEditValueChanged() {
    if (IsDateEmpty(cdeLongTermStat)) {
        ClearDate(cdeLongTermStop);
        return;
    }
    const QDateTime start = cdeLongTermStat->dateTime();
    if (IsDateEmpty(cdeLongTermStop) || cdeLongTermStop->dateTime() < start)
        cdeLongTermStop->setDateTime(start.addSecs(60));
}

void TTrender::cdeLongTermStopPropertiesEditValueChanged() {
    if (IsDateEmpty(cdeLongTermStop)) {
        ClearDate(cdeLongTermStat);
        return;
    }
    if (!IsDateEmpty(cdeLongTermStat) && cdeLongTermStop->dateTime() < cdeLongTermStat->dateTime())
        cdeLongTermStop->setDateTime(cdeLongTermStat->dateTime().addSecs(60));
}

// --- settings ------------------------------------------------------------------------------------

void TTrender::ReadSettings() {
    TReg &r = *m_regist;
    r.setPath(kRegOscPath);
    const auto boolean = [&r](const char *section, const char *name, bool def) {
        return r.ReadBoolean(QLatin1String(section), QLatin1String(name), def);
    };
    const auto integer = [&r](const char *section, const char *name, int def, int low, int high, bool writeBack) {
        const QString text = r.ReadString(QLatin1String(section), QLatin1String(name), QString());
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok && v >= low && v <= high)
            return v;
        if (writeBack)
            r.WriteInteger(QLatin1String(section), QLatin1String(name), def);
        return def;
    };
    Showlegend1->setChecked(boolean("OSC", "LEGEND", false));
    AMPM->setChecked(boolean("OSC", "AMPM", true));
    GridSelect->setCurrentIndex(integer("OSC", "Grid", 0, 0, 5, false));
    YAXISRANGING->setCurrentIndex(integer("OSC", "YSCALE", 0, 0, 1, true));
    int timeBase = integer("OSC", "TIMEBASE", 1, 0, kTimeBaseCount - 1, true);
    bool knobOk = false;
    const int storedKnob =
        r.ReadString(QStringLiteral("OSC"), QStringLiteral("TIMEBASE_KNB"), QString()).trimmed().toInt(&knobOk);
    const int knob = integer("OSC", "TIMEBASE_KNB", 50, 1, 100, true);
    // A knob position that is no position also takes the time base back to its default.
    if (!knobOk || storedKnob < 1 || storedKnob > 100)
        timeBase = 1;
    {
        const QSignalBlocker a(TimeBase), b(PKNOB);
        TimeBase->setCurrentIndex(timeBase);
        PKNOB->setValue(knob);
    }
    {
        const QSignalBlocker a(AutoScaleCheckBox), b(MaxScaleAdjust), c(MinScaleAdjust), d(RealVal);
        AutoScaleCheckBox->setChecked(boolean("OSC", "AUTOY", true));
        MaxScaleAdjust->setChecked(boolean("OSC", "MAXY", true));
        MinScaleAdjust->setChecked(boolean("OSC", "MINY1", false));
        RealVal->setChecked(boolean("OSC", "REALVAL", false));
    }
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        const QByteArray section = QStringLiteral("SIGNAL%1").arg(n).toLatin1();
        const QByteArray name = QStringLiteral("CHANNELLW%1").arg(n).toLatin1();
        const int width = integer(section.constData(), name.constData(), 1, 0, 3, false);
        c.W->setCurrentIndex(width);
        OSC1->SetChannelLineWidth(n, width);
        const QString color = r.ReadString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n), QString());
        bool ok = false;
        const int number = color.trimmed().toInt(&ok);
        const QColor chosen = ok && number >= 0 && number <= 0xFFFFFF ? colorOfNumber(number) : kDefaultColors[n - 1];
        setSwatch(c.SIGCOLOR, chosen);
        OSC1->SetChannelColor(n, chosen);
        const auto scale = [&r](const QString &key, const char *def) {
            const FixedPoint v = StrToFixedDef(r.ReadString(QStringLiteral("SCALE"), key, QLatin1String(def)), 1,
                                               StrToFixed(QLatin1String(def), 1));
            return FixedToStr(2, 1, std::max<FixedPoint>(v, -2000 * kFixedOne));
        };
        c.ScaleMin->setText(scale(QStringLiteral("OSCALE%1MIN").arg(n), "0.00"));
        c.ScaleMax->setText(scale(QStringLiteral("OSCALE%1MAX").arg(n), "100.00"));
        c.CB->setChecked(r.ReadBoolean(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE%1").arg(n), false));
        c.UNIT->setText(r.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT%1").arg(n), QString()));
        trend().CustomScaling[size_t(n - 1)] = c.CB->isChecked();
        trend().UnitTexts[size_t(n - 1)] = c.UNIT->text();
    }
    chkLongTerm->setChecked(r.ReadBoolean(QStringLiteral("Osc"), QStringLiteral("LongTerm"), false));
    QString base = r.ReadString(QStringLiteral("Osc"), QStringLiteral("LongTermFile"), QString());
    if (!base.isEmpty() && !QFileInfo(QFileInfo(base).absolutePath()).isDir())
        base.clear();
    lblLongTermFile_Valu->setText(base);
    const int freq = integer("Osc", "LongTermFrequency", 0, 0, kLongTermEntries - 1, false);
    cboLongTermFreq->setCurrentIndex(std::max(0, cboLongTermFreq->findData(freq)));

    OSC1->SetRealValues(RealVal->isChecked());
    OSC1->SetAmPm(AMPM->isChecked());
    OSC1->SetLegendVisible(Showlegend1->isChecked());
    OSC1->SetGridStyle(GridSelect->currentIndex());
    UpdateYAxisFromOptions();
}

void TTrender::WriteSettings() {
    TReg &r = *m_regist;
    r.setPath(kRegOscPath);
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("LEGEND"), Showlegend1->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("AMPM"), AMPM->isChecked());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("Grid"), GridSelect->currentIndex());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("YSCALE"), YAXISRANGING->currentIndex());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("TIMEBASE"), TimeBase->currentIndex());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("TIMEBASE_KNB"), PKNOB->value());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("AUTOY"), AutoScaleCheckBox->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("MAXY"), MaxScaleAdjust->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("MINY1"), MinScaleAdjust->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("REALVAL"), RealVal->isChecked());
    for (int n = 1; n <= kTrendChannels; ++n) {
        const TTrendChannelControls &c = Channel(n);
        r.WriteInteger(QStringLiteral("SIGNAL%1").arg(n), QStringLiteral("CHANNELLW%1").arg(n), c.W->currentIndex());
        r.WriteString(QStringLiteral("SCALE"), QStringLiteral("OSCALE%1MIN").arg(n), c.ScaleMin->text());
        r.WriteString(QStringLiteral("SCALE"), QStringLiteral("OSCALE%1MAX").arg(n), c.ScaleMax->text());
        r.WriteBoolean(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE%1").arg(n), c.CB->isChecked());
        r.WriteString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT%1").arg(n), c.UNIT->text());
    }
    r.WriteBoolean(QStringLiteral("Osc"), QStringLiteral("LongTerm"), chkLongTerm->isChecked());
    r.WriteString(QStringLiteral("Osc"), QStringLiteral("LongTermFile"), lblLongTermFile_Valu->text());
    r.WriteInteger(QStringLiteral("Osc"), QStringLiteral("LongTermFrequency"), cboLongTermFreq->currentData().toInt());
}

void TTrender::SigColorxMouseDown(int n) {
    const QColor color = QColorDialog::getColor(OSC1->ChannelColor(n), this);
    if (!color.isValid())
        return;
    setSwatch(Channel(n).SIGCOLOR, color);
    OSC1->SetChannelColor(n, color);
    m_regist->setPath(kRegOscPath);
    m_regist->WriteString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n),
                          QString::number(colorNumber(color)));
}

// --- chart options -------------------------------------------------------------------------------

void TTrender::UpdateYAxisFromOptions() {
    OSC1->SetScaleOptions({AutoScaleCheckBox->isChecked(), MaxScaleAdjust->isChecked(), MinScaleAdjust->isChecked(),
                           YAXISRANGING->currentIndex() == 1});
    if (m_settingsLoaded)
        OSC1->UpdateYAxis(false);
}

void TTrender::TIMEBASEChange() {
    const QLocale locale = State().NumberFormat.Locale;
    trend().TrendTimeSpan = TrendTimeSpanOf(TimeBase->currentIndex(), PKNOB->value());
    Timebase_label->setText(TimebaseLabelText(TimeBase->currentIndex(), PKNOB->value(), locale));
    MinTime_Label->setText(MinTimeLabelText(TimeBase->currentIndex(), locale));
    if (m_settingsLoaded)
        OSC1->ApplyTimeSpan(trend().TrendTimeSpan);
}

void TTrender::SampleboxChange() {
    static const quint16 rates[5] = {1, 5, 10, 15, 20};
    const int item = SampleBox->currentIndex();
    trend().TrendSampleRate = item >= 0 && item < 5 ? rates[item] : quint16(State().CustomSampleRate);
    CustRate->setEnabled(item == 5);
}

void TTrender::CustRateClick() {
    TSmp dialog(trend().SampleRateValue, this);
    showModal(dialog);
    trend().SampleRateValue = dialog.Value();
    State().CustomSampleRate = trend().SampleRateValue;
    if (SampleBox->currentIndex() == 5)
        trend().TrendSampleRate = quint16(State().CustomSampleRate);
}

void TTrender::ShowChannelLegend(int n, FixedPoint YMax, FixedPoint Vl, int Mode) {
    if (n < 1 || n > kTrendChannels || !SignalIsSelected(n))
        return;
    TTrendChannelControls &c = Channel(n);
    const int slot = trend().TrendFileShown ? trend().PlaybackSignalSlots[size_t(n - 1)] : SignalSlot(n);
    const QString units = trend().TrendFileShown ? trend().PlaybackUnits[size_t(n - 1)]
                          : c.CB->isChecked()    ? c.UNIT->text()
                                                 : SignalUnits(slot, false);
    const int decimals = SignalDecimals(slot);
    if (Mode > 0) {
        QString text = FixedToStr(decimals, 0, Vl);
        text = SignalListText(slot, text, Vl);
        SetTextIfChanged(c.C, QStringLiteral("%1: %2 ").arg(n).arg(text) + units);
        // The units edit follows the signal unless custom scaling holds its own; the trend
        // file's units section is written from it.
        if (!c.CB->isChecked())
            SetTextIfChanged(c.UNIT, units);
    }
    SetTextIfChanged(c.SCALE, QStringLiteral("100% = ") + FixedToStr(decimals, 0, YMax) + QLatin1Char(' ') + units);
}

void TTrender::ShowCursorValues() {
    const bool cursor = OSC1->mode() == TrendChart::Mode::Cursor && OSC1->CursorIndex() >= 0;
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        if (!cursor)
            continue;
        if (!c.CC->isChecked()) {
            c.C->setText(QStringLiteral("%1: -").arg(n));
            continue;
        }
        const int slot = trend().TrendFileShown ? trend().PlaybackSignalSlots[size_t(n - 1)] : SignalSlot(n);
        const double value = OSC1->ChannelValueAt(n, OSC1->CursorIndex());
        QString text = State().NumberFormat.Locale.toString(value, 'f', SignalDecimals(slot));
        text = SignalListText(slot, text, FixedPoint(std::llround(value * kFixedOne)));
        c.C->setText(QStringLiteral("%1: %2 %3").arg(n).arg(text, SignalUnitsText(n)));
    }
}

// --- measure mode --------------------------------------------------------------------------------

void TTrender::EnterMeasureMode() {
    bibMeasMode_Calc->setEnabled(false);
    for (QLineEdit *e : {edtMeasMode_Curs1, edtMeasMode_Curs2, edtMeasMode_TimePeriod})
        e->clear();
    for (int n = 1; n <= kTrendChannels; ++n) {
        edtMeasMode_Sgnl[size_t(n - 1)]->clear();
        const bool shown = Channel(n).CC->isChecked();
        edtMeasMode_Sgnl[size_t(n - 1)]->setVisible(shown);
        lblMeasMode_Sgnl[size_t(n - 1)]->setVisible(shown);
        lblMeasMode_Sgnl[size_t(n - 1)]->setText(Channel(n).Signal->currentText() + QLatin1Char(':'));
        lblMeasMode_Sgnl[size_t(n - 1)]->setStyleSheet(
            QStringLiteral("color:%1;").arg(OSC1->ChannelColor(n).name()));
    }
    m_savedCursor = OSC1->CursorIndex();
    m_measureCursor1 = m_measureCursor2 = -1;
    OSC1->SetMode(TrendChart::Mode::Cursor);
    setPlaybackControls(false);
    LowerPages->setCurrentIndex(1);
    SelectMeasureCursor(true);
}

void TTrender::SelectMeasureCursor(bool First) {
    m_measureFirst = First;
    spbMeasMode_Curs1->setChecked(First);
    spbMeasMode_Curs2->setChecked(!First);
    edtMeasMode_Curs1->setStyleSheet(First ? QStringLiteral("background:yellow;") : QString());
    edtMeasMode_Curs2->setStyleSheet(First ? QString() : QStringLiteral("background:yellow;"));
    const int active = First ? m_measureCursor1 : m_measureCursor2;
    const int other = First ? m_measureCursor2 : m_measureCursor1;
    if (active >= 0)
        OSC1->SetCursorIndex(active);
    OSC1->RemoveVerticalLines();
    if (other >= 0)
        OSC1->AddVerticalLine(other);
}

void TTrender::UpdateMeasureCursors() {
    const int index = OSC1->CursorIndex();
    const QString text =
        index >= 0 ? DaysToDateTime(OSC1->PointTime(index)).toString(OSC1->TimeFormat()) : QString();
    if (m_measureFirst) {
        m_measureCursor1 = index;
        edtMeasMode_Curs1->setText(text);
    } else {
        m_measureCursor2 = index;
        edtMeasMode_Curs2->setText(text);
    }
    if (m_measureCursor1 >= 0 && m_measureCursor2 >= 0) {
        const double period = std::fabs(OSC1->PointTime(m_measureCursor2) - OSC1->PointTime(m_measureCursor1));
        edtMeasMode_TimePeriod->setText(FormatTrendTime(period));
    }
    const bool same = m_measureCursor1 >= 0 && m_measureCursor1 == m_measureCursor2;
    for (QLineEdit *e : {edtMeasMode_Curs1, edtMeasMode_Curs2}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, same ? Qt::red : Qt::black);
        e->setPalette(p);
    }
    bibMeasMode_Calc->setEnabled(m_measureCursor1 >= 0 && m_measureCursor2 >= 0 && !same);
}

void TTrender::bibMeasMode_CalcClick() {
    const int from = std::min(m_measureCursor1, m_measureCursor2);
    const int to = std::max(m_measureCursor1, m_measureCursor2);
    if (from < 0 || to - from < 1)
        return;
    TMeasureKind kind = TMeasureKind::Mean;
    if (MeasureKind[1]->isChecked())
        kind = TMeasureKind::Minimum;
    else if (MeasureKind[2]->isChecked())
        kind = TMeasureKind::Maximum;
    else if (MeasureKind[3]->isChecked())
        kind = TMeasureKind::PeakToPeak;
    for (int n = 1; n <= kTrendChannels; ++n)
        edtMeasMode_Sgnl[size_t(n - 1)]->setText(
            State().NumberFormat.Locale.toString(OSC1->Measure(kind, n, from, to), 'f', 3) + QLatin1Char(' ') +
            SignalUnitsText(n));
}

void TTrender::bibMeasMode_CnclClick() {
    OSC1->RemoveVerticalLines();
    OSC1->SetCursorIndex(m_savedCursor);
    OSC1->SetMode(TrendChart::Mode::Plot);
    setPlaybackControls(true);
    LowerPages->setCurrentIndex(0);
}

// --- report --------------------------------------------------------------------------------------

void TTrender::BuildReport(report::Report &Report) {
    const ProgramState &s = State();
    Report.documentTitle = QStringLiteral("Trend Report");
    Report.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Trend Report"), report::ItemStyle::Heading}});
    // When the report was made, as the program's other reports print it.
    const QDateTime now = DaysToDateTime(TrendNow());
    const QLocale &locale = s.NumberFormat.Locale;
    Report.addLine({{QStringLiteral("Memo6"), QStringLiteral("[%1] [%2]").arg(locale.toString(now.date(), QLocale::ShortFormat),
                                                                           locale.toString(now.time(), QLocale::ShortFormat))}});
    Report.addLine({{QStringLiteral("InformationLabel"), QStringLiteral("Information"), report::ItemStyle::Label}});
    Report.addLine({{QStringLiteral("UserInfo"), ReportInformationLines().join(QLatin1Char('\r'))}});
    Report.addLine({{QStringLiteral("ProjectLabel"), QStringLiteral("Project:"), report::ItemStyle::Label},
                    {QStringLiteral("ProjectName"), s.CurrentProjectName},
                    {QStringLiteral("UserLabel"), QStringLiteral("User:"), report::ItemStyle::Label},
                    {QStringLiteral("UserName"), s.CurrentUserName}});
    Report.addLine({{QStringLiteral("ONLINE_Label"), !s.CommOnline && DemoTimer->isActive() ? QStringLiteral("DEMO MODE")
                                                     : s.CommOnline ? QStringLiteral("ONLINE")
                                                                    : QStringLiteral("OFFLINE")}});
    Report.addLine({{QStringLiteral("ChartLabel"), QStringLiteral("Trend Chart"), report::ItemStyle::Label}});
    // The chart as the report shows it, at its own size.
    Report.addPicture(QStringLiteral("CHART01"), OSC1->Picture(QSize(750, 275)));
    Report.addLine({{QStringLiteral("SignalsLabel"), QStringLiteral("Signals"), report::ItemStyle::Label}});
    const bool cursor = OSC1->mode() == TrendChart::Mode::Cursor;
    for (int n = 1; n <= kTrendChannels; ++n) {
        const QColor color = OSC1->ChannelColor(n);
        Report.addLine({report::markupItem(QStringLiteral("SIG%1COLOR").arg(n),
                                           QStringLiteral("<font color=\"%1\"><b>\u25A0</b></font>").arg(color.name())),
                        {QStringLiteral("Label%1").arg(n), QStringLiteral("%1:").arg(n), report::ItemStyle::Label},
                        {QStringLiteral("SIGNAL%1").arg(n), Channel(n).Signal->currentText()},
                        {QStringLiteral("fmvSgnl%1_CursValu").arg(n), cursor ? Channel(n).C->text() : QString()}});
    }
    Report.footer.append({QStringLiteral("PrintFooter"), kFooter});
}

void TTrender::PreviewClick() {
    report::Report r;
    BuildReport(r);
    report::previewReport(r, this);
}

void TTrender::Print1Click() {
    report::Report r;
    BuildReport(r);
    report::printReport(r, this);
}

report::ExportCommands TTrender::exportCommands() {
    return report::windowExportCommands(this, ExportButtons, CreateMail, MAILSTAT, QStringLiteral("KLN2 PROJECT Trend"),
                                        State().TempFolder);
}

void TTrender::ExportClick(int Format) {
    if (Format < 0 || Format >= 8)
        return;
    // Errors are not reported, as for every report export.
    const auto result = report::runReportCommand(exportCommands(), QLatin1String(kExportNames[Format]), [this] {
        report::Report r;
        BuildReport(r);
        return r;
    });
    // Once a mail was made, the PDFs written are opened as well.
    if (m_mailSent && kExportFormats[Format] == report::ExportFormat::Pdf && result && result->ok &&
        !result->files.isEmpty())
        QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(result->files.first()).toString()});
}

void TTrender::CSVClick() { m_controller.exportCsv(); }

void TTrender::CreateMailClick() {
    const auto result = report::runReportCommand(exportCommands(), QStringLiteral("Mail"), [this] {
        report::Report r;
        BuildReport(r);
        return r;
    });
    if (result && result->ok)
        m_mailSent = true;
}

}  // namespace kln2
