#pragma once

#include <QtGlobal>

#include <functional>

namespace kln2 {

// Processes the application's events until `done` returns true or `timeoutMs` have passed on
// a monotonic clock. The thread sleeps between events, so a socket that receives data, a
// timer or a click ends the sleep at once and `done` is asked again. Conditions that no event
// announces (a draining output queue) need `pollMs`, a period after which `done` is asked
// anyway. Returns the last answer of `done`.
bool waitProcessingEvents(const std::function<bool()> &done, quint32 timeoutMs, quint32 pollMs = 0);

}  // namespace kln2
