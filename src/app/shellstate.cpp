#include "app/shellstate.h"

#include "app/tloading.h"

namespace kln2 {

ShellState &Shell() {
    static ShellState state;
    return state;
}

void InitShellState() { Shell() = ShellState{}; }

ShellWindows &Windows() {
    static ShellWindows windows;
    return windows;
}

}  // namespace kln2
