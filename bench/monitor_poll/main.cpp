// Sweeps per second of the monitor panel's polling loop, four meters on two starters (units 5
// and 7 of one simulated starter process over TCP: meters 1 and 3 on unit 5, 2 and 4 on unit 7),
// against a libmodbus loop making the same requests (one status read of each unit per sweep) in
// the same run. The panel is shown (offscreen) and the starters run with values that change at
// every read, so every sweep moves the meters and they repaint as the user sees them. Prints
//     ratio monitor <x.xx>       = our sweeps per second / libmodbus sweeps per second
//     ratio monitor core <x.xx>  = the same with the window's events inside the waits left out
//     cpu per sweep monitor <us> libmodbus <us>
//                                = the process's CPU time per sweep (its threads included) over
//                                  our stretches and over the libmodbus requests: a figure that a
//                                  busy machine disturbs less than the wall clock, to compare
//                                  builds (libmodbus waits for the answer off the CPU)
// Our master pauses before every request (the link's "request delay", 0 here; the setup
// window's default is printed beside): DelayMs sleeps, then handles the window's events, among
// them the panel's repaints. Only the sleep itself is taken off our loop's time (the wait clock
// adds up the time spent asleep); everything the program does in the pause counts as ours in
// "ratio monitor". "ratio monitor core" takes the whole pause off, as this benchmark used to.
// The libmodbus loop makes the same pause before each request, outside its timing. The waits
// are printed beside.
//
// Then the loop runs with no signal selected and the process's CPU time over that run is
// printed as a share of one core:
//     cpu idle monitor <x.x> %
//
// Our loop and the libmodbus loop take turns in chunks, so a change of the machine's load hits
// both alike.
//
// usage: bench_monitor_poll [seconds per chunk]     (default 3; four chunks)

#include "../simpeer.h"

#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/delay.h"
#include "foundation/waitclock.h"
#include "monitor/monitorpanel.h"
#include "monitor/monitorstate.h"
#include "monitor/signalchannel.h"
#include "platform/promptservice.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <modbus/modbus.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace kln2;
using kln2::bench::Clock;
using kln2::bench::microsecondsSince;

constexpr int kNodeA = 5;
constexpr int kNodeB = 7;
constexpr int kChunks = 4;
constexpr int kStatusAddress = 2000;
// Long enough for the scaling reads of Start (three per meter).
constexpr int kWarmUpMs = 500;

// Signal slots of the 4.01 table: phase A and B currents, power factor.
constexpr int kSlotPhaseA = 2;
constexpr int kSlotPhaseB = 3;
constexpr int kSlotPowerFactor = 9;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool pick(MonitorPanel &w, int meter, int slot, int node) {
    if (!selectComboValue(w.signalSelector(meter), slot))
        return false;
    if (node <= 0)
        return true;
    const int index = w.node(meter)->findText(nodeSelectorText(node));
    w.node(meter)->setCurrentIndex(index);
    return index >= 0;
}

// The program's own clock, adding up the time spent asleep: of a pause, the only part that is
// not the program's work. Installed for its lifetime the way a test installs its virtual clock.
class SleepCountingClock : public VirtualWaitClock {
public:
    SleepCountingClock() {
        useMinimalTimerSlack();
        m_clock.start();
    }
    qint64 nowMs() const override { return m_clock.elapsed(); }
    void sleepMs(qint64 ms) override {
        const auto start = Clock::now();
        QThread::msleep(static_cast<unsigned long>(ms > 0 ? ms : 1));
        sleptUs += microsecondsSince(start);
    }
    bool realTime() const override { return true; }

    double sleptUs = 0;

private:
    QElapsedTimer m_clock;
};

// What one timed stretch of our loop did.
struct Stretch {
    int requests = 0;
    double wallUs = 0;
    double waitedUs = 0;  // the master's pauses: sleep and the events handled in them
    double sleptUs = 0;   // the sleep alone
    double cpuUs = 0;     // the process's CPU time
};

// Running totals of the hooked pauses.
struct Pauses {
    int requests = 0;
    double waitedUs = 0;
};

// Runs Start; after `warmUpMs` the counters are taken, after `measureMs` more again and the
// loop is stopped.
Stretch runOurs(MonitorPanel &w, const Pauses &pauses, const SleepCountingClock &sleeps, int warmUpMs,
                int measureMs) {
    Stretch s;
    QElapsedTimer clock;
    clock.start();
    int requestsAtStart = 0;
    double waitedAtStart = 0;
    double sleptAtStart = 0;
    double cpuAtStart = 0;
    Clock::time_point start;
    bool measuring = false;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!measuring && clock.elapsed() >= warmUpMs) {
            measuring = true;
            requestsAtStart = pauses.requests;
            waitedAtStart = pauses.waitedUs;
            sleptAtStart = sleeps.sleptUs;
            cpuAtStart = cpuSeconds();
            start = Clock::now();
        } else if (measuring && clock.elapsed() >= warmUpMs + measureMs) {
            s.requests = pauses.requests - requestsAtStart;
            s.waitedUs = pauses.waitedUs - waitedAtStart;
            s.sleptUs = sleeps.sleptUs - sleptAtStart;
            s.wallUs = microsecondsSince(start);
            s.cpuUs = (cpuSeconds() - cpuAtStart) * 1e6;
            tick.stop();
            w.stop();
        }
    });
    tick.start();
    w.start();
    tick.stop();
    return s;
}

