// The bus owner with a polling loop built like the program's windows build theirs: the loop runs
// inside its Start handler and waits for each (delayed) answer by processing events, so Stop,
// Start and Scan clicked meanwhile run nested inside it.

#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/eventwait.h"
#include "drivemodel/programstate.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace kln2::test {
namespace {

// A polling window's loop: one "request" per pass whose answer comes `replyMs` later.
class FakePollingLoop {
public:
    explicit FakePollingLoop(BusUser user, int replyMs = 40) : m_user(user), m_replyMs(replyMs) {}

    // Called in the middle of a pass, while the loop waits for its answer (once).
    std::function<void()> duringWait;

    void start() {
        LoopHold hold(m_user);
        if (!hold.began()) {
            ++refusedStarts;
            return;
        }
        ++runs;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        running = true;
        while (!busOwner().stopRequested(m_user)) {
            // The moment inside the wait is set first: its timer is due before the answer's
            // whenever the two are made, so it comes first however late both fire.
            if (duringWait) {
                auto once = std::move(duringWait);
                duringWait = nullptr;
                QTimer::singleShot(m_replyMs / 2, Qt::PreciseTimer, once);
            }
            bool answered = false;
            QTimer::singleShot(m_replyMs, Qt::PreciseTimer, [&answered] { answered = true; });
            // The cancel flag of the read is the loop's stop flag; a stopped loop still waits for
            // the answer under way, as a request that has left cannot be called back.
            waitProcessingEvents([&answered] { return answered; }, 5000);
            ++passes;
        }
        running = false;
        --depth;
        ++returns;
    }

    void stop() { busOwner().requestStop(m_user); }

    int runs = 0;
    int returns = 0;
    int refusedStarts = 0;
    int passes = 0;
    int depth = 0;
    int maxDepth = 0;
    bool running = false;

private:
    BusUser m_user;
    int m_replyMs;
};

class BusOwnerTest : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        initCommState();
    }
    void TearDown() override { initCommState(); }

    // Runs `start` from the event loop and processes events until `done` or the time-out.
    static bool runFromEventLoop(const std::function<void()> &start, const std::function<bool()> &done,
                                 quint32 timeoutMs = 10000) {
        QTimer::singleShot(0, start);
        return waitProcessingEvents(done, timeoutMs);
    }
};

TEST_F(BusOwnerTest, StopThenStartDuringADelayedReplyLeavesOneLoop) {
    FakePollingLoop loop(BusUser::Monitor);
    bool secondStartReturned = false;
    loop.duringWait = [&] {
        loop.stop();
        loop.start();  // the user's second click, inside the unwinding loop
        secondStartReturned = true;
    };
    ASSERT_TRUE(runFromEventLoop([&] { loop.start(); }, [&] { return loop.returns == 1; }));
    EXPECT_TRUE(secondStartReturned);
    EXPECT_EQ(loop.runs, 1);
    EXPECT_EQ(loop.refusedStarts, 1);
    EXPECT_EQ(loop.maxDepth, 1);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));

    // Once the loop has really returned, Start goes ahead again.
    loop.duringWait = [&] { loop.stop(); };
    ASSERT_TRUE(runFromEventLoop([&] { loop.start(); }, [&] { return loop.returns == 2; }));
    EXPECT_EQ(loop.runs, 2);
    EXPECT_EQ(loop.maxDepth, 1);
}

TEST_F(BusOwnerTest, ScanAskedInsideALoopStopsItAndRunsAfterItReturned) {
    FakePollingLoop loop(BusUser::Status);
    QObject scanWindow;
    bool scanRan = false;
    bool loopHadReturned = false;
    bool ranOutsideTheLoop = false;
    bool nestedWaitReturned = true;
    loop.duringWait = [&] {
        // Nested inside the loop's own wait, nobody can wait for the loop to return.
        nestedWaitReturned = busOwner().stopLoopsAndWait();
        busOwner().whenLoopsStopped(&scanWindow, [&] {
            scanRan = true;
            loopHadReturned = loop.returns == 1;
            ranOutsideTheLoop = loop.depth == 0 && !busOwner().anyLoopActive();
        });
        EXPECT_FALSE(scanRan);
    };
    ASSERT_TRUE(runFromEventLoop([&] { loop.start(); }, [&] { return scanRan; }));
    EXPECT_FALSE(nestedWaitReturned);
    EXPECT_TRUE(busOwner().stopRequested(BusUser::Status));
    EXPECT_TRUE(loopHadReturned);
    EXPECT_TRUE(ranOutsideTheLoop);
    EXPECT_EQ(loop.runs, 1);
}

