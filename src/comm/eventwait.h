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

class ModbusMaster;

// While it lives, the master's pause before each request (and after a failed attempt) sleeps on
// the application's events, so a timer that falls due in it (a needle's frame, a repaint held
// back by a window's pace, a chart's redraw) goes off on time instead of at the pause's next
// look at the events, and the loop does not wake every millisecond. A polling window's loop
// holds one. A master whose pauses are already waited some other way, or a clock that is not
// the real one (tests), is left as it is.
class EventDrivenPauses {
public:
    explicit EventDrivenPauses(ModbusMaster &master);
    ~EventDrivenPauses();
    EventDrivenPauses(const EventDrivenPauses &) = delete;
    EventDrivenPauses &operator=(const EventDrivenPauses &) = delete;

private:
    ModbusMaster &m_master;
    bool m_installed = false;
};

}  // namespace kln2
