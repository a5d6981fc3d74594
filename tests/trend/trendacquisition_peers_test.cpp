// The trend recorder's acquisition loop against the simulated starter: what a sweep reads,
// the trigger, the long-term window, the sample rate, and every way a start fails or a run ends.

#include "owntrend.h"
#include "../comm/driveservices_peers.h"

#include "comm/busowner.h"
#include "comm/driveservices.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/prmvalues.h"
#include "trend/trendacquisition.h"
#include "trend/trendtime.h"

#include <QElapsedTimer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace kln2::test {
namespace {

// Signal slots of the 4.01 table.
constexpr int kNotUsed = 1;
constexpr int kPhaseA = 2;
constexpr int kPhaseB = 3;
constexpr int kPhaseC = 4;
constexpr int kPowerFactor = 9;
constexpr qint64 kOne = 10000;

// What the loop draws: one entry per point opened, the values plotted into it at the index the
// loop's state names.
class ChartRecorder final : public TrendPlotSink {
public:
    explicit ChartRecorder(const TrendState &t) : state(t) {}
    void Osc1_ClearData() override {
        ++clears;
        points.clear();
    }
    void Osc1_BeginUpdate() override { ++depth; }
    void Osc1_EndUpdate() override { depth = depth > 0 ? depth - 1 : 0; }
    int AddIndex(double) override {
        points.push_back({});
        return int(points.size()) - 1;
    }
    void SetTimeRange(double, double) override {}
    void Plot_Array(int, FixedPoint, FixedPoint, FixedPoint value, int sigSel) override {
        const int index = state.TrendChartIndex;
        if (index >= 0 && index < int(points.size()))
            points[size_t(index)][size_t(sigSel - 1)] = value;
    }
    void CheckLoadedValue(FixedPoint) override {}

    const TrendState &state;
    int clears = 0;
    int depth = 0;
    std::vector<std::array<std::optional<FixedPoint>, 6>> points;
};

class Host final : public TrendLoopHost {
public:
    void SweepDone() override {
        ++sweeps;
        if (onSweep)
            onSweep();
    }
    void LockControls() override { locked = true; }
    void UnlockControls() override { locked = false; }
    void RunEnded() override { ++ended; }
    void ResetTriggerSelector() override { ++triggerResets; }

    int sweeps = 0;
    int ended = 0;
    int triggerResets = 0;
    bool locked = false;
    std::function<void()> onSweep;
};

class TrendLoop : public SimulatorTest, public OwnTrend {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        resetTrend();
        responseMs = 250;
    }

    void makeMultiDrop(const QList<int> &nodes) {
        makeLinkMultiDrop();
        for (int node : nodes)
            State().NetworkNodes[size_t(node)].NODE_ID = true;
        State().NetworkScanned = true;
        setup.MultiDrop = true;
    }
    void channel(int n, int slot, int node = 1) {
        setup.Slots[size_t(n - 1)] = slot;
        setup.Nodes[size_t(n - 1)] = quint16(node);
    }

    // Runs the loop; `during` is called every 10 ms from inside it and may stop it. The loop is
    // stopped after `limitMs` whatever happens.
    TrendAcquisition::Outcome run(const std::function<void()> &during, int limitMs = 20000) {
        auto outcome = TrendAcquisition::Outcome::Ignored;
        runPumpingLoop([&] { outcome = loop.Run(setup); }, [&during](qint64) { if (during) during(); },
                       [this] { loop.RequestStop(); }, limitMs);
        return outcome;
    }

    // The status reads (registers from 2000 on) from `from` on, as "node:address:count".
    QStringList statusReadsFrom(int from) const {
        QStringList out;
        const auto all = sim->requests();
        for (int i = from; i < all.size(); ++i)
            if (all[i][QStringLiteral("address")].toInt() >= 2000)
                out << QStringLiteral("%1:%2:%3")
                           .arg(all[i][QStringLiteral("node")].toInt())
                           .arg(all[i][QStringLiteral("address")].toInt())
                           .arg(all[i][QStringLiteral("count")].toInt());
        return out;
    }

