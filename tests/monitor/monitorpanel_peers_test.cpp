// The monitor panel's polling loop against the simulated starter: what it reads per sweep, which
// value each meter shows, and every way it starts and ends.

#include "monitorpanel_fixture.h"

#include "comm/driveservices.h"
#include "support/paintedtexts.h"
#include "widgets/lineargauge.h"
#include "widgets/smoothgauge.h"
#include "widgets/stripchart.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTabWidget>

using namespace kln2;
using namespace kln2::test;

namespace {

class MonitorPanelMedia : public MonitorPanelTest, public ::testing::WithParamInterface<StarterSim::Medium> {};

// Meters 1 and 3 on node 5, 2 and 4 on node 7, values pinned per node: each sweep reads each
// starter once with the groups of both its meters, and every meter shows its own starter's value.
TEST_P(MonitorPanelMedia, TwoStartersOneReadEachPerSweepAndEachMeterShowsItsOwn) {
    StarterSim::Setup setup;
    setup.medium = GetParam();
    setup.nodes = {5, 7};
    setup.commands = {StarterSim::setRegister(2000, 111, 5), StarterSim::setRegister(2000, 222, 7),
                      StarterSim::setRegister(2001, 333, 5), StarterSim::setRegister(2001, 444, 7),
                      StarterSim::setRegister(2007, 86, 5), StarterSim::setRegister(2007, 55, 7)};
    connect(setup);
    makeMultiDrop({5, 7});
    programState().deviceAddress = 5;
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA, 5);
    pick(w, 2, kSlotPhaseA, 7);
    pick(w, 3, kSlotPowerFactor, 5);
    pick(w, 4, kSlotPhaseB, 7);
    const int from = int(m_sim->requests().size());
    QStringList shown;
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 6 && shown.isEmpty()) {
            w.drawWaitingReadings();  // what the next repaint shows
            for (int n = 1; n <= 4; ++n)
                shown << w.meter(n).valueLabel->text();
            w.stop();
        }
    });
    const QStringList all = readsFrom(from);
    // Scaling first: CT value, motor current and voltage of each active meter's own starter.
    const QString ct = QString::number(addressOfIndex(deiCtValue));
    ASSERT_GE(all.size(), 12);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(all[3 * n], QStringLiteral("%1:%2:1").arg(n % 2 == 0 ? 5 : 7).arg(ct)) << n;
    // Whatever group 1 holds is read for both meters of a starter at once.
    const QStringList sweep = {"5:2000:17", "7:2000:17"};
    const QStringList status = statusReadsFrom(from);
    ASSERT_GE(status.size(), 6);
    EXPECT_EQ(status.mid(0, 6).join(QLatin1Char(' ')), (sweep + sweep + sweep).join(QLatin1Char(' ')));
    EXPECT_EQ(shown, (QStringList{"111 A", "222 A", "0.86 ", "444 A"}));
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Media, MonitorPanelMedia, ::testing::Values(StarterSim::Medium::Tcp, StarterSim::Medium::Rtu));

TEST_F(MonitorPanelTest, FourMetersOnOneStarterReadGroupOneOncePerSweep) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA);
    pick(w, 2, kSlotPhaseB);
    pick(w, 3, kSlotPowerFactor);
    pick(w, 4, kSlotPhaseA);
    const int from = int(m_sim->requests().size());
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 4)
            w.stop();
    });
    const QStringList all = readsFrom(from);
    // Single drop: one scaling read of the first meter serves all columns... and every meter reads its own.
    const QStringList status = statusReadsFrom(from);
    ASSERT_GE(status.size(), 4);
    EXPECT_EQ(status.mid(0, 4), QStringList(4, QStringLiteral("1:2000:17")));
    EXPECT_EQ(all.size() - status.size(), 12);  // scaling of the four active meters, nothing else
}

TEST_F(MonitorPanelTest, MultiDropWithEmptyNodeSelectorsReadsNothing) {
    connect({5});
    makeMultiDrop({5});
    programState().deviceAddress = 9;  // not found: the node selectors keep no pick
    MonitorPanel w(m_program);
    w.prepareToShow();
    for (int n = 1; n <= 4; ++n) {
        pick(w, n, kSlotPhaseA);
        w.node(n)->setCurrentIndex(-1);
    }
    const int from = int(m_sim->requests().size());
    QElapsedTimer running;
    runLoop(w, [&] {
        if (!running.isValid())
            running.start();
        if (running.elapsed() > 300)
            w.stop();
    });
    EXPECT_EQ(readsFrom(from), QStringList{});
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(w.channel(n).active) << n;
    EXPECT_TRUE(prompts().shownTexts().isEmpty());
}

