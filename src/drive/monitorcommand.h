#pragma once

namespace kln2 {

class DriveCommandsHost;
class MonitorPanel;

// The main window's "Monitor Panel" command: the monitor panel shown modally, in offline view
// when the program is offline. The panel is created at its first showing and kept for the rest
// of the run, so that its selections, node picks and meter settings carry over. Its network scan
// is the main window's own scan command.
void openMonitorPanel(DriveCommandsHost &form);
// Enables the command and connects it.
void installMonitorCommand(DriveCommandsHost &form);
// The panel, once it was shown; nullptr before.
MonitorPanel *monitorPanel();

}  // namespace kln2