    std::vector<TTrendSample> ring() {
        std::vector<TTrendSample> out;
        sampleRing().ForEachOldestFirst([&](const TTrendSample &s) { out.push_back(s); });
        return out;
    }

    void expectStoppedCleanly() {
        EXPECT_FALSE(State().TrendRunning);
        EXPECT_FALSE(busOwner().isLoopActive(BusUser::Trend));
        EXPECT_FALSE(trend().TriggerArmed);
        EXPECT_FALSE(host.locked);
        EXPECT_EQ(chart.depth, 0);
    }

    TrendAcquisitionSetup setup;
    ChartRecorder chart{trend()};
    Host host;
    TrendAcquisition loop{trend(), sampleRing(), &chart, &host};
};

// Channels 1, 3, 5 on node 5 and 2, 4, 6 on node 7: each sweep reads each starter once, each
// channel takes its own starter's value, and each channel's limits come from its own starter.
TEST_F(TrendLoop, SixChannelsOnTwoStartersReadEachStarterOncePerSweep) {
    StarterSim::Setup sim2;
    sim2.nodes = {5, 7};
    const int fla = addressOfIndex(deiMotorFla);
    sim2.commands = {StarterSim::setRegister(2000, 111, 5), StarterSim::setRegister(2000, 222, 7),
                     StarterSim::setRegister(2001, 333, 5), StarterSim::setRegister(2001, 444, 7),
                     StarterSim::setRegister(2002, 11, 5),  StarterSim::setRegister(2002, 22, 7),
                     StarterSim::setRegister(fla, 300, 5),  StarterSim::setRegister(fla, 900, 7)};
    connect(sim2);
    makeMultiDrop({5, 7});
    channel(1, kPhaseA, 5);
    channel(2, kPhaseA, 7);
    channel(3, kPhaseB, 5);
    channel(4, kPhaseB, 7);
    channel(5, kPhaseC, 5);
    channel(6, kPhaseC, 7);
    const int from = int(sim->requests().size());
    host.onSweep = [&] {
        if (host.sweeps == 4)
            loop.RequestStop();
    };
    EXPECT_EQ(run({}), TrendAcquisition::Outcome::Ran);

    const QStringList sweep = {"5:2000:17", "7:2000:17"};
    EXPECT_EQ(statusReadsFrom(from), sweep + sweep + sweep + sweep);
    const auto samples = ring();
    ASSERT_EQ(samples.size(), 24u);
    const std::array<qint64, 6> expected = {111, 222, 333, 444, 11, 22};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(samples.back().Values[k], expected[k] * kOne) << "channel " << k + 1;
    // The first sample of a sweep holds channel 1's new value and the others' old ones.
    EXPECT_EQ(samples[0].Values[0], 111 * kOne);
    EXPECT_EQ(samples[0].Values[1], 0);
    ASSERT_EQ(chart.points.size(), 4u);
    EXPECT_EQ(chart.points[3][1].value_or(-1), 222 * kOne);

    // Limits: what a plain scaling read of each starter gives for the signal.
    std::array<FixedPoint, 2> own{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ReadChannelScaling(link, i == 0 ? 5 : 7, 1, true, nullptr));
        State().ScalingCache.Selector = 1;
        SelectScalingColumn();
        own[size_t(i)] = SignalMaximum(kPhaseA);
    }
    EXPECT_NE(own[0], own[1]);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(trend().TrendChannelMaximum[k], own[k % 2]) << "channel " << k + 1;
    expectStoppedCleanly();
    EXPECT_EQ(host.ended, 1);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
}

// Two channels of one starter and a "NOT USED" channel 1: the first selected channel leads.
TEST_F(TrendLoop, UnusedChannelsReadNothingAndRecordZero) {
    connect({1});
    sim->setControl({StarterSim::setRegister(2001, 77)});
    channel(1, kNotUsed);
    channel(3, kPhaseB);
    channel(5, kPowerFactor);
    const int from = int(sim->requests().size());
    host.onSweep = [&] {
        if (host.sweeps == 3)
            loop.RequestStop();
    };
    run({});
    EXPECT_EQ(statusReadsFrom(from), QStringList(3, QStringLiteral("1:2000:17")));
    const auto samples = ring();
    ASSERT_EQ(samples.size(), 18u);
    EXPECT_EQ(samples.back().Values[0], 0);
    EXPECT_EQ(samples.back().Values[2], 77 * kOne);
    EXPECT_FALSE(loop.Channel(1).Active);
    EXPECT_EQ(int(loop.Channel(5).Group), 3);
}

