/*
 * Turns the parameter tables into a printable report of the grid's current view.
 * currentParameterReportSource gathers the mode, the search text and the project lines.
 * parameterReportRows walks every parameter slot and yields six-text rows, with a heading row
 * before each new group. buildParameterReport lays out the title block and the columns, converts
 * those rows into report cells, and installs prmReportBeforePrint as the hook that fills the named
 * title items at print time. The mode (0, 2, 5 or 9) decides which rows are kept, what the second
 * value column holds and which items stay visible.
 */
#include "parameters/parameterreport.h"

#include "widgets/programinfo.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/parameterinfo.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"

#include <QDateTime>

#include <algorithm>
#include <QLocale>

namespace kln2 {

using report::ItemStyle;
using report::ReportItem;

namespace {

// Positions inside a ReportRow. Their order matches the variable names in reportCellText and
// buildParameterReport, so reordering one without the others moves texts into the wrong columns.
enum RowColumn { colPrm, colTitle, colValue, colValue2, colInfo, colInfo2 };

// How much of "number title" stays before the modified suffix.
constexpr int kTitleCut = 32;

// The unit text is appended to the value with no separator added here.
QString valueText(const ParameterInfo &info) { return info.prmValue + info.prmUnitWSp; }

QString selectedModelName(const ProgramState &s) {
    // The inverter table is read from entry 1: a selectedInverterIndex of 0 reads
    // inverterTable[1], and an index outside 1..inverterCount gives an empty name.
    const int index = s.selectedInverterIndex + 1;
    return index >= 1 && index <= s.inverterCount ? s.inverterTable[size_t(index)].invStr : QString();
}

QString selectedFirmwareText(const ProgramState &s) {
    // Unlike the inverter table, the flash table is indexed from 0; a selection outside
    // 0..flashCount-1 gives an empty text.
    return s.selectedFlashIndex >= 0 && s.selectedFlashIndex < s.flashCount
               ? s.flashTable[size_t(s.selectedFlashIndex)].flashVersionDisplay
               : QString();
}

}  // namespace

ParameterReportSource currentParameterReportSource(const ProgramState &s, int overviewMode) {
    ParameterReportSource source;
    source.overviewMode = overviewMode;
    source.searchText = s.searchText;
    // Only the first set of project information lines is taken.
    for (const InfoLine &line : s.projectInfoLines[0])
        source.infoLines.append(line.line);
    // Blank trailing lines are dropped so the information block does not end in empty space; blank
    // lines in the middle stay, and an all-blank list ends up empty.
    while (!source.infoLines.isEmpty() && source.infoLines.last().trimmed().isEmpty())
        source.infoLines.removeLast();
    return source;
}

ParameterReportRows parameterReportRows(const ProgramState &s, const ParameterReportSource &source) {
    ParameterReportRows rs;
    const int mode = source.overviewMode;
    // The selected control mode is the column the availability check below uses.
    const int column = s.selectedControlMode;
    // The search text is upper-cased once, so each slot's test below is a case-insensitive
    // substring match.
    const QString search = source.searchText.toUpper();
    // Starts at -1 so the first kept parameter gets a heading, unless its intTreeMainIndex is
    // itself -1.
    int lastGroup = -1;

    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        // Every mode leaves out slots without a record, continuation records, records without bit
        // 1 of applicationId, and slots that isParameterAvailable rejects for this column.
        if (!rec || !rec->applicationId.test(1) || rec->isContinuation || !isParameterAvailable(slot, column, 2))
            continue;
        // Monitor-only parameters are never printed either.
        if (rec->monitorOnly)
            continue;
        ParameterInfo program, def;
        // Two views of the same record are built: source 0 fills the program columns, and source 4
        // serves as the default and for the modified test.
        buildParameterInfo(*rec, 0, 0, program);
        buildParameterInfo(*rec, 4, 0, def);
        // Modified means the value texts differ; units are not compared.
        const bool modified = program.prmValue != def.prmValue;
        // In mode 9 a slot is kept when the search text occurs in the search string of either
        // view; an empty search text keeps every slot.
        if (mode == 9 && !search.isEmpty() && !program.prmSearchStr.toUpper().contains(search) &&
            !def.prmSearchStr.toUpper().contains(search))
            continue;
        // Mode 5 keeps only modified slots. These filters run before the heading step, so a group
        // whose slots were all dropped gets no heading.
        if (mode == 5 && !modified)
            continue;

        // A heading is emitted whenever the group differs from the previous kept slot's group, so
        // a group that reappears after another one gets a second heading.
        if (rec->intTreeMainIndex != lastGroup) {
            lastGroup = rec->intTreeMainIndex;
            ReportRow heading;
            // Outside mode 5 the heading starts with a space before the bold, underlined title; in
            // mode 5 it starts directly with the markup.
            heading[colPrm] = (mode == 5 ? QString() : QStringLiteral(" ")) + QStringLiteral("<b><u>") +
                              report::escapeMarkup(parameterGroupTitle(QString(rec->menu) + QString(rec->menuSub))) +
                              QStringLiteral("</u></b>");
            rs.reportRows.append(heading);
        }

        // The row's texts are markup: the tables' own texts go in escaped, so that a "<" or "&"
        // in them prints as it stands.
        using report::escapeMarkup;
        ReportRow row;
        const QString numberAndTitle = program.prmNumber + QLatin1Char(' ') + program.prmTitle;
        // In mode 5 every row is modified, so the marker column stays empty and the full title is
        // shown without the [M] suffix.
        if (mode == 5) {
            row[colTitle] = escapeMarkup(numberAndTitle);
        } else if (modified) {
            row[colPrm] = report::redMarking(QStringLiteral("*"));
            // The number and title are cut to kTitleCut characters, and "..." is appended even
            // when nothing was cut: a 20-character text keeps all 20 and still gets "..." and a
            // red [M].
            row[colTitle] = escapeMarkup(numberAndTitle.left(kTitleCut)) + QStringLiteral("...") +
                            report::redMarking(QStringLiteral(" [M]"));
        } else {
            row[colPrm] = QStringLiteral(" ");
            row[colTitle] = escapeMarkup(numberAndTitle);
        }
        row[colValue] = escapeMarkup(valueText(program));
        row[colInfo] = escapeMarkup(program.prmInfo);
        // Mode 2 fills both second columns from source 3; every other mode puts the default value
        // in value2 and leaves info2 empty.
        if (mode == 2) {
            // Compared with a starter: its own values stand beside the program's.
            ParameterInfo drive;
            buildParameterInfo(*rec, 3, 0, drive);
            row[colValue2] = escapeMarkup(valueText(drive));
            row[colInfo2] = escapeMarkup(drive.prmInfo);
        } else {
            row[colValue2] = escapeMarkup(valueText(def));
        }
        rs.reportRows.append(row);
    }
    // The count equals the list size here; readers still check both.
    rs.reportRowCount = int(rs.reportRows.size());
    return rs;
}

