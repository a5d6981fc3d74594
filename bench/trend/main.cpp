// The trend recorder's speed and memory, as the user meets them:
//
//   ratio trend core <x.xx>
//       Sweeps per second of the acquisition loop alone, without a chart, with six channels on
//       two starters of one simulated TCP network (one status read per starter and sweep) /
//       sweeps per second of a plain libmodbus loop sending the same two requests per sweep
//       (median sweeps of each).
//   ratio trend <x.xx>
//       The same loop as the user runs it: the trend recorder window shown (offscreen) with its
//       chart and legends, the simulated starters running and their values changing at every
//       read, so that every sweep has something new to draw. Each stretch is timed once the
//       chart's time span has filled with points. Mean sweeps of the timed stretches. The
//       chart's redraws and every other event handled inside the master's pauses count.
//   ratio trend window core <x.xx>
//       The same stretches with the events handled inside the pauses left out, as this
//       benchmark counted before: what the loop costs beside its drawing.
//   load <ms>      A 50,000-record trend file scanned and loaded into a chart (not shown).
//   csv <ms>       The CSV of a full sample ring.
//   trend window load 50000 <ms>
//       The same file played back through the window's own load path (the loading window
//       shown), from the call until the chart has been drawn and the window painted.
//   ratio trendwindow <x.xx>
//       That time / the reader alone (scan and load of the same file without a chart).
//   trend memory growth <KiB per 100,000 sweeps>
//       Heap in use after 100,000 more sweeps of the window's loop, once its chart and the
//       sample ring are full: six changing channels, long-term recording on, the model's clock
//       running 100 ms per sweep.
//
// Our master pauses with DelayMs(0) before each request: it sleeps a millisecond, then handles
// the window's events. Only the sleep is taken off our time: the events handled after it (the
// chart's redraws, the window's painting) are the program's work. The libmodbus loop pauses the
// same way before each request, only its requests timed. The two take turns in chunks.
//
// usage: bench_trend [sweeps [memory sweeps [core|window|load|memory]]]     (default 400, 100,000, all)

#include "../simpeer.h"
#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/delay.h"
#include "foundation/fixedpoint.h"
#include "foundation/waitclock.h"
#include "monitor/signalchannel.h"
#include "platform/promptservice.h"
#include "trend/trendacquisition.h"
#include "trend/trendchart.h"
#include "trend/trendcontroller.h"
#include "trend/trendfile.h"
#include "trend/trendrecorderwindow.h"
#include "trend/trendstate.h"
#include "trend/trendtime.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <qcustomplot.h>

#include <malloc.h>
#include <modbus/modbus.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using kln2::bench::Clock;
using kln2::bench::median;
using kln2::bench::microsecondsSince;
using kln2::bench::Peer;

constexpr int kChunks = 8;
const int kNodes[2] = {5, 7};
// Channels 1, 3, 5 on the first starter and 2, 4, 6 on the second, signals of group 1.
int nodeOf(int n) { return kNodes[(n - 1) % 2]; }

// The program object over the program-wide parts and Link, as the program body makes it.
kln2::Program programOver(kln2::DriveLink &link) {
    return kln2::Program(kln2::programState(), kln2::programEvents(), kln2::fileState(), link, kln2::busOwner(),
                         kln2::commStateData());
}
int slotOf(int n) { return n + 1; }

// The simulated starters running, their measured values stepping at every read.
const QStringList kChangingValues = {QStringLiteral("--node"), QStringLiteral("5,7"), QStringLiteral("--fault"),
                                     QStringLiteral("motor-running on"), QStringLiteral("--signal-ripple"),
                                     QStringLiteral("2")};

void selectSimulatorsDrive() {
    using namespace kln2;
    initProgramState();
    initCommState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    selectFirmwareAndModel(18, 14);
}

kln2::ModbusSettings linkSettings(const Peer &peer) {
    kln2::ModbusSettings settings;
    settings.clear();
    settings.medium = kln2::zmmModbusTcp;
    settings.tcpHost = QStringLiteral("127.0.0.1");
    settings.tcpPort = peer.port();
    settings.delay.betweenCommands = 0;
    settings.timeout.response = 1000;
    return settings;
}

