#pragma once

namespace kln2 {

class DriveCommandsHost;

// The main window's "Diagnostics" command: the status and fault diagnosis window, created for one
// modal showing and freed afterwards, in offline view when the program is offline. Its network
// scan is the main window's own scan command.
void openDiagnostics(DriveCommandsHost &form);
// Enables the command and connects it.
void installDiagnosticsCommand(DriveCommandsHost &form);

}  // namespace kln2
