/*
 * Builds the monitor panel's report and runs its commands. monitorReportFields first draws the
 * readings the panel still holds, then gathers the project details, an online, offline or demo
 * label and each meter's signal, shown value and node into named fields. buildMonitorReport lays
 * out a title block, three columns and one row per meter from those fields, showing the node
 * column only on a multi-drop link. runMonitorReport joins the panel's export buttons, mail fields
 * and temporary folder into export commands and runs the chosen command with a function that
 * builds the report.
 */
#include "monitor/monitorreport.h"

#include "drivemodel/programstate.h"
#include "monitor/monitorstate.h"
#include "monitor/monitorpanel.h"
#include "report/exportcommands.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>

namespace kln2 {

namespace {

// Given to the export commands as the base name of the files they write.
const QString kBaseName = QStringLiteral("KLN2 PROJECT Monitor");
const QString kFooter = QStringLiteral("KLN2 Series Dalto Software - Monitor Panel");

using Style = report::ItemStyle;

// What meter n's value display shows: the value in the user's number format with the
// display's own decimals, a blank, then its units (which begin with a blank themselves).
QString valueText(const ProgramState &state, const MeterValueShown &shown) {
    // For value 12.5 with 1 decimal and units " A" this gives "12.5  A" in a locale with a decimal
    // point; decimals are bounded to 0..6 as on the display.
    return state.numberFormat.locale.toString(shown.value, 'f', qBound(0, shown.decimals, 6)) + QLatin1Char(' ') +
           shown.units;
}

}  // namespace

QMap<QString, QString> monitorReportFields(const ProgramState &state, const MonitorPanel &w) {
    // The panel is taken as non-const because drawing its waiting readings changes its state.
    MonitorPanel &panel = const_cast<MonitorPanel &>(w);
    // The meters are read as they are now: the readings they have not drawn yet come first.
    panel.drawWaitingReadings();
    QMap<QString, QString> f;
    QStringList info;
    // Only the first set of project information lines is used; trailing empty lines are dropped
    // and each remaining line ends with a carriage return, so "A", "", "B", "" gives "A\r\rB\r".
    for (const InfoLine &line : state.projectInfoLines[0])
        info << line.line;
    while (!info.isEmpty() && info.last().isEmpty())
        info.removeLast();
    QString userInfo;
    for (const QString &line : info)
        userInfo += line + QLatin1Char('\r');
    f[QStringLiteral("UserInfo")] = userInfo;
    f[QStringLiteral("ProjectName")] = state.currentProjectName;
    f[QStringLiteral("UserName")] = state.currentUserName;
    f[QStringLiteral("PrintFooter")] = kFooter;
    // Values the demo made up are never passed off as a starter's, online or not.
    f[QStringLiteral("ONLINE_Label")] = w.controller().state().monitorDemoRunning ? QStringLiteral("DEMO MODE")
                                        : state.commOnline                        ? QStringLiteral("ONLINE")
                                                                                  : QStringLiteral("OFFLINE");
    const bool multiDrop = w.isMultiDropLink();
    for (int n = 1; n <= kMonitorMeters; ++n) {
        // The keys SIGNAL1..4, VAL1..4 and NODE01..04 are the ones buildMonitorReport's rows read.
        f[QStringLiteral("SIGNAL%1").arg(n)] = panel.signalSelector(n)->currentText();
        f[QStringLiteral("VAL%1").arg(n)] = valueText(state, w.valueShown(n));
        // Without a multi-drop link the node fields stay empty, whatever the node selectors hold.
        f[QStringLiteral("NODE0%1").arg(n)] = multiDrop ? panel.node(n)->currentText() : QString();
    }
    return f;
}

report::Report buildMonitorReport(const ProgramState &state, const MonitorPanel &w) {
    report::Report r;
    r.documentTitle = QStringLiteral("Monitor Report");
    const auto label = [](const QString &name, const QString &text) {
        return report::ReportItem(name, text, Style::Label);
    };
    const auto field = [](const QString &name) { return report::ReportItem(name, QString()); };

    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Monitor Report"), Style::Heading},
               field(QStringLiteral("ONLINE_Label"))});
    // The date and time are taken when the report is built, in the locale's short format.
    r.addLine({report::ReportItem(QStringLiteral("Memo6"), QLocale().toString(QDateTime::currentDateTime(),
                                                                              QLocale::ShortFormat))});
    r.addLine({label(QStringLiteral("Memo4"), QStringLiteral("Project:")), field(QStringLiteral("ProjectName")),
               label(QStringLiteral("Memo14"), QStringLiteral("User:")), field(QStringLiteral("UserName"))});
    r.addLine({label(QStringLiteral("Memo2"), QStringLiteral("Information")), field(QStringLiteral("UserInfo"))});

    r.addColumn(QStringLiteral("Memo1"), QStringLiteral("Monitor Signal"), QStringLiteral("SIGNAL"), 4);
    r.addColumn(QStringLiteral("Memo7"), QStringLiteral("Signal Value"), QStringLiteral("VAL"), 2);
    r.addColumn(QStringLiteral("fmvNetwNode"), QStringLiteral("Network Node"), QStringLiteral("NODE"), 2);

    // The fields are gathered once, so the rows and the filling before printing show the same
    // readings.
    const QMap<QString, QString> fields = monitorReportFields(state, w);
    for (int n = 1; n <= kMonitorMeters; ++n)
        r.rows.append({QStringLiteral("Signal %1: ").arg(n) + fields.value(QStringLiteral("SIGNAL%1").arg(n)),
                       fields.value(QStringLiteral("VAL%1").arg(n)), fields.value(QStringLiteral("NODE0%1").arg(n))});
    r.footer.append({QStringLiteral("PrintFooter"), kFooter});

    // The node column is shown on a multi-drop link only.
    r.beforePrint = report::fillFromFields(fields, {QStringLiteral("fmvNetwNode"), QStringLiteral("NODE")},
                                           w.isMultiDropLink());
    return r;
}

void runMonitorReport(const ProgramState &state, MonitorPanel &w, const QString &command) {
    report::ExportCommands commands = report::windowExportCommands(&w, w.exportButtons, w.createMailButton,
                                                                   w.mailStatusLabel, kBaseName, state.tempFolder);
    commands.mailSubject = w.emailSubject->text();
    commands.mailBody = w.emailBody->text();
    commands.mailRecipient = w.emailFormAddr->text();
    // After a mail the panel's PDF exports open their files.
    commands.openPdfOnceMailed = true;
    // The builder captures the state and panel by reference and builds a fresh report, with fresh
    // fields, each time it is called.
    report::runReportCommand(commands, command, [&state, &w] { return buildMonitorReport(state, w); });
}

}  // namespace kln2