// The master's pause before each request, DelayMs(0) as the program makes it: a millisecond's
// sleep, then the window's events. The sleep is the wait taken off our time; the events handled
// in the pause are the program's and are measured apart.
struct Pauses {
    int requests = 0;
    double waitedUs = 0;  // sleep and events
    double sleptUs = 0;   // the sleep only
    double eventsUs = 0;  // events only
};

void hookPauses(kln2::DriveLink &link, Pauses &p) {
    link.gateway().master().setDelayFunction([&p](quint32 ms, const bool *cancel) {
        ++p.requests;
        const auto start = Clock::now();
        if (ms > 0) {
            kln2::delayMs(ms, cancel);
            p.sleptUs += microsecondsSince(start);
        } else {
            kln2::waitClock().sleepMs(1);
            const auto events = Clock::now();
            p.sleptUs += microsecondsSince(start);
            QCoreApplication::processEvents();
            p.eventsUs += microsecondsSince(events);
        }
        p.waitedUs += microsecondsSince(start);
    });
}

bool openLink(kln2::DriveLink &link, const Peer &peer) {
    if (!link.gateway().open(linkSettings(peer))) {
        std::fprintf(stderr, "our master cannot connect\n");
        return false;
    }
    kln2::programState().commOnline = true;
    kln2::commStateData().portOpen = true;
    return true;
}

void closeLink(kln2::DriveLink &link) {
    link.gateway().close();
    kln2::programState().commOnline = false;
}

// `sweeps` sweeps of the same two requests; each sweep's time goes into `times`.
bool runLibmodbus(const Peer &peer, int sweeps, std::vector<double> &times) {
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", peer.port());
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus cannot connect\n");
        if (ctx)
            modbus_free(ctx);
        return false;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    std::vector<uint16_t> values(17);
    bool ok = true;
    for (int s = 0; s < sweeps && ok; ++s) {
        double sweepUs = 0;
        for (int node : kNodes) {
            kln2::delayMs(0);
            modbus_set_slave(ctx, node);
            const auto t0 = Clock::now();
            ok = modbus_read_registers(ctx, 2000, 17, values.data()) == 17 && ok;
            sweepUs += microsecondsSince(t0);
        }
        times.push_back(sweepUs);
    }
    modbus_close(ctx);
    modbus_free(ctx);
    if (!ok)
        std::fprintf(stderr, "libmodbus request failed\n");
    return ok;
}

// Stops the loop after a number of sweeps.
class CountingHost final : public kln2::TrendLoopHost {
public:
    explicit CountingHost(kln2::TrendAcquisition *&loop) : m_loop(loop) {}
    void setupChannels() override {
        loopStart = lastSweep = Clock::now();
        if (waited)
            waitedAtStart = waitedAtLastSweep = *waited;
    }
    void sweepDone() override {
        // Each sweep's time less the waits made in it.
        const double w = waited ? *waited : 0;
        sweepTimes.push_back(microsecondsSince(lastSweep) - (w - waitedAtLastSweep));
        lastSweep = Clock::now();
        waitedAtLastSweep = w;
        if (++sweeps >= target && m_loop)
            m_loop->requestStop();
    }
    std::vector<double> sweepTimes;
    Clock::time_point lastSweep;
    double waitedAtLastSweep = 0;
    int sweeps = 0;
    int target = 0;
    const double *waited = nullptr;
    Clock::time_point loopStart;
    double waitedAtStart = 0;

private:
    kln2::TrendAcquisition *&m_loop;
};