// Stop and at once Start again while an answer is awaited: the first loop has not returned,
// so the second Start is ignored; once it returned, Start works again.
TEST_F(MonitorPanelTest, StopThenStartDuringASlowAnswerNeverNestsTwoLoops) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA);
    int started = 0;
    // The bus owner outlives the test: the count ends with it.
    QObject counting;
    QObject::connect(&busOwner(), &BusOwner::loopStarted, &counting,
                     [&](BusUser loop) { started += loop == BusUser::Monitor; });
    // The user's Stop and Start come while the third status read is on its way to the starter.
    int statusReads = 0;
    int sentAfterStop = -1;
    const auto watch = watchFrames([&](int, int address) {
        if (sentAfterStop >= 0) {
            ++sentAfterStop;
        } else if (address >= 2000 && ++statusReads == 3) {
            sentAfterStop = 0;
            w.stop();
            w.start();
            EXPECT_FALSE(programState().monitorRunning);
        }
    });
    runLoop(w, {});
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    // The request that was awaited was the loop's last.
    EXPECT_EQ(sentAfterStop, 0);

    runLoop(w, [&] {
        if (programState().monitorRunning)
            w.stop();
    });
    EXPECT_EQ(started, 2);
}

TEST_F(MonitorPanelTest, LinkLostSaysSoAndEndsTheLoop) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA);
    const int from = int(m_sim->requests().size());
    prompts().then(pbOk, QStringLiteral("Communication has been lost."));
    runLoop(w, [&] {
        if (programState().commOnline && statusReadsFrom(from).size() >= 2) {
            m_sim->stop();
            programState().commOnline = false;
        }
    });
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    EXPECT_TRUE(w.signalSelector(1)->isEnabled());
}

TEST_F(MonitorPanelTest, FailedReadWhileOnlineEndsTheLoopWithoutAMessage) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA);
    const int from = int(m_sim->requests().size());
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 2)
            m_sim->setControl({StarterSim::silence()});
    });
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    EXPECT_FALSE(programState().monitorRunning);
}

TEST_F(MonitorPanelTest, ScalingFailureAtStartIsReportedButNotAfterTheUsersStop) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA);
    m_sim->setControl({StarterSim::silence()});
    prompts().then(pbOk, QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry."));
    runLoop(w, {});
    EXPECT_EQ(prompts().shownTexts(),
              QStringList{"Communication failed, monitor function stopped!, Press Start to Retry."});
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));

    prompts().clear();
    m_sim->setControl({StarterSim::delay(400)});
    bool stopped = false;
    runLoop(w, [&] {
        if (!stopped) {
            stopped = true;
            w.stop();  // inside the first, slow scaling read
        }
    });
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    EXPECT_FALSE(programState().monitorRunning);
}

TEST_F(MonitorPanelTest, NoSignalSelectedRunsIdleWithoutReadingOrSpinning) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    const int from = int(m_sim->requests().size());
    QString status;
    std::clock_t cpuStart = 0;
    QElapsedTimer wall;
    runLoop(w, [&] {
        if (!wall.isValid()) {
            wall.start();
            cpuStart = std::clock();
        }
        w.updateStatusLine();
        status = w.activityPanel->text();
        if (wall.elapsed() > 1000)
            w.stop();
    });
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    EXPECT_EQ(status, QStringLiteral(" STATUS: ACTIVE"));
    EXPECT_EQ(readsFrom(from), QStringList{});
    // Waiting for events, not spinning: well under one core over a second.
    EXPECT_LT(cpu, 0.6);
}

TEST_F(MonitorPanelTest, StartOfflineOrOnAnUnscannedNetworkRefuses) {
    MonitorPanel w(m_program);
    w.prepareToShow();
    prompts().then(pbOk, QStringLiteral("You are currently OFFLINE"));
    w.start();
    EXPECT_EQ(prompts().shownTexts(),
              QStringList{"You are currently OFFLINE, in order to use the monitor panel real-time you must first "
                          "establish communication with the unit.\rSelect the \"Go Online\" option from the main "
                          "window to establish communication."});
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));

    connect({1});
    makeLinkMultiDrop();
    prompts().clear();
    prompts().then(pbNo, QStringLiteral("Network has not been scanned!, would you like to scan it now?"));
    prompts().then(pbOk, QStringLiteral("Please scan network first !"));
    w.prepareToShow();
    w.monitorSelection->setCurrentIndex(1);
    w.start();
    EXPECT_EQ(w.monitorSelection->currentIndex(), 0);
    EXPECT_EQ(prompts().shownTexts(), (QStringList{"Network has not been scanned!, would you like to scan it now?",
                                                   "Please scan network first !"}));
    EXPECT_FALSE(programState().monitorRunning);
}

TEST_F(MonitorPanelTest, CloseDuringMonitoringEndsTheLoop) {
    connect({1});
    MonitorPanel w(m_program);
    w.show();
    pick(w, 1, kSlotPhaseA);
    const int from = int(m_sim->requests().size());
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 1 && w.isVisible())
            w.closeButton->click();
    });
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    EXPECT_TRUE(prompts().shownTexts().isEmpty());
}

}  // namespace

