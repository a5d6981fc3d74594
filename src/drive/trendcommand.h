#pragma once

#include <QString>

namespace kln2 {

class DriveCommandsHost;
class TrendRecorderWindow;

// The main window's "Trend Recorder" command: the trend recorder shown modally, for playback
// only when the program is offline. The window is created at its first showing and kept for the
// rest of the run, so that its selections and settings carry over.
void openTrendRecorder(DriveCommandsHost &form);
// A ".KLN2O" file opened from the main window: the recorder shows it when it is next activated.
void openTrendFileInRecorder(DriveCommandsHost &form, const QString &fileName);
// Enables the command and connects it.
void installTrendCommand(DriveCommandsHost &form);
// The window, once it was shown; nullptr before.
TrendRecorderWindow *trendRecorder();

}  // namespace kln2
