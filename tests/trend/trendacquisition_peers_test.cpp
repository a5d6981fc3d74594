// The trend recorder's acquisition loop against the simulated starter: what a sweep reads,
// the trigger, the long-term window, the sample rate, and every way a start fails or a run ends.

#include "../comm/driveservices_peers.h"
#include "foundation/fixedpoint.h"
#include "owntrend.h"

#include "comm/busowner.h"
#include "comm/driveservices.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/parametervalues.h"
#include "trend/trendacquisition.h"
#include "trend/trendtime.h"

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
    void clearData() override {
        ++clears;
        points.clear();
    }
    void beginUpdate() override { ++depth; }
    void endUpdate() override { depth = depth > 0 ? depth - 1 : 0; }
    int addIndex(double) override {
        points.push_back({});
        return int(points.size()) - 1;
    }
    void setTimeRange(double, double) override {}
    void plotArray(int, FixedPoint, FixedPoint, FixedPoint value, int sigSel) override {
        const int index = state.trendChartIndex;
        if (index >= 0 && index < int(points.size()))
            points[size_t(index)][size_t(sigSel - 1)] = value;
    }
    void checkLoadedValue(FixedPoint) override {}

    const TrendState &state;
    int clears = 0;
    int depth = 0;
    std::vector<std::array<std::optional<FixedPoint>, 6>> points;
};

class Host final : public TrendLoopHost {
public:
    void sweepDone() override {
        ++sweeps;
        if (onSweep)
            onSweep();
    }
    void lockControls() override { locked = true; }
    void unlockControls() override { locked = false; }
    void passCaptured() override {
        ++captured;
        if (onCapture)
            onCapture();
    }
    void runEnded() override { ++ended; }
    void resetTriggerSelector() override { ++triggerResets; }

    int sweeps = 0;
    int captured = 0;
    int ended = 0;
    int triggerResets = 0;
    bool locked = false;
    std::function<void()> onSweep;
    // Called as a pass goes on to read its channel, before it reads.
    std::function<void()> onCapture;
};

class TrendLoop : public SimulatorTest, public TrendStateHolder {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        resetTrend();
        m_responseMs = 250;
    }

    void makeMultiDrop(const QList<int> &nodes) {
        makeLinkMultiDrop();
        for (int node : nodes)
            programState().networkNodes[size_t(node)].nodeId = true;
        programState().networkScanned = true;
        m_setup.multiDrop = true;
    }
    void channel(int n, int slot, int node = 1) {
        m_setup.signalSlots[size_t(n - 1)] = slot;
        m_setup.nodes[size_t(n - 1)] = quint16(node);
    }

    // Runs the loop; `during` is called every 10 ms from inside it and may stop it. The loop is
    // stopped after `limitMs` whatever happens.
    TrendAcquisition::Outcome run(const std::function<void()> &during, int limitMs = 20000) {
        auto outcome = TrendAcquisition::Outcome::Ignored;
        runPumpingLoop([&] { outcome = m_loop.run(m_setup); }, [&during](qint64) { if (during) during(); },
                       [this] { m_loop.requestStop(); }, limitMs);
        return outcome;
    }

    // The status reads (registers from 2000 on) from `from` on, as "node:address:count".
    QStringList statusReadsFrom(int from) const {
        QStringList out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i)
            if (all[i][QStringLiteral("address")].toInt() >= 2000)
                out << QStringLiteral("%1:%2:%3")
                           .arg(all[i][QStringLiteral("node")].toInt())
                           .arg(all[i][QStringLiteral("address")].toInt())
                           .arg(all[i][QStringLiteral("count")].toInt());
        return out;
    }

    std::vector<TrendSample> ring() {
        std::vector<TrendSample> out;
        sampleRing().forEachOldestFirst([&](const TrendSample &s) { out.push_back(s); });
        return out;
    }

    void expectStoppedCleanly() {
        EXPECT_FALSE(programState().trendRunning);
        EXPECT_FALSE(busOwner().isLoopActive(BusUser::Trend));
        EXPECT_FALSE(trend().triggerArmed);
        EXPECT_FALSE(m_host.locked);
        EXPECT_EQ(m_chart.depth, 0);
    }

    TrendAcquisitionSetup m_setup;
    ChartRecorder m_chart{trend()};
    Host m_host;
    TrendAcquisition m_loop{m_program, trend(), sampleRing(), &m_chart, &m_host};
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
    const int from = int(m_sim->requests().size());
    m_host.onSweep = [&] {
        if (m_host.sweeps == 4)
            m_loop.requestStop();
    };
    EXPECT_EQ(run({}), TrendAcquisition::Outcome::Ran);

    const QStringList sweep = {"5:2000:17", "7:2000:17"};
    EXPECT_EQ(statusReadsFrom(from), sweep + sweep + sweep + sweep);
    const auto samples = ring();
    ASSERT_EQ(samples.size(), 24u);
    const std::array<qint64, 6> expected = {111, 222, 333, 444, 11, 22};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(samples.back().values[k], expected[k] * kOne) << "channel " << k + 1;
    // The first sample of a sweep holds channel 1's new value and the others' old ones.
    EXPECT_EQ(samples[0].values[0], 111 * kOne);
    EXPECT_EQ(samples[0].values[1], 0);
    ASSERT_EQ(m_chart.points.size(), 4u);
    EXPECT_EQ(m_chart.points[3][1].value_or(-1), 222 * kOne);

    // Limits: what a plain scaling read of each starter gives for the signal.
    std::array<FixedPoint, 2> own{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(readChannelScaling(m_link, i == 0 ? 5 : 7, 1, true, nullptr));
        programState().scalingCache.selector = 1;
        selectScalingColumn();
        own[size_t(i)] = signalMaximum(kPhaseA);
    }
    EXPECT_NE(own[0], own[1]);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(trend().trendChannelMaximum[k], own[k % 2]) << "channel " << k + 1;
    expectStoppedCleanly();
    EXPECT_EQ(m_host.ended, 1);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
}

