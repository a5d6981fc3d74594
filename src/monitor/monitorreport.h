#pragma once

// The monitor report of the monitor panel: the four signals with their values and units, the
// network node of each meter on a multi-drop link, the project and the link state, previewed,
// printed, exported or mailed as a PDF.

#include "report/report.h"

#include <QMap>
#include <QString>

namespace kln2 {

class MonitorPanel;

// The text of every field by its name ("ONLINE_Label", "SIGNAL1", "VAL1", "NODE01", ...); the
// network node fields hold text only on a multi-drop link.
QMap<QString, QString> monitorReportFields(const MonitorPanel &window);

report::Report buildMonitorReport(const MonitorPanel &window);

// One of the panel's report commands: "Preview", "Print", "PDF", "XLS", "RTF", "HTM", "JPG",
// "GIF", "BMP", "TIFF" or "Mail".
void runMonitorReport(MonitorPanel &window, const QString &command);

}  // namespace kln2