// The trigger on channel 1 (phase A current), level 50.00: nothing is captured while the
// condition is false; the value that meets the level exactly fires; single shot runs free after.
TEST_F(TrendLoop, TriggerFiresAtTheLevelAndGatesCapture) {
    struct Case {
        const char *name;
        quint8 edge;
        bool singleShot;
        int quiet;  // value that does not fire
        int fire;   // value that fires (the level itself)
    } cases[] = {
        {"rise, single shot", 0, true, 30, 50},
        {"fall, single shot", 1, true, 70, 50},
        {"rise, gated", 0, false, 49, 50},
        {"fall, gated", 1, false, 51, 50},
    };
    connect({1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetTrend();
        chart.points.clear();
        prompts().clear();
        sim->setControl({StarterSim::setRegister(2000, c.quiet)});
        setup = {};
        channel(1, kPhaseA);
        channel(2, kPhaseB);
        setup.TriggerChannel = 1;
        setup.TriggerEdge = c.edge;
        setup.TriggerLevel = 50 * kOne;
        setup.SingleShot = c.singleShot;
        host.sweeps = 0;
        host.onSweep = {};
        int phase = 0;
        int capturedAtFire = -1;
        int readsAtQuiet = 0;
        const int from = int(sim->requests().size());
        run([&] {
            const int reads = int(statusReadsFrom(from).size());
            if (phase == 0 && reads >= 8) {
                // Armed and quiet: not one sample, no point beyond the one opened at start.
                EXPECT_EQ(sampleRing().SampleCount, 0);
                EXPECT_EQ(chart.points.size(), 1u);
                EXPECT_TRUE(trend().TriggerArmed);
                EXPECT_FALSE(trend().TriggerFired);
                sim->setControl({StarterSim::setRegister(2000, c.fire)});
                phase = 1;
            } else if (phase == 1 && sampleRing().SampleCount >= 12) {
                EXPECT_TRUE(trend().TriggerFired);
                EXPECT_EQ(trend().TriggerArmed, !c.singleShot);
                capturedAtFire = sampleRing().SampleCount;
                readsAtQuiet = reads;
                sim->setControl({StarterSim::setRegister(2000, c.quiet)});
                phase = 2;
            } else if (phase == 2 && reads >= readsAtQuiet + 6) {
                loop.RequestStop();
                phase = 3;
            }
        });
        ASSERT_EQ(phase, 3);
        const auto samples = ring();
        // Every captured sample shows a value at or past the level, except those taken freely
        // after a single shot.
        int quietSamples = 0;
        for (const TTrendSample &s : samples)
            quietSamples += s.Values[0] == c.quiet * kOne;
        if (c.singleShot) {
            EXPECT_GT(int(samples.size()), capturedAtFire);
            EXPECT_GT(quietSamples, 0);
        } else {
            EXPECT_EQ(quietSamples, 0);
        }
        EXPECT_EQ(samples.front().Values[0], c.fire * kOne);
        expectStoppedCleanly();
        EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    }
}

// An armed trigger reads every selected channel's starter once per sweep, and only once.
TEST_F(TrendLoop, AnArmedTriggerReadsEachStarterOncePerSweep) {
    connect({1});
    sim->setControl({StarterSim::setRegister(2000, 10)});
    channel(1, kPhaseA);
    channel(4, kPhaseB);
    setup.TriggerChannel = 4;
    setup.TriggerLevel = 99 * kOne;
    const int from = int(sim->requests().size());
    host.onSweep = [&] {
        if (host.sweeps == 5)
            loop.RequestStop();
    };
    run({});
    EXPECT_EQ(statusReadsFrom(from), QStringList(5, QStringLiteral("1:2000:17")));
    EXPECT_EQ(sampleRing().SampleCount, 0);
}

// Sample rate N with recording on: one record per N sweeps; the ring gets every pass.
TEST_F(TrendLoop, SampleRateStoresOneSweepInN) {
    connect({1});
    channel(1, kPhaseA);
    channel(6, kPhaseB);
    const struct {
        quint16 rate;
        int sweeps;
        int records;
    } cases[] = {{1, 4, 4}, {3, 10, 3}, {5, 5, 1}, {0, 3, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate);
        resetTrend();
        trend().TrendSampleRate = c.rate;
        trend().TrendRecording = true;
        trend().SignalSlots = setup.Slots;
        const QString path = env.file(QStringLiteral("rate%1.KLN2O").arg(c.rate));
        ASSERT_TRUE(WriteTrendFileHeader(trend(), path));
        host.sweeps = 0;
        host.onSweep = [&] {
            if (host.sweeps == c.sweeps)
                loop.RequestStop();
        };
        run({});
        EXPECT_EQ(trend().TrendFileRecordCount, c.records);
        EXPECT_EQ(sampleRing().SampleCount, 6 * c.sweeps);
        // Stopping ends the recording and closes the file; it reads back with its records.
        EXPECT_FALSE(trend().TrendRecording);
        EXPECT_FALSE(trend().TrendFileOpen);
        int records = 0;
        ASSERT_TRUE(ScanTrendFile(trend(), path, 0, records));
        EXPECT_EQ(records, c.records);
    }
}

// A long-term window under a fixed clock: nothing is captured before its start or from its
// stop on; the first sweep inside opens one point.
TEST_F(TrendLoop, LongTermWindowCapturesOnlyInsideIt) {
    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard guard{&clock};
    connect({1});
    channel(2, kPhaseA);
    const double start = DateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(10, 5)));
    const double stop = DateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(10, 10)));
    setup.LongTerm = true;
    setup.LongTermWindow = TrendAcquisitionSetup::Window::StartStop;
    setup.LongTermStart = start;
    setup.LongTermStop = stop;
    int phase = 0;
    int inside = 0;
    const int from = int(sim->requests().size());
    QElapsedTimer waited;
    run([&] {
        if (phase == 0) {
            if (!waited.isValid())
                waited.start();
            if (waited.elapsed() > 200) {
                EXPECT_EQ(sampleRing().SampleCount, 0);
                EXPECT_TRUE(statusReadsFrom(from).isEmpty());
                clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(10, 5)));
                phase = 1;
            }
        } else if (phase == 1 && sampleRing().SampleCount >= 18) {
            clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(10, 10)));
            phase = 2;
            waited.restart();
        } else if (phase == 2 && waited.elapsed() > 50) {
            inside = sampleRing().SampleCount;
            phase = 3;
            waited.restart();
        } else if (phase == 3 && waited.elapsed() > 200) {
            EXPECT_EQ(sampleRing().SampleCount, inside);
            loop.RequestStop();
            phase = 4;
        }
    });
    ASSERT_EQ(phase, 4);
    // One point per sweep that began inside; the window may close in the middle of the last.
    EXPECT_EQ(int(chart.points.size()), (inside + 5) / 6);
    for (size_t p = 0; p + 1 < chart.points.size(); ++p)
        EXPECT_TRUE(chart.points[p][1].has_value()) << p;
}