// Two channels of one starter and a "NOT USED" channel 1: the first selected channel leads.
TEST_F(TrendLoop, UnusedChannelsReadNothingAndRecordZero) {
    connect({1});
    m_sim->setControl({StarterSim::setRegister(2001, 77)});
    channel(1, kNotUsed);
    channel(3, kPhaseB);
    channel(5, kPowerFactor);
    const int from = int(m_sim->requests().size());
    m_host.onSweep = [&] {
        if (m_host.sweeps == 3)
            m_loop.requestStop();
    };
    run({});
    EXPECT_EQ(statusReadsFrom(from), QStringList(3, QStringLiteral("1:2000:17")));
    const auto samples = ring();
    ASSERT_EQ(samples.size(), 18u);
    EXPECT_EQ(samples.back().values[0], 0);
    EXPECT_EQ(samples.back().values[2], 77 * kOne);
    EXPECT_FALSE(m_loop.channel(1).active);
    EXPECT_EQ(int(m_loop.channel(5).group), 3);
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
        m_chart.points.clear();
        prompts().clear();
        m_sim->setControl({StarterSim::setRegister(2000, c.quiet)});
        m_setup = {};
        channel(1, kPhaseA);
        channel(2, kPhaseB);
        m_setup.triggerChannel = 1;
        m_setup.triggerEdge = c.edge;
        m_setup.triggerLevel = 50 * kOne;
        m_setup.singleShot = c.singleShot;
        m_host.sweeps = 0;
        m_host.onSweep = {};
        int phase = 0;
        int capturedAtFire = -1;
        int readsAtQuiet = 0;
        const int from = int(m_sim->requests().size());
        run([&] {
            const int reads = int(statusReadsFrom(from).size());
            if (phase == 0 && reads >= 8) {
                // Armed and quiet: not one sample, no point beyond the one opened at start.
                EXPECT_EQ(sampleRing().sampleCount, 0);
                EXPECT_EQ(m_chart.points.size(), 1u);
                EXPECT_TRUE(trend().triggerArmed);
                EXPECT_FALSE(trend().triggerFired);
                m_sim->setControl({StarterSim::setRegister(2000, c.fire)});
                phase = 1;
            } else if (phase == 1 && sampleRing().sampleCount >= 12) {
                EXPECT_TRUE(trend().triggerFired);
                EXPECT_EQ(trend().triggerArmed, !c.singleShot);
                capturedAtFire = sampleRing().sampleCount;
                readsAtQuiet = reads;
                m_sim->setControl({StarterSim::setRegister(2000, c.quiet)});
                phase = 2;
            } else if (phase == 2 && reads >= readsAtQuiet + 6) {
                m_loop.requestStop();
                phase = 3;
            }
        });
        ASSERT_EQ(phase, 3);
        const auto samples = ring();
        // Every captured sample shows a value at or past the level, except those taken freely
        // after a single shot.
        int quietSamples = 0;
        for (const TrendSample &s : samples)
            quietSamples += s.values[0] == c.quiet * kOne;
        if (c.singleShot) {
            EXPECT_GT(int(samples.size()), capturedAtFire);
            EXPECT_GT(quietSamples, 0);
        } else {
            EXPECT_EQ(quietSamples, 0);
        }
        EXPECT_EQ(samples.front().values[0], c.fire * kOne);
        expectStoppedCleanly();
        EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    }
}

