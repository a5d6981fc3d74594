// The trend recorder window against the simulated starter: the keypad item while the loop
// runs, and the long-term start and stop edits deciding what the loop captures.

#include "../comm/driveservices_peers.h"

#include "drivemodel/modelclock.h"
#include "trend/trendacquisition.h"
#include "trend/trendtime.h"
#include "trend/ttrender.h"
#include "widgets/zanuihelper.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace kln2::test {
namespace {

constexpr int kPhaseA = 2;  // signal slot of the 4.01 table

class TrenderRun : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        InitTrendState();
        State().TempFolder = env.file(QStringLiteral("private"));
        QDir().mkpath(State().TempFolder);
        responseMs = 250;
        connect({1});
        State().DeviceAddress = 1;
    }

    // Starts the window's loop; `during` runs every 10 ms inside it and returns true to stop it.
    void run(TTrender &w, const std::function<bool()> &during, int limitMs = 20000) {
        runPumpingLoop([&w] { w.StartBClick(); }, [&](qint64) { if (during()) w.StopBClick(); },
                       [&w] { w.StopBClick(); }, limitMs, "the recorder");
    }

    int statusReadsFrom(int from) const {
        int n = 0;
        const auto all = sim->requests();
        for (int i = from; i < all.size(); ++i)
            n += all[i][QStringLiteral("address")].toInt() >= 2000 ? 1 : 0;
        return n;
    }
};

// The keypad item is usable while the loop runs and rests before and after; using it leaves
// the link to the loop, which goes on reading.
TEST_F(TrenderRun, TheKeypadItemFollowsTheLoop) {
    TTrender w;
    w.show();
    ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, kPhaseA));
    EXPECT_FALSE(w.DigitalOperator1->isEnabled());
    // The hand pointer of the show lasts until the loop reads.
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    bool enabledWhileRunning = false;
    int readsAfterKeypad = -1;
    int from = 0;
    run(w, [&] {
        if (readsAfterKeypad < 0 && statusReadsFrom(0) >= 2) {
            enabledWhileRunning = w.DigitalOperator1->isEnabled();
            w.DigitalOperator1->trigger();
            from = int(sim->requests().size());
            readsAfterKeypad = 0;
        } else if (readsAfterKeypad >= 0) {
            readsAfterKeypad = statusReadsFrom(from);
            return readsAfterKeypad >= 3;
        }
        return false;
    });
    EXPECT_TRUE(enabledWhileRunning);
    EXPECT_GE(readsAfterKeypad, 3);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(State().TrendRunning);
    EXPECT_FALSE(w.DigitalOperator1->isEnabled());
    EXPECT_EQ(State().BusState, 1);
    w.close();
}

// What the long-term options and dates let the loop capture, the clock fixed at 10:00.
TEST_F(TrenderRun, TheLongTermDatesGateTheCapture) {
    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard guard{&clock};
    const QDateTime past(QDate(2024, 3, 14), QTime(9, 0));
    const QDateTime future(QDate(2024, 3, 14), QTime(11, 0));
    struct Case {
        const char *what;
        bool longTerm;
        int option;  // 0 Disabled, 1 Automatic Start, 2 Automatic Start and Stop
        QDateTime start, stop;  // invalid: left empty
        bool captures;
    } cases[] = {
        {"long-term off", false, 2, future, future.addSecs(600), true},
        {"Disabled", true, 0, {}, {}, true},
        {"start in the past", true, 1, past, {}, true},
        {"start to come", true, 1, future, {}, false},
        {"window around now", true, 2, past, future, true},
        {"window to come", true, 2, future, future.addSecs(600), false},
        {"window over", true, 2, past, past.addSecs(60), false},
        {"dates emptied", true, 2, {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InitTrendState();
        TTrender w;
        w.show();
        ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, kPhaseA));
        w.chkLongTerm->setChecked(c.longTerm);
        QRadioButton *options[] = {w.optLongTermStatStop_Disa, w.optLongTermStatStop_Stat,
                                   w.optLongTermStatStop_StatStop};
        options[c.option]->setChecked(true);
        if (c.option > 0) {
            TTrender::ClearDate(w.cdeLongTermStat);
            if (c.start.isValid())
                w.cdeLongTermStat->setDateTime(c.start);
            if (c.stop.isValid())
                w.cdeLongTermStop->setDateTime(c.stop);
        }
        const int from = int(sim->requests().size());
        QElapsedTimer waited;
        run(w, [&] {
            if (!waited.isValid())
                waited.start();
            // Captured sweeps read; outside the window nothing is read at all.
            return SampleRing().SampleCount >= 3 || waited.elapsed() > 400;
        });
        EXPECT_EQ(SampleRing().SampleCount > 0, c.captures) << SampleRing().SampleCount;
        if (!c.captures) {
            EXPECT_EQ(statusReadsFrom(from), 0);
        }
        w.chkLongTerm->setChecked(false);
        w.close();
    }
}

}  // namespace
}  // namespace kln2::test
