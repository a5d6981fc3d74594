/*
 * Arbitrates the single communication bus on the UI thread with one slot and one hold counter per
 * BusUser, plus a heartbeat flag. beginLoop and beginHeartbeat refuse while anything conflicting
 * is active. Loops end through endLoop, which schedules the queued continuations once no loop
 * remains. Callers stop loops either by pumping events in stopLoopsAndWait or by queueing work
 * through whenLoopsStopped. Keypad hand-over state lives in the shared programState.
 */
#include "comm/busowner.h"

#include "drivemodel/programstate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace kln2 {

namespace {

// Only these four users may run as polling loops; Heartbeat, Command, Transfer and Scan are
// refused by beginLoop.
constexpr BusUser kLoops[] = {BusUser::Monitor, BusUser::Trend, BusUser::Status, BusUser::TestTool};

bool isLoop(BusUser user) {
    for (BusUser loop : kLoops)
        if (loop == user)
            return true;
    return false;
}

}  // namespace

// Function-local static: a single instance lives for the whole program, so the flag pointers
// handed out stay valid.
BusOwner &busOwner() {
    static BusOwner owner;
    return owner;
}

BusOwner::BusOwner() = default;
BusOwner::~BusOwner() = default;

// The enum value is the array index; the 8 enumerators match the 8 entries of m_loops and m_holds.
int BusOwner::indexOf(BusUser user) { return int(user); }

// --- Polling loops ---------------------------------------------------------------------------

bool BusOwner::beginLoop(BusUser loop, quintptr callerFrame) {
    // anyLoopActive also covers this same loop, so a Start clicked before the previous run has
    // returned is refused.
    if (!isLoop(loop) || anyLoopActive() || anyHold())
        return false;
    Slot &slot = m_loops[size_t(indexOf(loop))];
    slot.active = true;
    slot.stop = false;
    slot.frame = callerFrame;
    emit loopStarted(loop);
    return true;
}

void BusOwner::endLoop(BusUser loop) {
    Slot &slot = m_loops[size_t(indexOf(loop))];
    if (!slot.active)
        return;
    slot.active = false;
    slot.frame = 0;
    emit loopEnded(loop);
    // The continuations run only after the last active loop ends, not after each one.
    if (!anyLoopActive()) {
        emit allLoopsEnded();
        // The continuations run from the event loop, once the loop's own handler has unwound.
        QTimer::singleShot(0, this, &BusOwner::runContinuationsIfFree);
    }
}

bool BusOwner::isLoopActive(BusUser loop) const { return m_loops[size_t(indexOf(loop))].active; }

bool BusOwner::anyLoopActive() const {
    for (const Slot &slot : m_loops)
        if (slot.active)
            return true;
    return false;
}

void BusOwner::requestStop(BusUser loop) { m_loops[size_t(indexOf(loop))].stop = true; }

bool BusOwner::stopRequested(BusUser loop) const { return m_loops[size_t(indexOf(loop))].stop; }

const bool *BusOwner::cancelFlag(BusUser loop) const { return &m_loops[size_t(indexOf(loop))].stop; }

bool BusOwner::callerIsInsideActiveLoop(quintptr callerFrame) const {
    for (const Slot &slot : m_loops)
        if (slot.active && callerFrame < slot.frame)
            return true;
    return false;
}

bool BusOwner::stopLoopsAndWait(quintptr callerFrame) {
    for (Slot &slot : m_loops)
        if (slot.active)
            slot.stop = true;
    if (callerIsInsideActiveLoop(callerFrame))
        return false;
    // WaitForMoreEvents blocks until an event arrives, so this waits without spinning until every
    // loop's endLoop has run.
    while (anyLoopActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

void BusOwner::whenLoopsStopped(QObject *context, std::function<void()> then) {
    for (Slot &slot : m_loops)
        if (slot.active)
            slot.stop = true;
    m_continuations.append({QPointer<QObject>(context), std::move(then)});
    if (!anyLoopActive())
        QTimer::singleShot(0, this, &BusOwner::runContinuationsIfFree);
}

void BusOwner::runContinuationsIfFree() {
    // The loop check runs before each continuation, so one that leaves a loop active holds back
    // the rest until the next endLoop schedules another pass. Entries whose context was destroyed,
    // or whose function is empty, are dropped.
    while (!anyLoopActive() && !m_continuations.isEmpty()) {
        Continuation next = m_continuations.takeFirst();
        if (next.context && next.then)
            next.then();
    }
}

// --- Holds -----------------------------------------------------------------------------------

void BusOwner::beginHold(BusUser user) { ++m_holds[size_t(indexOf(user))]; }

void BusOwner::endHold(BusUser user) {
    int &count = m_holds[size_t(indexOf(user))];
    // Extra endHold calls stop at zero instead of going negative.
    if (count > 0)
        --count;
}

bool BusOwner::isHeld(BusUser user) const { return m_holds[size_t(indexOf(user))] > 0; }

bool BusOwner::anyHold() const {
    for (int count : m_holds)
        if (count > 0)
            return true;
    return false;
}

// --- Heartbeat -------------------------------------------------------------------------------

bool BusOwner::beginHeartbeat() {
    // A poll that is still in flight, or any loop or hold, refuses a new heartbeat.
    if (m_heartbeat || anyLoopActive() || anyHold())
        return false;
    m_heartbeat = true;
    m_heartbeatCancel = false;
    return true;
}

void BusOwner::endHeartbeat() {
    if (!m_heartbeat)
        return;
    m_heartbeat = false;
    emit heartbeatEnded();
}

bool BusOwner::heartbeatInFlight() const { return m_heartbeat; }

void BusOwner::cancelHeartbeat() {
    if (m_heartbeat)
        m_heartbeatCancel = true;
}

const bool *BusOwner::heartbeatCancelFlag() const { return &m_heartbeatCancel; }

// --- Keypad hand-over ------------------------------------------------------------------------

int BusOwner::busState() const { return programState().busState; }

void BusOwner::setBusState(int state) { programState().busState = state; }

// Without keypad: a set trigger gives state 2 and clears the trigger, otherwise 1. With keypad: a
// state of 0 or 1 becomes 2, and higher states stay.
void BusOwner::synchronizeWithKeypad(bool &panelTrigger) {
    ProgramState &state = programState();
    if (!state.keypadActive) {
        if (panelTrigger) {
            state.busState = 2;
            panelTrigger = false;
        } else {
            state.busState = 1;
        }
    } else if (state.busState <= 1) {
        state.busState = 2;
    }
}

void BusOwner::reset() {
    // Zeroes the arrays in place, so flag pointers from cancelFlag stay valid. An already queued
    // timer then finds no continuations.
    m_loops = {};
    m_holds = {};
    m_heartbeat = false;
    m_heartbeatCancel = false;
    m_continuations.clear();
}

}  // namespace kln2