// An armed trigger reads every selected channel's starter once per sweep, and only once.
TEST_F(TrendLoop, AnArmedTriggerReadsEachStarterOncePerSweep) {
    connect({1});
    m_sim->setControl({StarterSim::setRegister(2000, 10)});
    channel(1, kPhaseA);
    channel(4, kPhaseB);
    m_setup.triggerChannel = 4;
    m_setup.triggerLevel = 99 * kOne;
    const int from = int(m_sim->requests().size());
    m_host.onSweep = [&] {
        if (m_host.sweeps == 5)
            m_loop.requestStop();
    };
    run({});
    EXPECT_EQ(statusReadsFrom(from), QStringList(5, QStringLiteral("1:2000:17")));
    EXPECT_EQ(sampleRing().sampleCount, 0);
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
        trend().trendSampleRate = c.rate;
        trend().trendRecording = true;
        trend().signalSlots = m_setup.signalSlots;
        const QString path = m_env.file(QStringLiteral("rate%1.KLN2O").arg(c.rate));
        ASSERT_TRUE(writeTrendFileHeader(trend(), programState(), fileState(), path));
        m_host.sweeps = 0;
        m_host.onSweep = [&] {
            if (m_host.sweeps == c.sweeps)
                m_loop.requestStop();
        };
        run({});
        EXPECT_EQ(trend().trendFileRecordCount, c.records);
        EXPECT_EQ(sampleRing().sampleCount, 6 * c.sweeps);
        // Stopping ends the recording and closes the file; it reads back with its records.
        EXPECT_FALSE(trend().trendRecording);
        EXPECT_FALSE(trend().trendFileOpen);
        int records = 0;
        ASSERT_TRUE(scanTrendFile(trend(), programState(), fileState(), path, 0, records));
        EXPECT_EQ(records, c.records);
    }
}

// A long-term window under a fixed clock: nothing is captured before its start or from its
// stop on; the first sweep inside opens one point. The clock moves between sweeps, and the
// window closes in the middle of one: the passes before its stop still capture.
TEST_F(TrendLoop, LongTermWindowCapturesOnlyInsideIt) {
    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard guard{&clock};
    connect({1});
    channel(2, kPhaseA);
    const double start = dateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(10, 5)));
    const double stop = dateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(10, 10)));
    m_setup.longTerm = true;
    m_setup.longTermWindow = TrendAcquisitionSetup::Window::StartStop;
    m_setup.longTermStart = start;
    m_setup.longTermStop = stop;
    // Three whole sweeps inside, then three passes of the fourth.
    constexpr int kPassesInside = 3 * kTrendChannels + 3;
    int phase = 0;
    int inside = -1;
    int sweepsAtStop = 0;
    const int from = int(m_sim->requests().size());
    m_host.onSweep = [&] {
        if (phase == 0 && m_host.sweeps == 3) {
            EXPECT_EQ(sampleRing().sampleCount, 0);
            EXPECT_TRUE(statusReadsFrom(from).isEmpty());
            EXPECT_EQ(m_host.captured, 0);
            clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(10, 5)));
            phase = 1;
        } else if (phase == 2) {
            inside = sampleRing().sampleCount;
            sweepsAtStop = m_host.sweeps;
            phase = 3;
        } else if (phase == 3 && m_host.sweeps == sweepsAtStop + 3) {
            m_loop.requestStop();
            phase = 4;
        }
    };
    m_host.onCapture = [&] {
        if (phase == 1 && m_host.captured == kPassesInside) {
            clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(10, 10)));
            phase = 2;
        }
    };
    run({});
    ASSERT_EQ(phase, 4);
    EXPECT_EQ(inside, kPassesInside);
    EXPECT_EQ(sampleRing().sampleCount, inside);
    EXPECT_EQ(m_host.captured, kPassesInside);
    // One point per sweep that began inside; the window closed in the middle of the last.
    EXPECT_EQ(int(m_chart.points.size()), 4);
    for (size_t p = 0; p + 1 < m_chart.points.size(); ++p)
        EXPECT_TRUE(m_chart.points[p][1].has_value()) << p;
}

