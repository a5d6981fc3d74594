// The trend recorder's speed:
//
//   ratio trend <x.xx>
//       Sweeps per second of the acquisition loop with six channels on two starters of one
//       simulated TCP network (one status read per starter and sweep) / sweeps per second of a
//       plain libmodbus loop sending the same two requests per sweep. Our master waits
//       DelayMs(0) before each request; that wait is measured where it happens and taken off
//       our time (printed beside), and the libmodbus loop pauses with the same wait before each
//       request, only its requests timed. The two take turns in chunks.
//   load <ms>      A 50,000-record trend file scanned and loaded into the chart.
//   csv <ms>       The CSV of a full sample ring.
//
// usage: bench_trend [sweeps]     (default 400)

#include "../simpeer.h"
#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/zanshared.h"
#include "platform/promptservice.h"
#include "trend/trendacquisition.h"
#include "trend/trendchart.h"
#include "trend/trendfile.h"
#include "trend/trendstate.h"
#include "trend/trendtime.h"

#include <QApplication>
#include <qcustomplot.h>
#include <QTemporaryDir>

#include <modbus/modbus.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using kln2::bench::Clock;
using kln2::bench::median;
using kln2::bench::microsecondsSince;
using kln2::bench::Peer;

constexpr int kChunks = 8;
const int kNodes[2] = {5, 7};

void selectSimulatorsDrive() {
    using namespace kln2;
    InitProgramState();
    InitCommState();
    InitTrendState();
    RebuildParameterTables(kFirstBuild);
    BuildFirmwareList();
    BuildModelList();
    SelectFirmwareAndModel(18, 14);
}