// `sweeps` sweeps of two status reads, each after a pause of `pauseMs` outside the timing.
bool runLibmodbus(modbus_t *ctx, int sweeps, quint32 pauseMs, double &timeUs, double &cpuUs) {
    uint16_t values[17];
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int node : {kNodeA, kNodeB}) {
            delayMs(pauseMs);
            const double cpuStart = cpuSeconds();
            const auto start = Clock::now();
            const bool ok = modbus_set_slave(ctx, node) == 0 &&
                            modbus_read_registers(ctx, kStatusAddress, 17, values) == 17;
            timeUs += microsecondsSince(start);
            cpuUs += (cpuSeconds() - cpuStart) * 1e6;
            if (!ok)
                return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    SleepCountingClock sleeps;
    const int chunkSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    ScriptedPromptService prompts;
    PromptServiceGuard promptGuard(&prompts);

    initProgramState();
    initCommState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    ProgramState &s = programState();
    selectFirmwareAndModel(18, 14);
    s.showScanResults = false;
    s.programStarted = true;

    bench::Peer peer;
    // Running starters whose measured values step at every read.
    if (!peer.startTcp({QStringLiteral("--node"), QStringLiteral("%1,%2").arg(kNodeA).arg(kNodeB),
                        QStringLiteral("--fault"), QStringLiteral("motor-running on"), QStringLiteral("--signal-ripple"),
                        QStringLiteral("3")}))
        return 1;

    // The program object as the program body makes it, over the benchmark's link.
    DriveLink link;
    Program program(s, programEvents(), fileState(), link, busOwner(), commStateData());
    CommErrorDialog errorDialog(program);
    ScanResultDialog scanResult(program);
    NodePickerDialog nodePicker(program);
    DriveLinkSettings network;
    network.medium = 1;
    network.tcpInterface = 14;
    link.setSettings(network);
    ModbusSettings settings = link.buildModbusSettings();  // the program's defaults
    // The default request delay (hundreds of milliseconds) would leave a handful of sweeps to
    // count; the loop is timed with a pause of 0 before each request, the default printed beside.
    const quint32 defaultPauseMs = settings.delay.betweenCommands;
    settings.delay.betweenCommands = 0;
    settings.tcpHost = QStringLiteral("127.0.0.1");
    settings.tcpPort = peer.port();
    settings.medium = zmmModbusTcp;
    if (!link.gateway().open(settings)) {
        std::fprintf(stderr, "cannot open the link to the simulator\n");
        return 1;
    }
    s.commOnline = true;
    commStateData().portOpen = true;
    for (int node : {kNodeA, kNodeB})
        s.networkNodes[size_t(node)].nodeId = true;
    s.networkScanned = true;
    s.deviceAddress = kNodeA;

    Pauses pauses;
    link.gateway().master().setDelayFunction([&](quint32 ms, const bool *cancel) {
        ++pauses.requests;
        const auto start = Clock::now();
        delayMs(ms, cancel);
        pauses.waitedUs += microsecondsSince(start);
    });

    MonitorPanel w(program);
    w.show();
    QCoreApplication::processEvents();
    if (!pick(w, 1, kSlotPhaseA, kNodeA) || !pick(w, 2, kSlotPhaseA, kNodeB) || !pick(w, 3, kSlotPowerFactor, kNodeA) ||
        !pick(w, 4, kSlotPhaseB, kNodeB)) {
        std::fprintf(stderr, "cannot pick the meters' signals and nodes\n");
        return 1;
    }

    modbus_t *ctx = modbus_new_tcp("127.0.0.1", peer.port());
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus cannot connect\n");
        return 1;
    }
    modbus_set_response_timeout(ctx, 1, 0);

    const quint32 pauseMs = settings.delay.betweenCommands;
    Stretch ours;
    double libmodbusUs = 0;
    double libmodbusCpuUs = 0;
    int libmodbusSweeps = 0;
    for (int chunk = 0; chunk < kChunks; ++chunk) {
        const Stretch st = runOurs(w, pauses, sleeps, kWarmUpMs, chunkSeconds * 1000);
        ours.requests += st.requests;
        ours.wallUs += st.wallUs;
        ours.waitedUs += st.waitedUs;
        ours.sleptUs += st.sleptUs;
        ours.cpuUs += st.cpuUs;
        // As many sweeps as ours made, so both spend about as long.
        const int sweeps = std::max(1, st.requests / 2);
        if (!runLibmodbus(ctx, sweeps, pauseMs, libmodbusUs, libmodbusCpuUs)) {
            std::fprintf(stderr, "libmodbus request failed\n");
            return 1;
        }
        libmodbusSweeps += sweeps;
    }
    modbus_close(ctx);
    modbus_free(ctx);

    const double oursSweeps = ours.requests / 2.0;
    const double oursBusyUs = ours.wallUs - ours.sleptUs;
    const double oursCoreUs = ours.wallUs - ours.waitedUs;
    const auto rate = [](double sweeps, double us) { return us > 0 ? sweeps / (us / 1e6) : 0; };
    const double oursRate = rate(oursSweeps, oursBusyUs);
    const double oursCoreRate = rate(oursSweeps, oursCoreUs);
    const double libmodbusRate = rate(libmodbusSweeps, libmodbusUs);
    const auto perSweepUs = [oursSweeps](double us) { return oursSweeps > 0 ? us / oursSweeps : 0.0; };
    std::printf("monitor: four meters on units %d and %d over TCP, %d chunks\n", kNodeA, kNodeB, kChunks);
    std::printf("  ours       %6.0f sweeps in %8.1f ms less %8.1f ms asleep: %8.1f sweeps/s\n", oursSweeps,
                ours.wallUs / 1000, ours.sleptUs / 1000, oursRate);
    std::printf("  libmodbus  %6d sweeps in %8.1f ms (each request after a pause of %u ms): %8.1f sweeps/s\n",
                libmodbusSweeps, libmodbusUs / 1000, pauseMs, libmodbusRate);
    std::printf("  per sweep of ours: %.1f us of work (%.1f us of it the window's events inside the pauses), "
                "%.1f us asleep\n",
                perSweepUs(oursBusyUs), perSweepUs(ours.waitedUs - ours.sleptUs), perSweepUs(ours.sleptUs));
    const double busyPerSweepMs = oursRate > 0 ? 1000 / oursRate : 0;
    std::printf("  fixed waits: DelayMs(%u) before each request, %.3f ms per sweep of ours (%.1f sweeps/s with them)\n",
                pauseMs, perSweepUs(ours.waitedUs) / 1000, rate(oursSweeps, ours.wallUs));
    std::printf("  with the default request delay of %u ms: %.1f ms per sweep, %.2f sweeps/s\n", defaultPauseMs,
                busyPerSweepMs + 2.0 * defaultPauseMs, 1000 / (busyPerSweepMs + 2.0 * defaultPauseMs));
    std::printf("ratio monitor %.2f\n", libmodbusRate > 0 ? oursRate / libmodbusRate : 0.0);
    std::printf("ratio monitor core %.2f\n", libmodbusRate > 0 ? oursCoreRate / libmodbusRate : 0.0);
    std::printf("cpu per sweep monitor %.1f libmodbus %.1f\n", perSweepUs(ours.cpuUs),
                libmodbusSweeps > 0 ? libmodbusCpuUs / libmodbusSweeps : 0.0);
    std::fflush(stdout);

    // No signal selected: the loop only waits for events.
    for (int n = 1; n <= kMonitorMeters; ++n)
        w.signalSelector(n)->setCurrentIndex(0);
    const int requestsBefore = pauses.requests;
    double cpuStart = 0;
    Clock::time_point wallStart;
    double cpuUsed = 0;
    double wallUsed = 0;
    {
        QElapsedTimer clock;
        clock.start();
        bool measuring = false;
        QTimer tick;
        tick.setInterval(50);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!measuring && clock.elapsed() >= 300) {
                measuring = true;
                cpuStart = cpuSeconds();
                wallStart = Clock::now();
            } else if (measuring && clock.elapsed() >= 300 + chunkSeconds * 1000) {
                cpuUsed = cpuSeconds() - cpuStart;
                wallUsed = microsecondsSince(wallStart) / 1e6;
                tick.stop();
                w.stop();
            }
        });
        tick.start();
        w.start();
    }
    std::printf("  no signal selected: %.3f s of CPU in %.3f s, %d requests\n", cpuUsed, wallUsed,
                pauses.requests - requestsBefore);
    std::printf("cpu idle monitor %.1f %%\n", wallUsed > 0 ? 100.0 * cpuUsed / wallUsed : 0.0);

    if (!prompts.shownTexts().isEmpty())
        std::fprintf(stderr, "boxes shown: %s\n", qPrintable(prompts.shownTexts().join(QLatin1String(" | "))));
    return prompts.shownTexts().isEmpty() && oursSweeps > 0 ? 0 : 1;
}