// Stop equal to start is no window at all: acquisition is not delayed.
TEST_F(TrendLoop, AnEmptyStartStopWindowDoesNotDelay) {
    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard guard{&clock};
    connect({1});
    channel(1, kPhaseA);
    m_setup.longTerm = true;
    m_setup.longTermWindow = TrendAcquisitionSetup::Window::StartStop;
    m_setup.longTermStart = m_setup.longTermStop = dateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(11, 0)));
    m_host.onSweep = [&] { m_loop.requestStop(); };
    run({});
    EXPECT_EQ(sampleRing().sampleCount, 6);
}

// The link lost while running or while an armed trigger waits: the message, and the loop ends
// with the recording closed.
TEST_F(TrendLoop, LinkLostEndsTheLoopWithTheMessage) {
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "running");
        resetTrend();
        prompts().clear();
        connect({1});
        m_sim->setControl({StarterSim::setRegister(2000, 5)});
        m_setup = {};
        channel(1, kPhaseA);
        if (armed) {
            m_setup.triggerChannel = 1;
            m_setup.triggerLevel = 90 * kOne;
        }
        trend().trendRecording = true;
        ASSERT_TRUE(writeTrendFileHeader(trend(), programState(), fileState(), m_env.file(QStringLiteral("lost.KLN2O"))));
        const int from = int(m_sim->requests().size());
        prompts().then(pbOk, QStringLiteral("Communication has been lost."));
        run([&] {
            if (programState().commOnline && statusReadsFrom(from).size() >= 2) {
                m_sim->stop();
                programState().commOnline = false;
            }
        });
        EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
        expectStoppedCleanly();
        EXPECT_FALSE(trend().trendRecording);
        EXPECT_FALSE(trend().trendFileOpen);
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
        m_setup = {};
        channel(1, kPhaseA);
        channel(6, kPhaseB);
        trend().trendRecording = true;
        trend().signalSlots = m_setup.signalSlots;
        ASSERT_TRUE(writeTrendFileHeader(trend(), programState(), fileState(), m_env.file(QStringLiteral("wrong.KLN2O"))));
        constexpr int kGoodSweeps = 3;
        constexpr int kBadSweeps = 8;
        int records = -1;
        int samples = -1;
        size_t points = 0;
        bool failingSeen = false;
        bool activeWhileFailing = false;
        m_host.sweeps = 0;
        m_host.onSweep = [&] {
            if (m_host.sweeps == kGoodSweeps) {
                EXPECT_FALSE(trend().trendReadsFailing);
                records = trend().trendFileRecordCount;
                samples = sampleRing().sampleCount;
                points = m_chart.points.size();
                m_sim->setControl({c.fault});
            } else if (m_host.sweeps > kGoodSweeps) {
                failingSeen = failingSeen || trend().trendReadsFailing;
                activeWhileFailing = activeWhileFailing || !trend().trendReadsFailing;
                if (m_host.sweeps == kGoodSweeps + kBadSweeps)
                    m_loop.requestStop();
            }
        };
        run({});
        EXPECT_EQ(m_host.sweeps, kGoodSweeps + kBadSweeps) << "the loop goes on while the link stays up";
        EXPECT_TRUE(programState().commOnline);
        EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join('|').toStdString();
        ASSERT_EQ(records, kGoodSweeps);
        EXPECT_EQ(trend().trendFileRecordCount, records) << "no record from a failed sweep";
        EXPECT_EQ(sampleRing().sampleCount, samples) << "no sample from a failed pass";
        EXPECT_TRUE(failingSeen);
        EXPECT_FALSE(activeWhileFailing) << "the status says the reads fail for as long as they do";
        for (size_t i = points; i < m_chart.points.size(); ++i)
            for (const auto &value : m_chart.points[i])
                EXPECT_FALSE(value.has_value()) << "point " << i << " of " << m_chart.points.size() << " value " << value.value_or(-1) << " channel " << (&value - m_chart.points[i].data()) + 1;
        EXPECT_FALSE(trend().trendReadsFailing) << "a stopped loop has nothing failing";
        expectStoppedCleanly();
        m_host.onSweep = nullptr;
        m_link.closeCommunications();
        m_sim.reset();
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
        {"offline", [] { programState().commOnline = false; }, TrendAcquisition::Outcome::Offline, offline},
        {"multi-drop not scanned",
         [this] {
             m_setup.multiDrop = true;
             programState().networkScanned = false;
         },
         TrendAcquisition::Outcome::NotScanned, "Please scan network first!"},
        {"opened offline", [this] { trend().trendOffline = true; }, TrendAcquisition::Outcome::PlaybackOnly,
         "Option not active, playback mode only!"},
        {"nothing selected",
         [this] {
             channel(1, kNotUsed);
             channel(2, -1);
         },
         TrendAcquisition::Outcome::NoSignals,
         "No trend signals selected, please use dropdown boxes below to select signals."},
        {"already running", [] { programState().trendRunning = true; }, TrendAcquisition::Outcome::Ignored, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetTrend();
        programState().commOnline = true;
        programState().trendRunning = false;
        m_setup = {};
        channel(1, kPhaseA);
        c.arrange();
        prompts().clear();
        if (!c.text.isEmpty())
            prompts().then(pbOk, c.text);
        const int from = int(m_sim->requests().size());
        EXPECT_EQ(m_loop.run(m_setup), c.outcome);
        EXPECT_EQ(prompts().shownTexts(), c.text.isEmpty() ? QStringList{} : QStringList{c.text});
        EXPECT_EQ(int(m_sim->requests().size()), from);
        EXPECT_FALSE(busOwner().isLoopActive(BusUser::Trend));
        EXPECT_FALSE(m_host.locked);
    }
}

