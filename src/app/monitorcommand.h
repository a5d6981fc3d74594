#pragma once

namespace kln2 {

class TMainForm;
class TMoni;

// The main window's "Monitor Panel" command: the monitor panel shown modally, in offline view
// when the program is offline. The panel is created at its first showing and kept for the rest
// of the run, so that its selections, node picks and meter settings carry over. Its network scan
// is the main window's own scan command.
void MonitorPanelClick(TMainForm &Form);
// Enables the command and connects it.
void InstallMonitorCommand(TMainForm &Form);
// The panel, once it was shown; nullptr before.
TMoni *MonitorPanel();

}  // namespace kln2
