/*
 * Builds the printable parameter report from the program state. CurrentParameterReportSource()
 * takes a snapshot of the search text and the project information lines. BuildParameterReport()
 * fills the shared row table through Initialize_Print_Overview(), lays out the header lines and
 * six columns, and copies each row out through PrmReportGetValue(). It also installs a BeforePrint
 * callback that fills the named header items at print time. The overview mode chooses the rows and
 * labels: 2 compares with a starter, 5 lists modified parameters, 9 filters by search text, and
 * any other value prints all.
 */
#include "app/parameterreport.h"

#include "app/programinfo.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/parameterinfo.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"

#include <QDateTime>

#include <algorithm>
#include <QLocale>

namespace kln2 {

using report::ItemStyle;
using report::ReportItem;

namespace {

// The column order here matches the names in PrmReportGetValue(), the variables in
// BuildParameterReport() and the order of the addColumn() calls; all three index the same six
// cells.
enum RowColumn { colPrm, colTitle, colValue, colValue2, colInfo, colInfo2 };

// How much of "number title" stays before the modified suffix.
constexpr int kTitleCut = 32;

// The displayed value with its unit text appended.
QString valueText(const parameter_info &info) { return info.Prm_Value + info.Prm_Unit_wSp; }

// SelectedInverterIndex is one below the table index used here, so index 0 reads InverterTable[1].
// A result outside 1..InverterCount gives an empty name.
QString selectedModelName() {
    const ProgramState &s = State();
    const int index = s.SelectedInverterIndex + 1;
    return index >= 1 && index <= s.InverterCount ? s.InverterTable[size_t(index)].InvStr : QString();
}

// The firmware table is read 0-based; -1 or an index at or past FlashCount gives an empty text.
QString selectedFirmwareText() {
    const ProgramState &s = State();
    return s.SelectedFlashIndex >= 0 && s.SelectedFlashIndex < s.FlashCount
               ? s.FlashTable[size_t(s.SelectedFlashIndex)].FlashVersionDisplay
               : QString();
}

}  // namespace

// One static state shared by Initialize_Print_Overview() and PrmReportGetValue(). Each build
// replaces its rows, so only the last report's rows can be read.
TParameterReportState &ParameterReportState() {
    static TParameterReportState state;
    return state;
}

TParameterReportSource CurrentParameterReportSource(int OverviewMode) {
    const ProgramState &s = State();
    TParameterReportSource source;
    source.OverviewMode = OverviewMode;
    source.SearchText = s.SearchText;
    // Only the first block of project information lines is used.
    for (const INFO_REC &line : s.ProjectInfoLines[0])
        source.InfoLines.append(line.LINE);
    // Trailing lines that are empty or hold only spaces are dropped. Blank lines between texts
    // stay, and an all-blank block leaves the list empty.
    while (!source.InfoLines.isEmpty() && source.InfoLines.last().trimmed().isEmpty())
        source.InfoLines.removeLast();
    return source;
}

void Initialize_Print_Overview(const TParameterReportSource &Source) {
    TParameterReportState &rs = ParameterReportState();
    // Cleared first, so rows of an earlier report never mix with these.
    rs.ReportRows.clear();
    rs.ReportRowCount = 0;
    const ProgramState &s = State();
    const int mode = Source.OverviewMode;
    const int column = s.SelectedControlMode;
    // Both the search and each search string are upper-cased, so the match is a case-insensitive
    // substring test.
    const QString search = Source.SearchText.toUpper();
    int lastGroup = -1;

    // Parameter slots are 1-based, from 1 to PrmCount inclusive.
    for (int slot = 1; slot <= s.PrmCount; ++slot) {
        const PRM_REC *rec = ParameterRecord(slot);
        // Skips slots without a record, records without bit 1 of the application set, continuation
        // records and parameters not available under the selected control mode; monitor-only
        // parameters are skipped next.
        if (!rec || !rec->APPLICATION_ID.test(1) || rec->IsContinuation || !IsParameterAvailable(slot, column, 2))
            continue;
        if (rec->MONITOR_ONLY)
            continue;
        parameter_info program, def;
        BuildParameterInfo(*rec, 0, 0, program);
        // Source 0 gives the program's value and 4 the default. Modified means their display texts
        // differ, so two values that format alike count as unchanged.
        BuildParameterInfo(*rec, 4, 0, def);
        const bool modified = program.Prm_Value != def.Prm_Value;
        // In search mode an empty search keeps every row; otherwise a row stays when either the
        // program or the default search string contains the search.
        if (mode == 9 && !search.isEmpty() && !program.Prm_Search_Str.toUpper().contains(search) &&
            !def.Prm_Search_Str.toUpper().contains(search))
            continue;
        if (mode == 5 && !modified)
            continue;

        // A heading is added whenever a kept row's group differs from the previous kept row's
        // group: groups 3, 3, 5 give headings before the first 3 and before 5. A group whose rows
        // are all filtered out gets none, and a group that comes back after another gets a second
        // heading.
        if (rec->intTreeMainIndex != lastGroup) {
            lastGroup = rec->intTreeMainIndex;
            TReportRow heading;
            // The heading text sits only in the first cell, which is how BuildParameterReport()
            // spots it; outside mode 5 it starts with a space.
            heading[colPrm] = (mode == 5 ? QString() : QStringLiteral(" ")) + QStringLiteral("<b><u>") +
                              report::escapeMarkup(ParameterGroupTitle(QString(rec->Menu) + QString(rec->Menu_Sub))) +
                              QStringLiteral("</u></b>");
            rs.ReportRows.append(heading);
        }

        // The row's texts are markup: the tables' own texts go in escaped, so that a "<" or "&"
        // in them prints as it stands.
        using report::escapeMarkup;
        TReportRow row;
        const QString numberAndTitle = program.Prm_Number + QLatin1Char(' ') + program.Prm_Title;
        if (mode == 5) {
            row[colTitle] = escapeMarkup(numberAndTitle);
        } else if (modified) {
            row[colPrm] = report::RedMarking(QStringLiteral("*"));
            // The cut counts characters before escaping, so it cannot split an escape sequence.
            // The "..." and the red [M] are always added, even to a title shorter than 32
            // characters.
            row[colTitle] = escapeMarkup(numberAndTitle.left(kTitleCut)) + QStringLiteral("...") +
                            report::RedMarking(QStringLiteral(" [M]"));
        } else {
            row[colPrm] = QStringLiteral(" ");
            row[colTitle] = escapeMarkup(numberAndTitle);
        }
        row[colValue] = escapeMarkup(valueText(program));
        row[colInfo] = escapeMarkup(program.Prm_Info);
        // Outside a comparison, the second value is the default and the second information cell
        // stays empty.
        if (mode == 2) {
            // Compared with a starter: its own values stand beside the program's.
            parameter_info drive;
            BuildParameterInfo(*rec, 3, 0, drive);
            row[colValue2] = escapeMarkup(valueText(drive));
            row[colInfo2] = escapeMarkup(drive.Prm_Info);
        } else {
            row[colValue2] = escapeMarkup(valueText(def));
        }
        rs.ReportRows.append(row);
    }
    // Set only after all rows are in; PrmReportGetValue() checks a record against both this count
    // and the list size.
    rs.ReportRowCount = int(rs.ReportRows.size());
}

// Returns one cell of one row. The variable name is matched without regard to case, so "Value2"
// reads column 3; an unknown name or a record outside 0..ReportRowCount-1 gives an empty text.
QString PrmReportGetValue(const QString &VarName, int Record) {
    static const char *const names[] = {"prm", "title", "value", "value2", "info", "info2"};
    const TParameterReportState &rs = ParameterReportState();
    if (Record < 0 || Record >= rs.ReportRowCount || Record >= rs.ReportRows.size())
        return QString();
    for (int c = 0; c < 6; ++c)
        if (VarName.compare(QLatin1String(names[c]), Qt::CaseInsensitive) == 0)
            return rs.ReportRows[Record][size_t(c)];
    return QString();
}

QString ParameterReportTitle(int OverviewMode) {
    switch (OverviewMode) {
    case 2: return QStringLiteral("Parameters Comparison");
    case 5: return QStringLiteral("Modified Parameters");
    case 9: return QStringLiteral("Parameter Settings - Search (Program)");
    default: return QStringLiteral("Parameter Settings Report (Program)");
    }
}

// Fills report items by name just before printing, and items with other names are left as built.
// Comparison items are shown only in mode 2, and the second value column is hidden in mode 9.
void PrmReportBeforePrint(ReportItem &Sender, const TParameterReportSource &Source) {
    const ProgramState &s = State();
    const int mode = Source.OverviewMode;
    const bool comparison = mode == 2;

    if (Sender.is(u"UserInfo")) {
        Sender.text.clear();
        // A carriage return follows each line, the last one included.
        for (const QString &line : Source.InfoLines)
            Sender.text += line + QLatin1Char('\r');
    } else if (Sender.is(u"ProjectName")) {
        Sender.text = s.CurrentProjectName;
    } else if (Sender.is(u"UserName")) {
        Sender.text = s.CurrentUserName;
    } else if (Sender.is(u"PrintFooter")) {
        Sender.text = kProgramTitle + QStringLiteral(" - Quenderstall");
    } else if (Sender.is(u"Info2Label")) {
        Sender.text = QStringLiteral("KLN2\rSetting Info");
        Sender.visible = comparison;
    } else if (Sender.is(u"Info2Field")) {
        Sender.visible = comparison;
    } else if (Sender.is(u"Memo14")) {
        Sender.text = QStringLiteral("Program (KLN2 Selected / Connected):");
    } else if (Sender.is(u"ReportTitle")) {
        Sender.text = ParameterReportTitle(mode);
    } else if (Sender.is(u"ModelNumber")) {
        // Mode 0 prints the family name instead of the selected model.
        Sender.text = mode == 0 ? QStringLiteral("KLN2") : selectedModelName();
    } else if (Sender.is(u"SoftwareVersion")) {
        Sender.text = selectedFirmwareText();
    } else if (Sender.is(u"DRIVECOMPARELABEL") || Sender.is(u"ModelNumber2Label") ||
               Sender.is(u"SoftwareVersion2Label")) {
        Sender.visible = comparison;
    } else if (Sender.is(u"ModelNumber2")) {
        Sender.visible = comparison;
        Sender.text = comparison ? Source.CompareModel : QString();
    } else if (Sender.is(u"SoftwareVersion2")) {
        Sender.visible = comparison;
        Sender.text = comparison ? Source.CompareFirmware : QString();
    } else if (Sender.is(u"Value2Label")) {
        Sender.visible = mode != 9;
        Sender.text = comparison ? QStringLiteral("KLN2\rSetting") : QStringLiteral("Default\rSetting");
    } else if (Sender.is(u"Value2Field")) {
        Sender.visible = mode != 9;
    } else if (Sender.is(u"Memo6")) {
        // Date and time are taken when the item is printed, in the short format of the locale from
        // the program's number format.
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale locale = State().NumberFormat.Locale;
        Sender.text = QStringLiteral("[%1] [%2]").arg(locale.toString(now.date(), QLocale::ShortFormat),
                                                     locale.toString(now.time(), QLocale::ShortFormat));
    }
}

report::Report BuildParameterReport(const TParameterReportSource &Source) {
    // Rebuilds the shared rows first, because the loop below reads them back by record number.
    Initialize_Print_Overview(Source);

    report::Report r;
    r.documentTitle = ParameterReportTitle(Source.OverviewMode);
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

    r.addColumn(QStringLiteral("PrmLabel"), QString(), QStringLiteral("PrmNumberField"), 1);
    r.addColumn(QStringLiteral("ParameterLabel"), QStringLiteral("Parameter"), QStringLiteral("TitleField"), 11);
    r.addColumn(QStringLiteral("ValueLabel"), QStringLiteral("Value"), QStringLiteral("ValueField"), 4);
    r.addColumn(QStringLiteral("Value2Label"), QStringLiteral("Default\rSetting"), QStringLiteral("Value2Field"), 4);
    r.addColumn(QStringLiteral("InfoLabel"), QStringLiteral("Information"), QStringLiteral("InfoField"), 6);
    r.addColumn(QStringLiteral("Info2Label"), QString(), QStringLiteral("Info2Field"), 6);

    const TParameterReportState &rs = ParameterReportState();
    static const char *const variables[] = {"prm", "title", "value", "value2", "info", "info2"};
    for (int record = 0; record < rs.ReportRowCount; ++record) {
        report::ReportRow cells;
        for (const char *name : variables)
            cells.append(report::ReportCell::marked(PrmReportGetValue(QLatin1String(name), record)));
        // A group heading has only its first text and runs across the table.
        const bool heading =
            std::all_of(cells.cbegin() + 1, cells.cend(), [](const report::ReportCell &c) { return c.isEmpty(); });
        r.rows.append(heading ? report::ReportRow{cells.first()} : cells);
    }
    r.footer.append({QStringLiteral("PrintFooter"), QString()});
    // The source is copied into the callback, so the report keeps its mode and information lines
    // after the caller's source is gone.
    r.BeforePrint = [Source](ReportItem &item) { PrmReportBeforePrint(item, Source); };
    return r;
}

}  // namespace kln2