bool benchCoreLoop(int sweeps) {
    Peer peer;
    if (!peer.startTcp({QStringLiteral("--node"), QStringLiteral("5,7")}))
        return false;

    kln2::DriveLink link;
    Pauses pauses;
    hookPauses(link, pauses);
    kln2::programState().networkScanned = true;

    kln2::TrendAcquisitionSetup setup;
    setup.multiDrop = true;
    for (int n = 1; n <= 6; ++n) {
        setup.nodes[size_t(n - 1)] = quint16(nodeOf(n));
        setup.signalSlots[size_t(n - 1)] = slotOf(n);
    }

    kln2::TrendAcquisition *current = nullptr;
    CountingHost host(current);
    host.waited = &pauses.sleptUs;
    kln2::Program program = programOver(link);
    kln2::TrendController recorder(program);
    kln2::TrendAcquisition loop(program, recorder.trendState(), recorder.sampleRing(), nullptr, &host);
    current = &loop;

    double oursUs = 0, oursWaitUs = 0;
    int oursSweeps = 0;
    std::vector<double> libmodbusTimes;
    const int perChunk = std::max(1, sweeps / kChunks);
    for (int done = 0; done < sweeps; done += perChunk) {
        const int n = std::min(perChunk, sweeps - done);
        if (!openLink(link, peer))
            return false;
        host.sweeps = 0;
        host.target = n;
        // From the end of the set-up (its scaling reads are not sweeps) to the loop's return.
        const auto outcome = loop.run(setup);
        const double total = microsecondsSince(host.loopStart);
        const double waitedBefore = host.waitedAtStart;
        if (outcome != kln2::TrendAcquisition::Outcome::Ran || host.sweeps != n) {
            std::fprintf(stderr, "the loop did not run its sweeps\n");
            return false;
        }
        oursUs += total;
        oursWaitUs += pauses.sleptUs - waitedBefore;
        oursSweeps += n;
        closeLink(link);
        if (!runLibmodbus(peer, n, libmodbusTimes))
            return false;
    }
    // Rates from the median sweep of each, so a moment of load on the shared machine does not
    // decide the figure.
    const double oursMedian = median(host.sweepTimes);
    const double libmodbusMedian = median(libmodbusTimes);
    std::printf("loop without a chart: %d sweeps each, six channels on two starters\n", oursSweeps);
    std::printf("  ours less its sleeps    median %8.1f us per sweep (%.0f sweeps/s; mean %.1f us)\n", oursMedian,
                1e6 / oursMedian, (oursUs - oursWaitUs) / oursSweeps);
    std::printf("  its sleeps (DelayMs(0)) %8.1f us per sweep, excluded\n", oursWaitUs / oursSweeps);
    std::printf("  libmodbus               median %8.1f us per sweep (%.0f sweeps/s; %zu sweeps)\n", libmodbusMedian,
                1e6 / libmodbusMedian, libmodbusTimes.size());
    std::printf("ratio trend core %.2f\n", libmodbusMedian / oursMedian);
    std::fflush(stdout);
    return true;
}

// The trend recorder window on the multi-drop link to both starters, a signal of group 1 on each
// channel, shown offscreen at its own size.
bool prepareWindow(kln2::TrendRecorderWindow &w) {
    using namespace kln2;
    ProgramState &s = programState();
    for (int node : kNodes)
        s.networkNodes[size_t(node)].nodeId = true;
    s.networkScanned = true;
    s.deviceAddress = kNodes[0];
    w.show();
    QCoreApplication::processEvents();
    for (int n = 1; n <= kTrendChannels; ++n) {
        if (!selectComboValue(w.channel(n).signal, slotOf(n)))
            return false;
        QComboBox *node = w.channel(n).node;
        node->setCurrentIndex(node->findText(nodeSelectorText(nodeOf(n))));
        if (node->currentIndex() < 0)
            return false;
    }
    return true;
}

kln2::DriveLinkSettings multiDropTcp(const Peer &peer) {
    kln2::DriveLinkSettings network;
    network.medium = 1;
    network.tcpInterface = 14;
    network.tcpPort = peer.port();
    return network;
}

// Runs the window's loop ("Trender On") until `stop` says so; `stop` is asked every 2 ms.
void runWindow(kln2::TrendRecorderWindow &w, const std::function<bool()> &stop) {
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (stop())
            w.stop();
    });
    tick.start();
    w.start();
}

