#pragma once

// Waits that keep the window alive.

#include <QtGlobal>

namespace kln2 {

// Waits `ms` milliseconds while the application keeps processing its events (timers and
// button handlers run inside). Ends early once `*cancel` reads true. Measured on a monotonic
// clock, so changing the computer's clock neither stretches nor shortens a wait.
void delayMs(quint32 ms, const bool *cancel = nullptr);

}  // namespace kln2
