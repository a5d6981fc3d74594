#pragma once

#include <QString>

namespace kln2 {

class TMainForm;
class TTrender;

// The main window's "Trend Recorder" command: the trend recorder shown modally, for playback
// only when the program is offline. The window is created at its first showing and kept for the
// rest of the run, so that its selections and settings carry over.
void TrendRecorderClick(TMainForm &Form);
// A ".KLN2O" file opened from the main window: the recorder shows it when it is next activated.
void OpenTrendFileInRecorder(TMainForm &Form, const QString &FileName);
// Enables the command and connects it.
void InstallTrendCommand(TMainForm &Form);
// The window, once it was shown; nullptr before.
TTrender *TrendRecorder();

}  // namespace kln2
