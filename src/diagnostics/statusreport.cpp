/*
 * Builds the printable status report from what the status window currently shows.
 * statusReportFields copies the window's indicator states and label texts into named fields,
 * buildStatusReport lays out captions and field slots under the same names and attaches a fill
 * step from those fields, and runStatusReport hands the builder to the window's export commands.
 * The field names tie the two together, so a renamed field must change in both places.
 */
#include "diagnostics/statusreport.h"

#include "comm/drivelink.h"
#include "comm/program.h"
#include "diagnostics/statuswindow.h"
#include "drivemodel/programstate.h"
#include "report/exportcommands.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace kln2 {

namespace {

// The base name given to the export commands for their files.
const QString kBaseName = QStringLiteral("KLN2 PROJECT Status");
const QString kFooter = QStringLiteral("KLN2 Series Dalto Software - Status and Fault Diagnoses");

// kStateLeds and kStateCaptions are parallel: index k gives field Lbl(k+1) and its caption, so
// RUNNING fills Lbl4 under Running.
const char *const kStateLeds[] = {"STOP", "STARTING", "WAIT_TO_RUN", "RUNNING", "DECELERATION", "FAULT",
                                  "JOGLED", "RAMPLED"};
const char *const kStateCaptions[] = {"Stop", "Starting", "Wait to Run", "Running", "Deceleration", "Fault",
                                      "Jog", "Ramp"};
// kFlagLeds and kFlagCaptions are parallel in the same way for fields L1..L7; At Speed is L7.
const char *const kFlagLeds[] = {"OVERCURRENT", "PHASELOSS", "OVERTEMP", "OVERLOAD", "SHORTEDSCR", "SHUNTTRIP",
                                 "ATSPEED"};
const char *const kFlagCaptions[] = {"Overcurrent", "Phase Loss", "Over Temperature", "Overload", "Shorted SCR",
                                     "Shunt Trip", "At Speed"};
// Val1..Val13 with their captions; an empty units label name prints the value alone.
const struct {
    const char *value;
    const char *units;
    const char *caption;
} kValues[] = {
    {"lblThrmCapa_Valu", "lblThrmCapa_Unit", "Thermal Capacity"},
    {"lblPhasACurr_Valu", "lblPhasACurr_Unit", "Phase A Current"},
    {"lblPhasBCurr_Valu", "lblPhasBCurr_Unit", "Phase B Current"},
    {"lblPhasCCurr_Valu", "lblPhasCCurr_Unit", "Phase C Current"},
    {"lblAverCurr_Valu", "lblAverCurr_Unit", "Average Current"},
    {"lblRMSCurr_Valu", "lblRMSCurr_Unit", "RMS Current"},
    {"lblLineAbVltg_Valu", "lblLineAbVltg_Unit", "Line Voltage AB"},
    {"lblLineBcVltg_Valu", "lblLineBcVltg_Unit", "Line Voltage BC"},
    {"lblLineCaVltg_Valu", "lblLineCaVltg_Unit", "Line Voltage CA"},
    {"lblAverVltg_Valu", "lblAverVltg_Unit", "Average Voltage"},
    {"lblGrndFaltCurr_Valu", "lblGrndFaltCurr_Unit", "Ground Fault Current"},
    {"lblPowrFact_Valu", "", "Power Factor"},
    {"lblKiloMegaWatt_Valu", "lblKiloMegaWatt_Unit", "Power"},
};

QString onOff(bool lit) { return lit ? QStringLiteral("On") : QStringLiteral("Off"); }

// A name with no label in the window yields an empty text.
QString labelText(const StatusWindow &w, const char *name) {
    const QLabel *label = w.valueLabel(QString::fromLatin1(name));
    return label ? label->text() : QString();
}


using Style = report::ItemStyle;

}  // namespace

QMap<QString, QString> statusReportFields(const StatusWindow &w) {
    const ProgramState &s = w.program().state();
    QMap<QString, QString> f;
    QStringList info;
    for (const InfoLine &line : s.projectInfoLines[0])
        info << line.line;
    // Trailing empty project info lines are dropped, and every kept line, the last included, ends
    // in a carriage return.
    while (!info.isEmpty() && info.last().isEmpty())
        info.removeLast();
    QString userInfo;
    for (const QString &line : info)
        userInfo += line + QLatin1Char('\r');
    f[QStringLiteral("UserInfo")] = userInfo;
    f[QStringLiteral("ProjectName")] = s.currentProjectName;
    f[QStringLiteral("UserName")] = s.currentUserName;
    f[QStringLiteral("PrintFooter")] = kFooter;
    // Values made up by the demo are named so until a poll replaces them.
    f[QStringLiteral("ONLINE_Label")] = w.showsDemoValues() ? QStringLiteral("DEMO MODE")
                                        : s.commOnline       ? QStringLiteral("ONLINE")
                                                             : QStringLiteral("OFFLINE");
    // The loop bounds match the eight state and seven flag names above.
    for (int i = 0; i < 8; ++i)
        f[QStringLiteral("Lbl%1").arg(i + 1)] = onOff(w.indicatorState(QString::fromLatin1(kStateLeds[i])));
    for (int i = 0; i < 7; ++i)
        f[QStringLiteral("L%1").arg(i + 1)] = onOff(w.indicatorState(QString::fromLatin1(kFlagLeds[i])));
    for (int i = 1; i <= 3; ++i)
        f[QStringLiteral("Relay%1").arg(i)] = onOff(w.indicatorState(QStringLiteral("R%1").arg(i)));
    for (int i = 0; i < 13; ++i) {
        QString text = labelText(w, kValues[i].value);
        // An empty units name (power factor) gives the value with no trailing space.
        if (*kValues[i].units)
            text += QLatin1Char(' ') + labelText(w, kValues[i].units);
        f[QStringLiteral("Val%1").arg(i + 1)] = text;
    }
    f[QStringLiteral("FaultLabel1")] = w.faultIdLabel->text() + QLatin1Char(' ') + w.faultTextLabel->text();
    for (int i = 1; i <= 3; ++i) {
        // The history label arrays are read at 1..3, matching the record numbers.
        f[QStringLiteral("Flt%1").arg(i)] = w.historyCodeLabels[size_t(i)]->text() + QLatin1Char(' ') + w.historyTextLabels[size_t(i)]->text();
        f[QStringLiteral("Date%1").arg(i)] = w.historyDateLabels[size_t(i)]->text();
        f[QStringLiteral("Time%1").arg(i)] = w.historyTimeLabels[size_t(i)]->text();
    }
    // Only a multi-drop link adds the node fields; their absence is what buildStatusReport reads
    // as a single-drop link.
    if (w.program().link().isMultiDrop()) {
        f[QStringLiteral("fmvNetwNode")] = QStringLiteral("Network Node:");
        f[QStringLiteral("fmvNetwNode_Valu")] = w.nodeBox->currentText();
    }
    return f;
}