TEST_F(BusOwnerTest, ContinuationRunsAtOnceWithoutALoopAndNotAfterItsWindowIsGone) {
    bool ran = false;
    busOwner().whenLoopsStopped(nullptr, [] {});
    {
        auto window = std::make_unique<QObject>();
        busOwner().whenLoopsStopped(window.get(), [&] { ran = true; });
        EXPECT_FALSE(ran);  // from the event loop, never inside the caller
        ASSERT_TRUE(waitProcessingEvents([&] { return ran; }, 2000));
    }
    bool ranForGoneWindow = false;
    FakePollingLoop loop(BusUser::Trend);
    loop.duringWait = [&] {
        auto window = std::make_unique<QObject>();
        busOwner().whenLoopsStopped(window.get(), [&] { ranForGoneWindow = true; });
    };
    ASSERT_TRUE(runFromEventLoop([&] { loop.start(); }, [&] { return loop.returns == 1; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranForGoneWindow);
}

TEST_F(BusOwnerTest, StopLoopsAndWaitReturnsOnlyAfterTheLoopReturned) {
    // A loop that is not below the caller on the stack (driven by a timer): the wait really waits.
    int pending = 0;
    bool returned = false;
    QTimer pass;
    pass.setInterval(10);
    ASSERT_TRUE(busOwner().beginLoop(BusUser::TestTool));
    QObject::connect(&pass, &QTimer::timeout, [&] {
        if (!busOwner().stopRequested(BusUser::TestTool))
            return;
        // The answer under way still comes in before the loop can return.
        if (++pending < 5)
            return;
        pass.stop();
        returned = true;
        busOwner().endLoop(BusUser::TestTool);
    });
    pass.start();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(busOwner().stopLoopsAndWait());
    EXPECT_TRUE(returned);
    EXPECT_FALSE(busOwner().anyLoopActive());
    EXPECT_GE(clock.elapsed(), 40);
    // Without a loop there is nothing to wait for.
    EXPECT_TRUE(busOwner().stopLoopsAndWait());
}

TEST_F(BusOwnerTest, WhoMayBeginALoop) {
    struct Case {
        const char *name;
        std::function<void()> before;
        std::function<void()> after;
        bool monitorMayBegin;
    };
    const Case cases[] = {
        {"bus free", [] {}, [] {}, true},
        {"its previous run has not returned", [] { busOwner().beginLoop(BusUser::Monitor); },
         [] { busOwner().endLoop(BusUser::Monitor); }, false},
        {"another loop runs", [] { busOwner().beginLoop(BusUser::Trend); }, [] { busOwner().endLoop(BusUser::Trend); },
         false},
        {"a transfer holds the bus", [] { busOwner().beginHold(BusUser::Transfer); },
         [] { busOwner().endHold(BusUser::Transfer); }, false},
        {"a scan holds the bus", [] { busOwner().beginHold(BusUser::Scan); }, [] { busOwner().endHold(BusUser::Scan); },
         false},
        {"a command holds the bus", [] { busOwner().beginHold(BusUser::Command); },
         [] { busOwner().endHold(BusUser::Command); }, false},
        {"the hold was released", [] {
             busOwner().beginHold(BusUser::Transfer);
             busOwner().endHold(BusUser::Transfer);
         },
         [] {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        busOwner().requestStop(BusUser::Monitor);
        const bool began = busOwner().beginLoop(BusUser::Monitor);
        EXPECT_EQ(began, c.monitorMayBegin);
        if (began) {
            EXPECT_FALSE(busOwner().stopRequested(BusUser::Monitor)) << "a new run starts with its stop flag clear";
            EXPECT_EQ(busOwner().cancelFlag(BusUser::Monitor), busOwner().cancelFlag(BusUser::Monitor));
            EXPECT_FALSE(*busOwner().cancelFlag(BusUser::Monitor));
            busOwner().endLoop(BusUser::Monitor);
        }
        c.after();
        EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    }
    for (BusUser notALoop : {BusUser::Heartbeat, BusUser::Command, BusUser::Transfer, BusUser::Scan})
        EXPECT_FALSE(busOwner().beginLoop(notALoop));
}

TEST_F(BusOwnerTest, StopFlagIsTheCancelFlagOfTheLoopsReads) {
    ASSERT_TRUE(busOwner().beginLoop(BusUser::Status));
    const bool *cancel = busOwner().cancelFlag(BusUser::Status);
    EXPECT_FALSE(*cancel);
    busOwner().requestStop(BusUser::Status);
    EXPECT_TRUE(*cancel);
    EXPECT_FALSE(*busOwner().cancelFlag(BusUser::Monitor));
    busOwner().endLoop(BusUser::Status);
}

TEST_F(BusOwnerTest, HeartbeatRunsOnlyOnAFreeBusAndItsCancelIsClearedByTheNextPoll) {
    ASSERT_TRUE(busOwner().beginHeartbeat());
    EXPECT_FALSE(busOwner().beginHeartbeat()) << "one poll at a time";
    busOwner().cancelHeartbeat();
    EXPECT_TRUE(*busOwner().heartbeatCancelFlag());
    busOwner().endHeartbeat();
    EXPECT_FALSE(busOwner().heartbeatInFlight());
    busOwner().cancelHeartbeat();  // no poll in flight: nothing to cancel
    ASSERT_TRUE(busOwner().beginHeartbeat());
    EXPECT_FALSE(*busOwner().heartbeatCancelFlag());
    busOwner().endHeartbeat();

    busOwner().beginHold(BusUser::Transfer);
    EXPECT_FALSE(busOwner().beginHeartbeat());
    busOwner().endHold(BusUser::Transfer);
    ASSERT_TRUE(busOwner().beginLoop(BusUser::Trend));
    EXPECT_FALSE(busOwner().beginHeartbeat());
    busOwner().endLoop(BusUser::Trend);
}

TEST_F(BusOwnerTest, InitCommStateForgetsLoopsHoldsAndPolls) {
    ASSERT_TRUE(busOwner().beginLoop(BusUser::Monitor));
    busOwner().beginHold(BusUser::Scan);
    initCommState();
    EXPECT_FALSE(busOwner().anyLoopActive());
    EXPECT_FALSE(busOwner().anyHold());
    EXPECT_FALSE(busOwner().heartbeatInFlight());
    EXPECT_TRUE(busOwner().beginLoop(BusUser::Monitor));
    busOwner().endLoop(BusUser::Monitor);
}

}  // namespace
}  // namespace kln2::test
