#pragma once

// The monitor report of the monitor panel: the four signals with their values and units, the
// network node of each meter on a multi-drop link, the project and the link state, previewed,
// printed, exported or mailed as a PDF.

#include "report/report.h"

#include <QMap>
#include <QString>

namespace kln2 {

class MonitorPanel;
struct ProgramState;

// The text of every field by its name ("ONLINE_Label", "SIGNAL1", "VAL1", "NODE01", ...); the
// network node fields hold text only on a multi-drop link. The project, the link state and the
// number format come from `state`.
QMap<QString, QString> monitorReportFields(const ProgramState &state, const MonitorPanel &window);

report::Report buildMonitorReport(const ProgramState &state, const MonitorPanel &window);

// One of the panel's report commands: "Preview", "Print", "PDF", "XLS", "RTF", "HTM", "JPG",
// "GIF", "BMP", "TIFF" or "Mail". The mail's attachment goes into the state's temporary folder.
void runMonitorReport(const ProgramState &state, MonitorPanel &window, const QString &command);

}  // namespace kln2