report::Report buildStatusReport(const StatusWindow &w) {
    report::Report r;
    r.documentTitle = QStringLiteral("KLN2 Status and Fault Diagnoses");
    const auto heading = [&](const QString &text) { r.addLine({{QString(), text, Style::Heading}}); };
    const auto label = [](const QString &text) { return report::ReportItem(QString(), text, Style::Label); };
    const auto field = [](const QString &name) { return report::ReportItem(name, QString()); };

    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("KLN2 Series - Status and Fault Diagnoses"),
                Style::Heading},
               field(QStringLiteral("ONLINE_Label"))});
    r.addLine({label(QStringLiteral("Project:")), field(QStringLiteral("ProjectName")), label(QStringLiteral("User:")),
               field(QStringLiteral("UserName"))});
    r.addLine({field(QStringLiteral("UserInfo"))});
    r.addLine({label(QStringLiteral("Network Node:")), field(QStringLiteral("fmvNetwNode_Valu"))});
    // The Network Node line is the last one in the title block; its caption is named fmvNetwNode
    // so the fill step can treat it together with the node value.
    r.titleBlock.last()[0].name = QStringLiteral("fmvNetwNode");

    heading(QStringLiteral("Starter Status"));
    // Two lines of four state pairs: i = 0 covers Stop to Running, i = 4 Deceleration to Ramp.
    for (int i = 0; i < 8; i += 4) {
        QList<report::ReportItem> line;
        for (int k = i; k < i + 4; ++k)
            line << label(QString::fromLatin1(kStateCaptions[k]) + QLatin1Char(':'))
                 << field(QStringLiteral("Lbl%1").arg(k + 1));
        r.addLine(line);
    }
    heading(QStringLiteral("LED Status"));
    for (int i = 0; i < 7; i += 4) {
        QList<report::ReportItem> line;
        // Seven flags make a line of four (i = 0) and a line of three (i = 4, k = 4..6).
        for (int k = i; k < std::min(i + 4, 7); ++k)
            line << label(QString::fromLatin1(kFlagCaptions[k]) + QLatin1Char(':'))
                 << field(QStringLiteral("L%1").arg(k + 1));
        r.addLine(line);
    }
    heading(QStringLiteral("Relays"));
    r.addLine({label(QStringLiteral("Relay 1:")), field(QStringLiteral("Relay1")), label(QStringLiteral("Relay 2:")),
               field(QStringLiteral("Relay2")), label(QStringLiteral("Relay 3:")), field(QStringLiteral("Relay3"))});

    heading(QStringLiteral("Values"));
    // Values print one per line, Val1..Val13 in kValues order.
    for (int i = 0; i < 13; ++i)
        r.addLine({label(QString::fromLatin1(kValues[i].caption) + QLatin1Char(':')),
                   field(QStringLiteral("Val%1").arg(i + 1))});

    heading(QStringLiteral("Active Fault"));
    r.addLine({field(QStringLiteral("FaultLabel1"))});
    heading(QStringLiteral("Fault History"));
    for (int i = 1; i <= 3; ++i)
        r.addLine({label(QStringLiteral("%1.").arg(i)), field(QStringLiteral("Flt%1").arg(i)),
                   field(QStringLiteral("Date%1").arg(i)), field(QStringLiteral("Time%1").arg(i))});

    // The footer carries kFooter as its text and is also filled from the PrintFooter field.
    r.footer.append({QStringLiteral("PrintFooter"), kFooter});
    // The fields are gathered once, when the report is built; fillFromFields gets this snapshot,
    // the two node item names and whether the link is multi-drop.
    const QMap<QString, QString> fields = statusReportFields(w);
    const bool multiDrop = fields.contains(QStringLiteral("fmvNetwNode_Valu"));
    r.beforePrint = report::fillFromFields(fields, {QStringLiteral("fmvNetwNode"), QStringLiteral("fmvNetwNode_Valu")},
                                           multiDrop);
    return r;
}

void runStatusReport(StatusWindow &w, const QString &command) {
    report::ExportCommands commands =
        report::windowExportCommands(&w, w.exportButtons, w.createMailButton, w.mailStatusLabel, kBaseName,
                                     w.program().state().tempFolder);
    // After a mail the window's PDF exports open their files.
    commands.openPdfOnceMailed = true;
    // runReportCommand receives a builder rather than a finished report, so the report reflects
    // the window as it is when it is built.
    report::runReportCommand(commands, command, [&w] { return buildStatusReport(w); });
}

}  // namespace kln2