bool benchWindowLoop(int sweeps) {
    using namespace kln2;
    Peer peer;
    if (!peer.startTcp(kChangingValues))
        return false;
    DriveLink link;
    link.setSettings(multiDropTcp(peer));
    Pauses pauses;
    hookPauses(link, pauses);

    // The window offers the network's nodes while the link is open.
    if (!openLink(link, peer))
        return false;
    Program program = programOver(link);
    TrendRecorderWindow w(program);
    if (!prepareWindow(w)) {
        std::fprintf(stderr, "cannot pick the channels' signals and nodes\n");
        return false;
    }
    int redraws = 0;
    QObject::connect(w.chart->plot(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });

    // Each stretch is timed once the chart's window has filled (one time span of sweeps), so
    // every redraw draws as many points as the user then sees.
    constexpr int kStretches = 4;
    double oursUs = 0, oursSleepUs = 0, oursEventsUs = 0;
    int oursSweeps = 0;
    int redrawsTimed = 0;
    std::vector<double> libmodbusTimes;
    const int perStretch = std::max(1, sweeps / kStretches);
    for (int stretch = 0; stretch < kStretches; ++stretch) {
        if (stretch > 0 && !openLink(link, peer))
            return false;
        int requestsAtStart = -1;
        Pauses atStart;
        int redrawsAtStart = 0;
        Clock::time_point start;
        bool timed = false;
        runWindow(w, [&] {
            TrendChart &chart = *w.chart;
            const int points = chart.pointCount();
            if (requestsAtStart < 0) {
                if (points > 0 && chart.pointTime(points - 1) - chart.pointTime(0) >= w.controller().trendState().trendTimeSpan) {
                    requestsAtStart = pauses.requests;
                    atStart = pauses;
                    redrawsAtStart = redraws;
                    start = Clock::now();
                }
                return false;
            }
            const int requests = pauses.requests - requestsAtStart;
            if (requests < 2 * perStretch)
                return false;
            oursUs += microsecondsSince(start);
            oursSleepUs += pauses.sleptUs - atStart.sleptUs;
            oursEventsUs += pauses.eventsUs - atStart.eventsUs;
            oursSweeps += requests / 2;
            redrawsTimed += redraws - redrawsAtStart;
            timed = true;
            return true;
        });
        closeLink(link);
        if (!timed) {
            std::fprintf(stderr, "the window's loop did not run its sweeps\n");
            return false;
        }
        if (!runLibmodbus(peer, perStretch, libmodbusTimes))
            return false;
    }
    const double meanReplotMs = w.chart->plot()->replotTime(true);
    w.close();
    double libmodbusUs = 0;
    for (double t : libmodbusTimes)
        libmodbusUs += t;
    const double oursMean = (oursUs - oursSleepUs) / oursSweeps;
    const double withoutEvents = (oursUs - oursSleepUs - oursEventsUs) / oursSweeps;
    const double libmodbusMean = libmodbusUs / double(libmodbusTimes.size());
    std::printf("loop of the window (chart and legends drawn, values changing, %d points in view): %d sweeps\n",
                w.chart->indexNear(w.chart->xMax()) - w.chart->indexNear(w.chart->xMin()), oursSweeps);
    std::printf("  ours less its sleeps    mean %8.1f us per sweep (%.0f sweeps/s); %d redraws, %.1f per 100 "
                "sweeps, %.2f ms each\n",
                oursMean, 1e6 / oursMean, redrawsTimed, 100.0 * redrawsTimed / oursSweeps, meanReplotMs);
    std::printf("  its sleeps (DelayMs(0)) %8.1f us per sweep, excluded; the window's events after them %.1f us, "
                "counted\n",
                oursSleepUs / oursSweeps, oursEventsUs / oursSweeps);
    std::printf("  libmodbus               mean %8.1f us per sweep (%.0f sweeps/s; %zu sweeps)\n", libmodbusMean,
                1e6 / libmodbusMean, libmodbusTimes.size());
    std::printf("ratio trend window core %.2f\n", libmodbusMean / withoutEvents);
    std::printf("ratio trend %.2f\n", libmodbusMean / oursMean);
    std::fflush(stdout);
    return true;
}

bool writeBigFile(const QString &path) {
    using namespace kln2;
    TrendState t;
    for (int k = 0; k < kTrendChannels; ++k) {
        t.signalSlots[size_t(k)] = k + 2;
        t.signalTexts[size_t(k)] = QStringLiteral("Signal %1").arg(k + 1);
        t.trendScaleMax[size_t(k)] = 100 * kFixedOne;
    }
    t.trendRecording = true;
    ProgramState &s = programState();
    TextFileState &files = fileState();
    if (!writeTrendFileHeader(t, s, files, path))
        return false;
    TrendValues values{};
    for (int r = 0; r < 50000; ++r) {
        for (int k = 0; k < kTrendChannels; ++k)
            values[size_t(k)] = qint64((r * (k + 3)) % 1000) * 1000;
        writeTrendRecord(t, s, files, values, false);
    }
    const bool ok = closeTrendFile(t, files) && t.trendFileRecordCount == 50000;
    t.trendRecording = false;
    if (!ok)
        std::fprintf(stderr, "the trend file was not written\n");
    return ok;
}