QString reportCellText(const ParameterReportRows &rows, const QString &varName, int record) {
    static const char *const names[] = {"prm", "title", "value", "value2", "info", "info2"};
    const ParameterReportRows &rs = rows;
    // A negative or too-large record gives an empty text, so a reader asking past the last row
    // gets blanks.
    if (record < 0 || record >= rs.reportRowCount || record >= rs.reportRows.size())
        return QString();
    // Names match regardless of letter case, so "Title" and "title" read the same cell; an unknown
    // name gives an empty text.
    for (int c = 0; c < 6; ++c)
        if (varName.compare(QLatin1String(names[c]), Qt::CaseInsensitive) == 0)
            return rs.reportRows[record][size_t(c)];
    return QString();
}

QString parameterReportTitle(int overviewMode) {
    switch (overviewMode) {
    case 2: return QStringLiteral("Parameters Comparison");
    case 5: return QStringLiteral("Modified Parameters");
    case 9: return QStringLiteral("Parameter Settings - Search (Program)");
    default: return QStringLiteral("Parameter Settings Report (Program)");
    }
}

// Called for each named item just before printing; items whose names are not listed here keep the
// text and visibility they were laid out with.
void prmReportBeforePrint(const ProgramState &s, ReportItem &sender, const ParameterReportSource &source) {
    const int mode = source.overviewMode;
    const bool comparison = mode == 2;

    if (sender.is(u"UserInfo")) {
        sender.text.clear();
        // '\r' is the line separator in this report's texts, as in the two-line column labels;
        // here it follows every line, the last one included.
        for (const QString &line : source.infoLines)
            sender.text += line + QLatin1Char('\r');
    } else if (sender.is(u"ProjectName")) {
        sender.text = s.currentProjectName;
    } else if (sender.is(u"UserName")) {
        sender.text = s.currentUserName;
    } else if (sender.is(u"PrintFooter")) {
        sender.text = kProgramTitle + QStringLiteral(" - Quenderstall");
    } else if (sender.is(u"Info2Label")) {
        sender.text = QStringLiteral("KLN2\rSetting Info");
        // The second info column appears only in the comparison, where it holds the starter's info
        // texts.
        sender.visible = comparison;
    } else if (sender.is(u"Info2Field")) {
        sender.visible = comparison;
    } else if (sender.is(u"Memo14")) {
        sender.text = QStringLiteral("Program (KLN2 Selected / Connected):");
    } else if (sender.is(u"ReportTitle")) {
        sender.text = parameterReportTitle(mode);
    } else if (sender.is(u"ModelNumber")) {
        // Mode 0 prints the fixed series text; every other mode prints the name of the selected
        // inverter.
        sender.text = mode == 0 ? QStringLiteral("KLN2") : selectedModelName(s);
    } else if (sender.is(u"SoftwareVersion")) {
        sender.text = selectedFirmwareText(s);
    } else if (sender.is(u"DRIVECOMPARELABEL") || sender.is(u"ModelNumber2Label") ||
               sender.is(u"SoftwareVersion2Label")) {
        sender.visible = comparison;
    } else if (sender.is(u"ModelNumber2")) {
        sender.visible = comparison;
        // The compared model and firmware come from the source, which the caller fills in mode 2;
        // in other modes they are emptied as well as hidden.
        sender.text = comparison ? source.compareModel : QString();
    } else if (sender.is(u"SoftwareVersion2")) {
        sender.visible = comparison;
        sender.text = comparison ? source.compareFirmware : QString();
    } else if (sender.is(u"Value2Label")) {
        // The search result drops the second value column. The comparison labels it as the
        // starter's setting, and every other mode labels it as the default.
        sender.visible = mode != 9;
        sender.text = comparison ? QStringLiteral("KLN2\rSetting") : QStringLiteral("Default\rSetting");
    } else if (sender.is(u"Value2Field")) {
        sender.visible = mode != 9;
    } else if (sender.is(u"Memo6")) {
        // Date and time are taken when the item is filled, so a preview and a later print of the
        // same report show different stamps; both use the short formats of the locale in the
        // number-format settings.
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale locale = s.numberFormat.locale;
        sender.text = QStringLiteral("[%1] [%2]").arg(locale.toString(now.date(), QLocale::ShortFormat),
                                                     locale.toString(now.time(), QLocale::ShortFormat));
    }
}

