#pragma once

#include "report/report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace kln2 {

struct ProgramState;

// The parameter report of the main window: the rows of the grid's current view (program memory,
// comparison with the starter, modified parameters, search result) as a report of the report
// layer, with its title block, column labels and footer filled by prmReportBeforePrint.

// One report row: "prm", "title", "value", "value2", "info", "info2" (texts in the report's
// markup, the tables' texts escaped). A group heading has only "prm".
using ReportRow = std::array<QString, 6>;

struct ParameterReportRows {
    // Not bounded: a report that needs more rows than a grid page holds keeps every one.
    QList<ReportRow> reportRows;
    int reportRowCount = 0;
};


// What the report shows besides the parameter tables.
struct ParameterReportSource {
    // 0 program memory, 2 comparison, 5 modified parameters, 9 search result.
    int overviewMode = 0;
    // The text of the search box (mode 9).
    QString searchText;
    // The lines of the project information.
    QStringList infoLines;
    // Mode 2: the starter the program memory is compared with (or the file standing in for it).
    QString compareModel;
    QString compareFirmware;
};

// The source as the program holds it now: project information, search text; the compared
// starter is left for the caller.
ParameterReportSource currentParameterReportSource(const ProgramState &state, int overviewMode);

// The rows of the report for the mode.
ParameterReportRows parameterReportRows(const ProgramState &state, const ParameterReportSource &source);

// The row variables ("prm" .. "info2", letter case ignored) of a row; empty for any other name.
QString reportCellText(const ParameterReportRows &rows, const QString &varName, int record);

// Fills a named item of the report before it is printed.
void prmReportBeforePrint(const ProgramState &state, report::ReportItem &sender, const ParameterReportSource &source);

// The report's titles by mode; "Parameter Settings Report (Program)" for an unknown mode.
QString parameterReportTitle(int overviewMode);

// Prepares the report: rows for the mode, the template, the fill hook. The hook reads `state`
// when the report is printed, so the state outlives the report.
report::Report buildParameterReport(const ProgramState &state, const ParameterReportSource &source);

// The file name of the exports ("KLN2 PROJECT Parameters") and of the mail attachment.
inline const QString kParameterReportFileName = QStringLiteral("KLN2 PROJECT Parameters");

}  // namespace kln2
