#pragma once

namespace kln2 {

class SettingsStore;
struct ProgramState;

// Reads every program option stored under "SOFTWARE\QUENDERSTALL\KLN2\SETUP\PRG" into its
// option global of the program state `s`; a missing or unreadable value gives the option's
// default, the scan limit NSC is clamped to 1..254. The program body runs it while it creates its
// windows, so every option is known before the main window is first shown.
void loadProgramOptions(ProgramState &s);
void loadProgramOptions(ProgramState &s, const SettingsStore &reg);

}  // namespace kln2
