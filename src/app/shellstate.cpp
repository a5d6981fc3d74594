#include "app/shellstate.h"

#include "app/tloading.h"

namespace kln2 {

ShellState &Shell() {
    static ShellState state;
    return state;
}

void InitShellState() { Shell() = ShellState{}; }

ShellWindows &Windows() {
    // Never destroyed: when the window system goes away, Qt ends the program with exit(), and a
    // window freed by a static destructor then, its connection gone, brings the program down.
    // On a normal end the program body frees the loading window itself.
    static ShellWindows *const windows = new ShellWindows;
    return *windows;
}

}  // namespace kln2
