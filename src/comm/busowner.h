#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

namespace kln2 {

// Who is on the bus.
enum class BusUser { Heartbeat, Command, Transfer, Scan, Monitor, Trend, Status, TestTool };

// The one owner of the bus: it knows which polling loop runs, whether a transfer, command or
// scan holds the link, and whether a heartbeat poll is in flight, and it is the one place that
// decides who may start. Everything runs on the UI thread; a loop runs inside its Start handler
// and pumps events between its requests, so whatever the user clicks meanwhile runs nested
// inside that loop.
//
// The running flags of the windows (monitorRunning, trendRunning, statusRunning) keep their
// meaning for the windows' own logic; a window may clear its flag in Stop long before its loop
// has returned. What decides whether a new Start may go ahead is isLoopActive here.
class BusOwner : public QObject {
    Q_OBJECT
public:
    BusOwner();
    ~BusOwner() override;

    // --- Polling loops (Monitor, Trend, Status, TestTool)
    // False, and nothing changes, while this loop has not yet returned from its previous run,
    // while another loop runs, or while a transfer, command or scan holds the bus. On true the
    // loop's stop flag is cleared and the loop counts as active until endLoop.
    // (`callerFrame` is the caller's place on the stack; leave it to its default.)
    bool beginLoop(BusUser loop, quintptr callerFrame = quintptr(__builtin_frame_address(0)));
    // The loop has returned (call on every way out; LoopHold does it for a scope).
    void endLoop(BusUser loop);
    bool isLoopActive(BusUser loop) const;
    bool anyLoopActive() const;
    // The stop request of a loop; the same flag is the cancel flag every read of the loop receives.
    void requestStop(BusUser loop);
    bool stopRequested(BusUser loop) const;
    const bool *cancelFlag(BusUser loop) const;

    // Sets the stop flag of every active loop and processes events until all have returned;
    // true once none is active. A loop runs inside its Start handler, so a caller that is itself
    // running inside an active loop's run (a click handled during the loop's wait) can never see
    // that loop return: then the flags are set and false comes back at once, and the caller
    // continues through whenLoopsStopped instead.
    bool stopLoopsAndWait(quintptr callerFrame = quintptr(__builtin_frame_address(0)));
    // Sets the stop flag of every active loop and runs `then` from the event loop once all have
    // returned (at once, from the event loop, when none is active). Nothing runs when `context`
    // is gone by then. This is how a scan asked for inside a loop stops it and runs after it.
    void whenLoopsStopped(QObject *context, std::function<void()> then);

    // --- Transfers, commands and scans hold the bus for their duration (BusHold does it for a
    // scope). Holds nest; while any is held no loop may begin.
    void beginHold(BusUser user);
    void endHold(BusUser user);
    bool isHeld(BusUser user) const;
    bool anyHold() const;

    // --- The heartbeat: one background poll at a time. Its cancel flag is set by cancelHeartbeat
    // (a command that needs the bus) and cleared when the next poll begins.
    bool beginHeartbeat();
    void endHeartbeat();
    bool heartbeatInFlight() const;
    void cancelHeartbeat();
    const bool *heartbeatCancelFlag() const;

    // --- Keypad hand-over: 1 the polling loops may read, 2 the keypad owns the bus this pass.
    int busState() const;
    void setBusState(int state);
    // Once per loop pass. Without an active keypad a set trigger hands the bus over for this pass
    // only (bus state 2, trigger cleared); otherwise the loops keep it (1). An active keypad keeps
    // the bus.
    void synchronizeWithKeypad(bool &panelTrigger);

    // Back to the start: no loop, hold or poll, no pending continuation. Tests call this through
    // the program's init routine.
    void reset();

signals:
    void loopStarted(kln2::BusUser loop);
    void loopEnded(kln2::BusUser loop);
    // The last loop has returned (after loopEnded of that loop).
    void allLoopsEnded();
    void heartbeatEnded();

private:
    struct Slot {
        bool active = false;
        bool stop = false;
        // Where the loop's Start handler is on the stack, to tell a caller nested inside its run
        // (stacks grow downwards on every machine this program is built for).
        quintptr frame = 0;
    };
    struct Continuation {
        QPointer<QObject> context;
        std::function<void()> then;
    };

    static int indexOf(BusUser user);
    bool callerIsInsideActiveLoop(quintptr callerFrame) const;
    void runContinuationsIfFree();

    std::array<Slot, 8> m_loops{};
    std::array<int, 8> m_holds{};
    bool m_heartbeat = false;
    bool m_heartbeatCancel = false;
    QList<Continuation> m_continuations;
};

// The program's one bus owner.
BusOwner &busOwner();

// Ends a loop on every way out of its run; does nothing when beginLoop refused.
class LoopHold {
public:
    explicit LoopHold(BusUser loop) : m_loop(loop), m_began(busOwner().beginLoop(loop)) {}
    ~LoopHold() {
        if (m_began)
            busOwner().endLoop(m_loop);
    }
    LoopHold(const LoopHold &) = delete;
    LoopHold &operator=(const LoopHold &) = delete;
    bool began() const { return m_began; }

private:
    BusUser m_loop;
    bool m_began;
};

// Holds the bus for a transfer, command or scan for a scope.
class BusHold {
public:
    explicit BusHold(BusUser user) : m_user(user) { busOwner().beginHold(user); }
    ~BusHold() { busOwner().endHold(m_user); }
    BusHold(const BusHold &) = delete;
    BusHold &operator=(const BusHold &) = delete;

private:
    BusUser m_user;
};

}  // namespace kln2