bool benchLoadAndCsv(const QString &path, QTemporaryDir &dir) {
    using namespace kln2;
    DriveLink link;
    Program program = programOver(link);
    TrendController recorder(program);
    TrendState &t = recorder.trendState();
    SampleRing &ring = recorder.sampleRing();
    std::vector<double> loads;
    for (int round = 0; round < 3; ++round) {
        TrendChart chart(t);
        chart.resize(900, 400);
        const auto start = Clock::now();
        int records = 0;
        const bool ok = scanTrendFile(t, program.state(), program.files(), path, 0, records);
        t.playbackRecordCount = records;
        if (!ok || records != 50000 || !loadWholeTrendFile(t, ring, program.state(), program.files(), path, &chart) ||
            chart.pointCount() != 50000) {
            std::fprintf(stderr, "the trend file did not load\n");
            return false;
        }
        chart.plot()->replot();
        loads.push_back(microsecondsSince(start) / 1000.0);
    }
    std::printf("load %.1f ms (50,000 records into the chart, median of 3; target under 500)\n", median(loads));

    std::vector<double> csvs;
    TrendSample sample;
    for (int i = 0; i < 50003; ++i) {
        sample.time = 45000.5 + i / 86400.0;
        sample.values.fill(qint64(i) * 10);
        ring.pushSample(sample);
    }
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        if (!writeTrendCsvFile(t, ring, dir.filePath(QStringLiteral("ring.CSV"))))
            return false;
        csvs.push_back(microsecondsSince(start) / 1000.0);
    }
    std::printf("csv %.1f ms (a full ring of 50,000 samples, median of 5; target under 100)\n", median(csvs));
    std::fflush(stdout);
    return true;
}

bool benchWindowLoad(const QString &path) {
    using namespace kln2;
    DriveLink link;
    Program program = programOver(link);
    TrendController recorder(program);
    TrendState &t = recorder.trendState();
    std::vector<double> cores;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        int records = 0;
        const bool ok = scanTrendFile(t, program.state(), program.files(), path, 0, records);
        t.playbackRecordCount = records;
        if (!ok || records != 50000 ||
            !loadWholeTrendFile(t, recorder.sampleRing(), program.state(), program.files(), path, nullptr) ||
            recorder.sampleRing().sampleCount != 50000) {
            std::fprintf(stderr, "the trend file did not load\n");
            return false;
        }
        cores.push_back(microsecondsSince(start) / 1000.0);
    }

    std::vector<double> windows;
    for (int round = 0; round < 3; ++round) {
        TrendRecorderWindow w(program);
        w.show();
        QCoreApplication::processEvents();
        bool drawn = false;
        QObject::connect(w.chart->plot(), &QCustomPlot::afterReplot, [&drawn] { drawn = true; });
        drawn = false;
        const auto start = Clock::now();
        const bool ok = w.loadPlaybackFile(path, true);
        while (ok && !drawn)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        const double ms = microsecondsSince(start) / 1000.0;
        const int points = w.chart->pointCount();
        if (!ok || points != 50000 || w.chart->pointTime(points - 1) != w.controller().trendState().playbackEndTime) {
            std::fprintf(stderr, "the window did not play the file back\n");
            return false;
        }
        windows.push_back(ms);
        w.close();
    }
    const double core = median(cores);
    const double window = median(windows);
    std::printf("  the reader alone (scan and load without a chart) %.1f ms, median of 3\n", core);
    std::printf("trend window load 50000 %.1f ms (file to chart drawn through the window, median of 3; target under "
                "1000)\n",
                window);
    std::printf("ratio trendwindow %.2f (target at most 3)\n", window / core);
    std::fflush(stdout);
    return true;
}

// The model's clock, moving on by a fixed step at every look (about ten looks a sweep).
class RunningClock final : public kln2::ModelClock {
public:
    explicit RunningClock(const QDateTime &start, qint64 stepMs) : m_time(start), m_stepMs(stepMs) {}
    QDateTime currentDateTime() const override {
        m_time = m_time.addMSecs(m_stepMs);
        return m_time;
    }

private:
    mutable QDateTime m_time;
    qint64 m_stepMs;
};