// Stops the loop after a number of sweeps.
class CountingHost final : public kln2::TrendLoopHost {
public:
    explicit CountingHost(kln2::TrendAcquisition *&loop) : m_loop(loop) {}
    void SetupChannels() override {
        loopStart = lastSweep = Clock::now();
        if (waited)
            waitedAtStart = waitedAtLastSweep = *waited;
    }
    void SweepDone() override {
        // Each sweep's time less the waits made in it.
        const double w = waited ? *waited : 0;
        sweepTimes.push_back(microsecondsSince(lastSweep) - (w - waitedAtLastSweep));
        lastSweep = Clock::now();
        waitedAtLastSweep = w;
        if (++sweeps >= target && m_loop)
            m_loop->RequestStop();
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

bool benchLoop(int sweeps) {
    Peer peer;
    if (!peer.startTcp({QStringLiteral("--node"), QStringLiteral("5,7")}))
        return false;

    kln2::DriveLink link;
    kln2::TZanModbus_Settings settings;
    settings.Clear();
    settings.Medium = kln2::zmmModbusTcp;
    settings.TcpHost = QStringLiteral("127.0.0.1");
    settings.TcpPort = peer.port();
    settings.Delay.BetweenCommands = 0;
    settings.Timeout.Response = 1000;
    auto &master = link.Gateway().Master();
    double waitedUs = 0;
    master.setDelayFunction([&waitedUs](quint32 ms, const bool *cancel) {
        const auto start = Clock::now();
        kln2::DelayMs(ms, cancel);
        waitedUs += microsecondsSince(start);
    });
    kln2::State().NetworkScanned = true;

    // Channels 1, 3, 5 on node 5 and 2, 4, 6 on node 7, signals of group 1 (slots 2..7).
    kln2::TrendAcquisitionSetup setup;
    setup.MultiDrop = true;
    for (int n = 1; n <= 6; ++n) {
        setup.Nodes[size_t(n - 1)] = quint16(kNodes[(n - 1) % 2]);
        setup.Slots[size_t(n - 1)] = n + 1;
    }

    kln2::TrendAcquisition *current = nullptr;
    CountingHost host(current);
    host.waited = &waitedUs;
    kln2::TrendAcquisition loop(nullptr, &host);
    current = &loop;

    double oursUs = 0, oursWaitUs = 0;
    int oursSweeps = 0;
    std::vector<double> libmodbusTimes;
    int libmodbusSweeps = 0;
    const int perChunk = std::max(1, sweeps / kChunks);
    for (int done = 0; done < sweeps; done += perChunk) {
        const int n = std::min(perChunk, sweeps - done);
        if (!link.Gateway().Open(settings)) {
            std::fprintf(stderr, "our master cannot connect\n");
            return false;
        }
        kln2::State().CommOnline = true;
        kln2::CommStateData().PortOpen = true;
        host.sweeps = 0;
        host.target = n;
        // From the end of the set-up (its scaling reads are not sweeps) to the loop's return.
        const auto outcome = loop.Run(setup);
        const double total = microsecondsSince(host.loopStart);
        const double waitedBefore = host.waitedAtStart;
        if (outcome != kln2::TrendAcquisition::Outcome::Ran || host.sweeps != n) {
            std::fprintf(stderr, "the loop did not run its sweeps\n");
            return false;
        }
        oursUs += total;
        oursWaitUs += waitedUs - waitedBefore;
        oursSweeps += n;
        link.Gateway().Close();
        kln2::State().CommOnline = false;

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
        for (int s = 0; s < n && ok; ++s) {
            double sweepUs = 0;
            for (int node : kNodes) {
                kln2::DelayMs(0);
                modbus_set_slave(ctx, node);
                const auto t0 = Clock::now();
                ok = modbus_read_registers(ctx, 2000, 17, values.data()) == 17 && ok;
                sweepUs += microsecondsSince(t0);
            }
            libmodbusTimes.push_back(sweepUs);
            ++libmodbusSweeps;
        }
        modbus_close(ctx);
        modbus_free(ctx);
        if (!ok) {
            std::fprintf(stderr, "libmodbus request failed\n");
            return false;
        }
    }
    // Rates from the median sweep of each, so a moment of load on the shared machine does not
    // decide the figure.
    const double oursMedian = median(host.sweepTimes);
    const double libmodbusMedian = median(libmodbusTimes);
    std::printf("loop: %d sweeps each, six channels on two starters\n", oursSweeps);
    std::printf("  ours less its waits     median %8.1f us per sweep (%.0f sweeps/s; mean %.1f us)\n", oursMedian,
                1e6 / oursMedian, (oursUs - oursWaitUs) / oursSweeps);
    std::printf("  its waits (DelayMs(0))  %8.1f us per sweep, excluded\n", oursWaitUs / oursSweeps);
    std::printf("  libmodbus               median %8.1f us per sweep (%.0f sweeps/s; %d sweeps)\n", libmodbusMedian,
                1e6 / libmodbusMedian, libmodbusSweeps);
    std::printf("ratio trend %.2f\n", libmodbusMedian / oursMedian);
    std::fflush(stdout);
    return true;
}

bool benchLoadAndCsv() {
    using namespace kln2;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.KLN2O"));
    TrendState &t = Trend();
    for (int k = 0; k < kTrendChannels; ++k) {
        t.SignalSlots[size_t(k)] = k + 2;
        t.SignalTexts[size_t(k)] = QStringLiteral("Signal %1").arg(k + 1);
        t.TrendScaleMax[size_t(k)] = 100 * kFixedOne;
    }
    t.TrendRecording = true;
    if (!WriteTrendFileHeader(path))
        return false;
    TTrendValues values{};
    for (int r = 0; r < 50000; ++r) {
        for (int k = 0; k < kTrendChannels; ++k)
            values[size_t(k)] = qint64((r * (k + 3)) % 1000) * 1000;
        WriteTrendRecord(values, false);
    }
    if (!CloseTrendFile() || t.TrendFileRecordCount != 50000) {
        std::fprintf(stderr, "the trend file was not written\n");
        return false;
    }
    t.TrendRecording = false;

    std::vector<double> loads;
    for (int round = 0; round < 3; ++round) {
        TrendChart chart;
        chart.resize(900, 400);
        const auto start = Clock::now();
        int records = 0;
        const bool ok = ScanTrendFile(path, 0, records);
        t.PlaybackRecordCount = records;
        if (!ok || records != 50000 || !LoadWholeTrendFile(path, &chart) || chart.PointCount() != 50000) {
            std::fprintf(stderr, "the trend file did not load\n");
            return false;
        }
        chart.plot()->replot();
        loads.push_back(microsecondsSince(start) / 1000.0);
    }
    std::printf("load %.1f ms (50,000 records into the chart, median of 3; target under 500)\n", median(loads));

    std::vector<double> csvs;
    TTrendSample sample;
    for (int i = 0; i < 50003; ++i) {
        sample.Time = 45000.5 + i / 86400.0;
        sample.Values.fill(qint64(i) * 10);
        SampleRing().PushSample(sample);
    }
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        if (!WriteTrendCsvFile(dir.filePath(QStringLiteral("ring.CSV"))))
            return false;
        csvs.push_back(microsecondsSince(start) / 1000.0);
    }
    std::printf("csv %.1f ms (a full ring of 50,000 samples, median of 5; target under 100)\n", median(csvs));
    std::fflush(stdout);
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

    kln2::ScriptedPromptService prompts;
    prompts.setObserver([](const kln2::Prompt &prompt, kln2::PromptButton) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(prompt.text));
    });
    kln2::PromptServiceGuard guard(&prompts);

    selectSimulatorsDrive();
    bool ok = benchLoop(sweeps);
    ok = benchLoadAndCsv() && ok;
    return ok && prompts.shown().isEmpty() ? 0 : 1;
}
