#pragma once

#include "report/report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace kln2 {

// The parameter report of the main window: the rows of the grid's current view (program memory,
// comparison with the starter, modified parameters, search result) as a report of the report
// layer, with its title block, column labels and footer filled by PrmReportBeforePrint.

// One report row: "prm", "title", "value", "value2", "info", "info2" (texts in the report's
// markup, the tables' texts escaped). A group heading has only "prm".
using TReportRow = std::array<QString, 6>;

struct TParameterReportState {
    // Not bounded: a report that needs more rows than a grid page holds keeps every one.
    QList<TReportRow> ReportRows;
    int ReportRowCount = 0;
};

TParameterReportState &ParameterReportState();

// What the report shows besides the parameter tables.
struct TParameterReportSource {
    // 0 program memory, 2 comparison, 5 modified parameters, 9 search result.
    int OverviewMode = 0;
    // The text of the search box (mode 9).
    QString SearchText;
    // The lines of the project information.
    QStringList InfoLines;
    // Mode 2: the starter the program memory is compared with (or the file standing in for it).
    QString CompareModel;
    QString CompareFirmware;
};

// The source as the program holds it now: project information, search text; the compared
// starter is left for the caller.
TParameterReportSource CurrentParameterReportSource(int OverviewMode);

// Fills ReportRows for the mode.
void Initialize_Print_Overview(const TParameterReportSource &Source);

// The row variables ("prm" .. "info2", letter case ignored) of a row; empty for any other name.
QString PrmReportGetValue(const QString &VarName, int Record);

// Fills a named item of the report before it is printed.
void PrmReportBeforePrint(report::ReportItem &Sender, const TParameterReportSource &Source);

// The report's titles by mode; "Parameter Settings Report (Program)" for an unknown mode.
QString ParameterReportTitle(int OverviewMode);

// Prepares the report: rows for the mode, the template, the fill hook.
report::Report BuildParameterReport(const TParameterReportSource &Source);

// The file name of the exports ("KLN2 PROJECT Parameters") and of the mail attachment.
inline const QString kParameterReportFileName = QStringLiteral("KLN2 PROJECT Parameters");

}  // namespace kln2