bool benchMemory(int sweeps) {
    using namespace kln2;
    QTemporaryDir files;
    Peer peer;
    if (!peer.startTcp(kChangingValues))
        return false;
    DriveLink link;
    link.setSettings(multiDropTcp(peer));
    int requests = 0;
    // No pauses: only the sweeps count here.
    link.gateway().master().setDelayFunction([&requests](quint32, const bool *) { ++requests; });
    RunningClock clock(QDateTime(QDate(2024, 3, 14), QTime(8, 0)), 10);
    ModelClockGuard clockGuard(&clock);

    if (!openLink(link, peer))
        return false;
    Program program = programOver(link);
    TrendRecorderWindow w(program);
    if (!prepareWindow(w)) {
        std::fprintf(stderr, "cannot pick the channels' signals and nodes\n");
        return false;
    }
    // Long-term recording, a new file every five minutes of the clock.
    w.chkLongTerm->setChecked(true);
    w.longTermFileLabel->setText(files.filePath(QStringLiteral("long.KLN2O")));
    w.longTermFrequencyBox->setCurrentIndex(1);
    w.recordOn();
    if (!w.controller().trendState().trendRecording) {
        std::fprintf(stderr, "recording did not start\n");
        return false;
    }

    // The chart starts over every 50,000 sweeps: both looks are taken at the same point of its
    // filling, once it and the ring have been full.
    const int first = TrendAcquisition::kChartPoints + 10000;
    const int last = first + sweeps;
    size_t heapAtFirst = 0;
    size_t heapAtLast = 0;
    int chartAtFirst = 0, chartAtLast = 0;
    int sweepsSeen = 0;
    const auto start = Clock::now();
    runWindow(w, [&] {
        sweepsSeen = requests / 2;
        if (heapAtFirst == 0 && sweepsSeen >= first) {
            heapAtFirst = mallinfo2().uordblks;
            chartAtFirst = w.chart->pointCount();
        } else if (heapAtFirst != 0 && sweepsSeen >= last) {
            heapAtLast = mallinfo2().uordblks;
            chartAtLast = w.chart->pointCount();
            return true;
        }
        return false;
    });
    const double seconds = microsecondsSince(start) / 1e6;
    const bool recorded = w.controller().trendState().trendDataRecorded;
    closeLink(link);
    if (heapAtLast == 0 || !recorded) {
        std::fprintf(stderr, "the window's loop did not run its sweeps\n");
        return false;
    }
    const double grownKiB = (double(heapAtLast) - double(heapAtFirst)) / 1024.0;
    std::printf("memory: %d sweeps in %.1f s, heap in use %.1f MiB at sweep %d (%d chart points), %.1f MiB at sweep "
                "%d (%d points), ring %d samples\n",
                sweepsSeen, seconds, double(heapAtFirst) / 1048576.0, first, chartAtFirst,
                double(heapAtLast) / 1048576.0, last, chartAtLast, w.controller().sampleRing().sampleCount);
    std::printf("trend memory growth %.0f KiB per 100,000 sweeps (target under 100)\n", grownKiB * 100000.0 / sweeps);
    std::fflush(stdout);
    w.close();
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int sweeps = argc > 1 ? std::max(8, std::atoi(argv[1])) : 400;
    const int memorySweeps = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 100000;

    kln2::ScriptedPromptService prompts;
    prompts.setObserver([](const kln2::Prompt &prompt, kln2::PromptButton) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(prompt.text));
    });
    kln2::PromptServiceGuard guard(&prompts);

    // A third argument runs one part: core, window, load or memory.
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const auto part = [&only](const char *name) { return only.isEmpty() || only == QLatin1String(name); };

    selectSimulatorsDrive();
    kln2::programState().tempFolder = settings.path();
    bool ok = true;
    if (part("core"))
        ok = benchCoreLoop(sweeps) && ok;
    if (part("window"))
        ok = benchWindowLoop(std::max(sweeps, 2000)) && ok;
    if (part("load")) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.KLN2O"));
        ok = writeBigFile(path) && ok;
        ok = benchLoadAndCsv(path, dir) && ok;
        ok = benchWindowLoad(path) && ok;
    }
    if (part("memory"))
        ok = benchMemory(memorySweeps) && ok;
    return ok && prompts.shown().isEmpty() ? 0 : 1;
}