// Stop equal to start is no window at all: acquisition is not delayed.
TEST_F(TrendLoop, AnEmptyStartStopWindowDoesNotDelay) {
    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard guard{&clock};
    connect({1});
    channel(1, kPhaseA);
    setup.LongTerm = true;
    setup.LongTermWindow = TrendAcquisitionSetup::Window::StartStop;
    setup.LongTermStart = setup.LongTermStop = DateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(11, 0)));
    host.onSweep = [&] { loop.RequestStop(); };
    run({});
    EXPECT_EQ(sampleRing().SampleCount, 6);
}

// The link lost while running or while an armed trigger waits: the message, and the loop ends
// with the recording closed.
TEST_F(TrendLoop, LinkLostEndsTheLoopWithTheMessage) {
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "running");
        resetTrend();
        prompts().clear();
        connect({1});
        sim->setControl({StarterSim::setRegister(2000, 5)});
        setup = {};
        channel(1, kPhaseA);
        if (armed) {
            setup.TriggerChannel = 1;
            setup.TriggerLevel = 90 * kOne;
        }
        trend().TrendRecording = true;
        ASSERT_TRUE(WriteTrendFileHeader(trend(), env.file(QStringLiteral("lost.KLN2O"))));
        const int from = int(sim->requests().size());
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        run([&] {
            if (State().CommOnline && statusReadsFrom(from).size() >= 2) {
                sim->stop();
                State().CommOnline = false;
            }
        });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
        expectStoppedCleanly();
        EXPECT_FALSE(trend().TrendRecording);
        EXPECT_FALSE(trend().TrendFileOpen);
    }
}