// A trigger channel without a signal: the message, the selector back to "Auto", and the run
// goes on untriggered.
TEST_F(TrendLoop, TriggerOnAnUnusedChannelRunsUntriggered) {
    connect({1});
    channel(1, kPhaseA);
    channel(3, kNotUsed);
    m_setup.triggerChannel = 3;
    prompts().then(pbOk, QStringLiteral("Trigger channel selected is not activated!"));
    m_host.onSweep = [&] {
        if (m_host.sweeps == 2)
            m_loop.requestStop();
    };
    EXPECT_EQ(run({}), TrendAcquisition::Outcome::Ran);
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Trigger channel selected is not activated!"});
    EXPECT_EQ(m_host.triggerResets, 1);
    EXPECT_EQ(trend().triggerChannel, 0);
    EXPECT_EQ(sampleRing().sampleCount, 12);
}

TEST_F(TrendLoop, ScalingFailureAtStartIsReported) {
    connect({1});
    channel(1, kPhaseA);
    m_sim->setControl({StarterSim::silence()});
    const QString text = QStringLiteral("Communication failed, Trend recorder stopped!, Press Start to Retry.");
    prompts().then(pbOk, text);
    EXPECT_EQ(run({}), TrendAcquisition::Outcome::ScalingFailed);
    EXPECT_EQ(prompts().shownTexts(), QStringList{text});
    expectStoppedCleanly();
    EXPECT_EQ(sampleRing().sampleCount, 0);
}

// While the keypad holds the bus nothing is read, drawn, buffered or counted.
TEST_F(TrendLoop, NothingIsCapturedWithoutTheBus) {
    connect({1});
    channel(1, kPhaseA);
    channel(2, kPhaseB);
    programState().keypadActive = true;
    busOwner().setBusState(2);
    const int from = int(m_sim->requests().size());
    m_host.onSweep = [&] {
        if (m_host.sweeps == 5)
            m_loop.requestStop();
    };
    run({});
    EXPECT_EQ(m_host.sweeps, 5);
    EXPECT_EQ(m_host.captured, 0);
    EXPECT_TRUE(statusReadsFrom(from).isEmpty());
    EXPECT_EQ(sampleRing().sampleCount, 0);
    EXPECT_TRUE(m_chart.points.empty());
    programState().keypadActive = false;
    busOwner().setBusState(1);
}

}  // namespace
}  // namespace kln2::test
