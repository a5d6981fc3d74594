// Time per request of our Modbus master against a plain libmodbus client loop, both reading
// the simulated starter's parameters (1001-1113 in blocks of at most 18), over TCP and over a
// pty pair, with the between-commands delay at 0. Prints per medium
//     ratio <medium> <x.xx>     = median(ours - its waits) / median(libmodbus after the same wait)
//
// Every request of ours waits DelayMs(0) before it sends. That wait is measured where it
// happens (the master's delay is hooked) and taken off that very request, so no separately
// sampled sleep is subtracted. The wait also lets both ends of the link fall idle, and waking up
// again costs time on both sides that a back-to-back loop never pays; so the anchor is the same
// libmodbus loop pausing with the same DelayMs(0) before each request, only the request timed.
// The back-to-back libmodbus loop is printed for comparison.
//
// Ours and the two libmodbus loops take turns in chunks, so a change of the machine's load
// during the run hits all of them alike.
//
// usage: bench_modbus_read [rounds]     (default 200)

#include "../simpeer.h"
#include "comm/modbusmaster.h"
#include "foundation/delay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <modbus/modbus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using kln2::bench::Clock;
using kln2::bench::median;
using kln2::bench::microsecondsSince;
using kln2::bench::Peer;

constexpr int kFirst = 1001;
constexpr int kLast = 1113;
constexpr int kBlock = 18;
constexpr int kChunks = 8;

struct Block {
    int first;
    int count;
};

std::vector<Block> blocks() {
    std::vector<Block> list;
    for (int first = kFirst; first <= kLast; first += kBlock)
        list.push_back({first, std::min(kBlock, kLast - first + 1)});
    return list;
}

// One chunk of rounds with our master, each request's time less the waits it made (`waitedUs`
// is what the master's hooked delay has spent); false on the first failed request.
bool runOurs(kln2::ModbusMaster &master, const double &waitedUs, int rounds, std::vector<double> &times,
             std::vector<double> &waits) {
    std::vector<quint16> values(kBlock);
    for (int round = 0; round < rounds; ++round) {
        for (const Block &b : blocks()) {
            const double waitedBefore = waitedUs;
            const auto start = Clock::now();
            const bool ok =
                master.readHoldingRegisters(1, quint16(b.first), std::span<quint16>(values.data(), size_t(b.count)), nullptr);
            const double total = microsecondsSince(start);
            const double waited = waitedUs - waitedBefore;
            times.push_back(total - waited);
            waits.push_back(waited);
            if (!ok)
                return false;
        }
    }
    return true;
}

// With `pause`, DelayMs(0) before each request, outside the time taken.
bool runLibmodbus(modbus_t *ctx, int rounds, bool pause, std::vector<double> &times) {
    std::vector<uint16_t> values(kBlock);
    for (int round = 0; round < rounds; ++round) {
        for (const Block &b : blocks()) {
            if (pause)
                kln2::delayMs(0);
            const auto start = Clock::now();
            const int n = modbus_read_registers(ctx, b.first, b.count, values.data());
            times.push_back(microsecondsSince(start));
            if (n != b.count)
                return false;
        }
    }
    return true;
}

bool benchMedium(const char *name, bool tcp, int rounds) {
    Peer peer;
    if (!(tcp ? peer.startTcp() : peer.startPty()))
        return false;

    kln2::ModbusSettings settings;
    settings.medium = tcp ? kln2::zmmModbusTcp : kln2::zmmModbusRtu;
    settings.tcpHost = QStringLiteral("127.0.0.1");
    settings.tcpPort = peer.port();
    settings.serialPortName = peer.masterPath();
    settings.serialBaud = 19200;
    settings.delay.betweenCommands = 0;
    settings.timeout.response = 1000;
    kln2::ModbusMaster master;
    double waitedUs = 0;
    master.setDelayFunction([&waitedUs](quint32 ms, const bool *cancel) {
        const auto start = Clock::now();
        kln2::delayMs(ms, cancel);
        waitedUs += microsecondsSince(start);
    });
    master.m_evtError = [](kln2::ModbusResult, const QString &text, bool,
                           kln2::ModbusErrorAction &action) {
        std::fprintf(stderr, "master: %s\n", qPrintable(text));
        action = kln2::meaAbort;
    };

    std::vector<double> ours;
    std::vector<double> anchor;
    std::vector<double> pausedAnchor;
    std::vector<double> waits;
    const int perChunk = std::max(1, rounds / kChunks);
    for (int done = 0; done < rounds; done += perChunk) {
        const int n = std::min(perChunk, rounds - done);
        if (!master.open(settings) || !runOurs(master, waitedUs, n, ours, waits)) {
            std::fprintf(stderr, "%s: our master failed\n", name);
            return false;
        }
        master.close();  // one master on the pty at a time

        modbus_t *ctx = tcp ? modbus_new_tcp("127.0.0.1", peer.port())
                            : modbus_new_rtu(peer.masterPath().toLocal8Bit().constData(), 19200, 'N', 8, 1);
        if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "%s: libmodbus cannot connect\n", name);
            if (ctx)
                modbus_free(ctx);
            return false;
        }
        modbus_set_response_timeout(ctx, 1, 0);
        const bool ok = runLibmodbus(ctx, n, false, anchor) && runLibmodbus(ctx, n, true, pausedAnchor);
        modbus_close(ctx);
        modbus_free(ctx);
        if (!ok) {
            std::fprintf(stderr, "%s: libmodbus request failed\n", name);
            return false;
        }
    }

    const double oursMedian = median(ours);
    const double anchorMedian = median(pausedAnchor);
    std::printf("%s: %zu requests each\n", name, ours.size());
    std::printf("  ours less its waits         median %9.1f us per request\n", oursMedian);
    std::printf("  its waits (DelayMs(0))      median %9.1f us per request\n", median(waits));
    std::printf("  libmodbus after DelayMs(0)  median %9.1f us per request\n", anchorMedian);
    std::printf("  libmodbus back to back      median %9.1f us per request\n", median(anchor));
    std::printf("ratio %s %.2f\n", name, anchorMedian > 0 ? oursMedian / anchorMedian : 0.0);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    bool ok = benchMedium("tcp", true, rounds);
    ok = benchMedium("pty", false, rounds) && ok;
    return ok ? 0 : 1;
}