// A starter that answers every read wrongly while the link stays up: the loop goes on, says that
// its reads fail, and records, buffers and draws nothing from those passes; the values last read
// are never written again as if they had been measured.
TEST_F(TrendLoop, ReadsAnsweredWronglyAddNoRecordSampleOrPoint) {
    const struct {
        const char *name;
        StarterSim::Medium medium;
        QString fault;
    } cases[] = {
        {"flood over TCP", StarterSim::Medium::Tcp, StarterSim::flood(3000)},
        {"flood over RTU", StarterSim::Medium::Rtu, StarterSim::flood(600)},
        {"exception 9", StarterSim::Medium::Tcp, StarterSim::exception(9, 2000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        resetTrend();
        connect({1}, c.medium);
        setup = {};
        channel(1, kPhaseA);
        channel(6, kPhaseB);
        trend().TrendRecording = true;
        trend().SignalSlots = setup.Slots;
        ASSERT_TRUE(WriteTrendFileHeader(trend(), env.file(QStringLiteral("wrong.KLN2O"))));
        constexpr int kGoodSweeps = 3;
        constexpr int kBadSweeps = 8;
        int records = -1;
        int samples = -1;
        size_t points = 0;
        bool failingSeen = false;
        bool activeWhileFailing = false;
        host.sweeps = 0;
        host.onSweep = [&] {
            if (host.sweeps == kGoodSweeps) {
                EXPECT_FALSE(trend().TrendReadsFailing);
                records = trend().TrendFileRecordCount;
                samples = sampleRing().SampleCount;
                points = chart.points.size();
                sim->setControl({c.fault});
            } else if (host.sweeps > kGoodSweeps) {
                failingSeen = failingSeen || trend().TrendReadsFailing;
                activeWhileFailing = activeWhileFailing || !trend().TrendReadsFailing;
                if (host.sweeps == kGoodSweeps + kBadSweeps)
                    loop.RequestStop();
            }
        };
        run({});
        EXPECT_EQ(host.sweeps, kGoodSweeps + kBadSweeps) << "the loop goes on while the link stays up";
        EXPECT_TRUE(State().CommOnline);
        EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join('|').toStdString();
        ASSERT_EQ(records, kGoodSweeps);
        EXPECT_EQ(trend().TrendFileRecordCount, records) << "no record from a failed sweep";
        EXPECT_EQ(sampleRing().SampleCount, samples) << "no sample from a failed pass";
        EXPECT_TRUE(failingSeen);
        EXPECT_FALSE(activeWhileFailing) << "the status says the reads fail for as long as they do";
        for (size_t i = points; i < chart.points.size(); ++i)
            for (const auto &value : chart.points[i])
                EXPECT_FALSE(value.has_value()) << "point " << i << " of " << chart.points.size() << " value " << value.value_or(-1) << " channel " << (&value - chart.points[i].data()) + 1;
        EXPECT_FALSE(trend().TrendReadsFailing) << "a stopped loop has nothing failing";
        expectStoppedCleanly();
        host.onSweep = nullptr;
        link.Close_Communications();
        sim.reset();
    }
}

TEST_F(TrendLoop, StartChecksStopTheStartWithTheirMessage) {
    connect({1});
    const QString offline = QStringLiteral(
        "You are currently OFFLINE, in order to use the trend recorder real-time you must first establish "
        "communication with the unit.\nSelect the \"Go Online\" option from the main window to establish "
        "communication.");
    struct Case {
        const char *name;
        std::function<void()> arrange;
        TrendAcquisition::Outcome outcome;
        QString text;
    } cases[] = {
        {"offline", [] { State().CommOnline = false; }, TrendAcquisition::Outcome::Offline, offline},
        {"multi-drop not scanned",
         [this] {
             setup.MultiDrop = true;
             State().NetworkScanned = false;
         },
         TrendAcquisition::Outcome::NotScanned, "Please scan network first!"},
        {"opened offline", [this] { trend().TrendOffline = true; }, TrendAcquisition::Outcome::PlaybackOnly,
         "Option not active, playback mode only!"},
        {"nothing selected",
         [this] {
             channel(1, kNotUsed);
             channel(2, -1);
         },
         TrendAcquisition::Outcome::NoSignals,
         "No trend signals selected, please use dropdown boxes below to select signals."},
        {"already running", [] { State().TrendRunning = true; }, TrendAcquisition::Outcome::Ignored, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetTrend();
        State().CommOnline = true;
        State().TrendRunning = false;
        setup = {};
        channel(1, kPhaseA);
        c.arrange();
        prompts().clear();
        if (!c.text.isEmpty())
            prompts().then(pbOk, c.text);
        const int from = int(sim->requests().size());
        EXPECT_EQ(loop.Run(setup), c.outcome);
        EXPECT_EQ(prompts().shownTexts(), c.text.isEmpty() ? QStringList{} : QStringList{c.text});
        EXPECT_EQ(int(sim->requests().size()), from);
        EXPECT_FALSE(busOwner().isLoopActive(BusUser::Trend));
        EXPECT_FALSE(host.locked);
    }
}

// A trigger channel without a signal: the message, the selector back to "Auto", and the run
// goes on untriggered.
TEST_F(TrendLoop, TriggerOnAnUnusedChannelRunsUntriggered) {
    connect({1});
    channel(1, kPhaseA);
    channel(3, kNotUsed);
    setup.TriggerChannel = 3;
    prompts().then(pbOk, QStringLiteral("Trigger channel selected is not activated!"));
    host.onSweep = [&] {
        if (host.sweeps == 2)
            loop.RequestStop();
    };
    EXPECT_EQ(run({}), TrendAcquisition::Outcome::Ran);
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Trigger channel selected is not activated!"});
    EXPECT_EQ(host.triggerResets, 1);
    EXPECT_EQ(trend().TriggerChannel, 0);
    EXPECT_EQ(sampleRing().SampleCount, 12);
}

TEST_F(TrendLoop, ScalingFailureAtStartIsReported) {
    connect({1});
    channel(1, kPhaseA);
    sim->setControl({StarterSim::silence()});
    const QString text = QStringLiteral("Communication failed, Trend recorder stopped!, Press Start to Retry.");
    prompts().then(pbOk, text);
    EXPECT_EQ(run({}), TrendAcquisition::Outcome::ScalingFailed);
    EXPECT_EQ(prompts().shownTexts(), QStringList{text});
    expectStoppedCleanly();
    EXPECT_EQ(sampleRing().SampleCount, 0);
}

// While the keypad holds the bus nothing is read, drawn, buffered or counted.
TEST_F(TrendLoop, NothingIsCapturedWithoutTheBus) {
    connect({1});
    channel(1, kPhaseA);
    channel(2, kPhaseB);
    State().KeypadActive = true;
    busOwner().setBusState(2);
    const int from = int(sim->requests().size());
    QElapsedTimer waited;
    run([&] {
        if (!waited.isValid())
            waited.start();
        if (waited.elapsed() > 200)
            loop.RequestStop();
    });
    EXPECT_TRUE(statusReadsFrom(from).isEmpty());
    EXPECT_EQ(sampleRing().SampleCount, 0);
    EXPECT_TRUE(chart.points.empty());
    State().KeypadActive = false;
    busOwner().setBusState(1);
}

}  // namespace
}  // namespace kln2::test
