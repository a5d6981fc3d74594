#pragma once

#include <QString>

namespace kln2 {

struct ProgramState;

// Keeps the user's work when the program must end unexpectedly: the program memory of `state`,
// when it holds unsaved changes, is written as "KLN2 RECOVERY.KLN2S" in the user's data folder without
// any question. Returns the file written; empty when there was nothing to keep or the file could
// not be written (the writer has said why).
QString writeRecoveryProject(const ProgramState &state);

}  // namespace kln2