// Each addLine makes one line of the title block from (name, text, style) items. The names are
// what prmReportBeforePrint matches, so renaming one here means renaming it there.
report::Report buildParameterReport(const ProgramState &state, const ParameterReportSource &source) {

    report::Report r;
    r.documentTitle = parameterReportTitle(source.overviewMode);
    r.addLine({{QStringLiteral("ReportTitle"), QString(), ItemStyle::Heading}});
    r.addLine({{QStringLiteral("Memo6"), QString()}});
    r.addLine({{QStringLiteral("Memo4"), QStringLiteral("Project:"), ItemStyle::Label},
               {QStringLiteral("ProjectName"), QString()},
               {QStringLiteral("Memo1"), QStringLiteral("User:"), ItemStyle::Label},
               {QStringLiteral("UserName"), QString()}});
    r.addLine({{QStringLiteral("Memo14"), QString(), ItemStyle::Label}});
    r.addLine({{QStringLiteral("Memo7"), QStringLiteral("Series:"), ItemStyle::Label},
               {QStringLiteral("ModelNumber"), QString()},
               {QStringLiteral("Memo8"), QStringLiteral("Firmware Version:"), ItemStyle::Label},
               {QStringLiteral("SoftwareVersion"), QString()}});
    r.addLine({{QStringLiteral("DRIVECOMPARELABEL"), QStringLiteral("Compare to:"), ItemStyle::Label},
               {QStringLiteral("ModelNumber2Label"), QStringLiteral("Series:"), ItemStyle::Label},
               {QStringLiteral("ModelNumber2"), QString()},
               {QStringLiteral("SoftwareVersion2Label"), QStringLiteral("Firmware Version:"), ItemStyle::Label},
               {QStringLiteral("SoftwareVersion2"), QString()}});
    r.addLine({{QStringLiteral("Memo2"), QStringLiteral("Information"), ItemStyle::Label}});
    r.addLine({{QStringLiteral("UserInfo"), QString()}});

    // Each column pairs a label item with a field item. Value2Label, Value2Field, Info2Label and
    // Info2Field are the names prmReportBeforePrint hides by mode, and the fill hook replaces the
    // fixed label texts here.
    r.addColumn(QStringLiteral("PrmLabel"), QString(), QStringLiteral("PrmNumberField"), 1);
    r.addColumn(QStringLiteral("ParameterLabel"), QStringLiteral("Parameter"), QStringLiteral("TitleField"), 11);
    r.addColumn(QStringLiteral("ValueLabel"), QStringLiteral("Value"), QStringLiteral("ValueField"), 4);
    r.addColumn(QStringLiteral("Value2Label"), QStringLiteral("Default\rSetting"), QStringLiteral("Value2Field"), 4);
    r.addColumn(QStringLiteral("InfoLabel"), QStringLiteral("Information"), QStringLiteral("InfoField"), 6);
    r.addColumn(QStringLiteral("Info2Label"), QString(), QStringLiteral("Info2Field"), 6);

    const ParameterReportRows rs = parameterReportRows(state, source);
    // These names follow the RowColumn order, so cell c of each report row is entry c of the
    // ReportRow.
    static const char *const variables[] = {"prm", "title", "value", "value2", "info", "info2"};
    for (int record = 0; record < rs.reportRowCount; ++record) {
        report::ReportRow cells;
        for (const char *name : variables)
            cells.append(report::ReportCell::marked(reportCellText(rs, QLatin1String(name), record)));
        // A group heading has only its first text and runs across the table.
        const bool heading =
            std::all_of(cells.cbegin() + 1, cells.cend(), [](const report::ReportCell &c) { return c.isEmpty(); });
        r.rows.append(heading ? report::ReportRow{cells.first()} : cells);
    }
    r.footer.append({QStringLiteral("PrintFooter"), QString()});
    // The hook keeps a reference to state and its own copy of source, so only the state has to
    // outlive the report.
    r.beforePrint = [&state, source](ReportItem &item) { prmReportBeforePrint(state, item, source); };
    return r;
}

}  // namespace kln2
