#pragma once

namespace kln2 {

// Start values of every module, before any window exists: the program state and the first
// table build with the firmware and model lists, and the communication state.
// The program body runs it once; tests run it to begin from a clean program.
void initProgramModules();

}  // namespace kln2