namespace {

// A network scan asked for while the loop runs: the loop ends first, the scan runs once it has
// returned, and no status read follows the scan's start.
TEST_F(MonitorPanelTest, AScanDuringMonitoringRunsOnceTheLoopHasReturned) {
    connect({5, 7});
    makeMultiDrop({5, 7});
    programState().deviceAddress = 5;
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA, 5);
    pick(w, 2, kSlotPhaseA, 7);
    int scans = 0;
    bool loopActiveAtScan = true;
    int readsAtScan = -1;
    const int from = int(m_sim->requests().size());
    w.scanNetwork = [&] {
        ++scans;
        loopActiveAtScan = busOwner().isLoopActive(BusUser::Monitor) || programState().monitorRunning;
        readsAtScan = int(statusReadsFrom(from).size());
    };
    bool asked = false;
    runLoop(w, [&] {
        if (!asked && statusReadsFrom(from).size() >= 2) {
            asked = true;
            w.startNetworkScan();
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (scans == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(scans, 1);
    EXPECT_FALSE(loopActiveAtScan);
    EXPECT_EQ(int(statusReadsFrom(from).size()), readsAtScan) << "no status read after the scan began";
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(w.node(n)->isEnabled()) << n;
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
}

}  // namespace

namespace {

// A meter set to "NOT USED" shows no value and no units: not before a run, not after it, and not
// after it showed a signal's value.
TEST_F(MonitorPanelTest, AMeterWithoutASignalShowsNoValueAndNoUnits) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::setRegister(2000, 123)};
    connect(setup);
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA);
    pick(w, 3, kSlotPhaseA);
    EXPECT_EQ(w.meter(2).valueLabel->text(), QString());
    runLoop(w, [&] {
        if (w.meter(1).valueLabel->text() == QStringLiteral("123 A"))
            w.stop();
    });
    ASSERT_EQ(w.meter(1).valueLabel->text(), QStringLiteral("0 A")) << "a stopped meter with a signal shows 0";
    ASSERT_TRUE(selectComboValue(w.signalSelector(3), kSlotNotUsed));
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(w.meter(n).valueLabel->text(), QString());
        EXPECT_EQ(w.meter(n).unitsLabel->text(), QString());
        EXPECT_EQ(w.meter(n).gauge->dialText(), QString());
        EXPECT_FALSE(w.meter(n).gauge->readingShown());
    }
    EXPECT_TRUE(w.meter(1).gauge->readingShown());
    w.resetAllGauges();
    EXPECT_EQ(w.meter(3).valueLabel->text(), QString());
}

}  // namespace

namespace {

// The loop reads far more often than the window is painted. A meter changes only when it is
// painted: what its value display holds between two repaints is what the last one showed. Yet
// every reading reaches it: each is a point of its chart, and the highest moves the maximum
// needle and the linear gauge's pointer. The simulator's values step at every read (0, 1, ...,
// 49, then 0 again), so the highest is seldom the last; after 100 reads it refuses one, which
// ends the loop.
TEST_F(MonitorPanelTest, MetersChangeOnlyWhenPaintedYetKeepEveryReading) {
    StarterSim::Setup setup;
    setup.options = {QStringLiteral("--signal-ripple"), QStringLiteral("50")};
    connect(setup);
    MonitorPanel w(m_program);
    w.show();
    pick(w, 1, kSlotPhaseA);
    const MeterControls &meter = w.meter(1);
    PaintedTexts painted(meter.valueLabel);
    const int pointsBefore = meter.chart->pointCount();
    const int from = int(m_sim->requests().size());
    int samples = 0;
    QStringList unpainted;
    bool refusing = false;
    runLoop(w, [&] {
        if (!painted.texts.isEmpty()) {
            ++samples;
            if (meter.valueLabel->text() != painted.texts.last())
                unpainted << meter.valueLabel->text() + QStringLiteral(" after ") + painted.texts.last();
        }
        if (!refusing && statusReadsFrom(from).size() >= 100) {
            refusing = true;
            m_sim->setControl({StarterSim::exception(4, 2000)});
        }
    });
    EXPECT_FALSE(programState().monitorRunning) << "the refused read ended the loop";
    int readings = 0;
    const auto all = m_sim->requests();
    for (int i = from; i < all.size(); ++i)
        readings += all[i][QStringLiteral("address")].toInt() >= 2000 &&
                    all[i][QStringLiteral("reply")].toString() == QLatin1String("ok");
    ASSERT_GE(readings, 100);
    ASSERT_GT(samples, 0);
    EXPECT_GE(painted.texts.size(), 2);
    EXPECT_TRUE(unpainted.isEmpty()) << unpainted.size() << " of " << samples << " looks: "
                                     << unpainted.mid(0, 5).join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(meter.chart->pointCount() - pointsBefore, readings);
    const double highest = 49;
    EXPECT_EQ(meter.gauge->maxHoldValue(), highest);
    EXPECT_EQ(meter.linearGauge->maximumPointer(), highest);
    EXPECT_EQ(meter.linearGauge->minimumPointer(), 0.0);
}

}  // namespace
