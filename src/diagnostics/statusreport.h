#pragma once

// The status report of the status and fault diagnosis window: what the window shows (running
// state, LED flags, relays, the thirteen values, the active fault and the last three records)
// under the names of its fields, previewed, printed, exported or mailed as a PDF.

#include "report/report.h"

#include <QMap>
#include <QString>

namespace kln2 {

class StatusWindow;

// The text of every field by its name ("ONLINE_Label", "Lbl1", "Val2", "Flt1", ...); the network
// node fields only on a multi-drop link (the window's program's).
QMap<QString, QString> statusReportFields(const StatusWindow &window);

report::Report buildStatusReport(const StatusWindow &window);

// One of the window's report commands: "Preview", "Print", "PDF", "XLS", "RTF", "HTM", "JPG",
// "GIF", "BMP", "TIFF" or "Mail".
void runStatusReport(StatusWindow &window, const QString &command);

}  // namespace kln2
