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
// Then, in a pass of their own that is not timed, the system calls and sleeps per request of
// ours (its waits left out) and of the paused libmodbus loop (the pause left out):
//     syscalls <medium> <ours|libmodbus> <x.xx>
//     sleeps <medium> <ours|libmodbus> <x.xx>
// They do not depend on the machine's load, so a change of the request path shows in them
// whatever else runs. Counting system calls needs root (see syscallcount.h); without it the
// lines say why instead.
//
// Ours and the two libmodbus loops take turns in chunks, so a change of the machine's load
// during the run hits all of them alike.
//
// usage: bench_modbus_read [rounds] [tcp|pty]     (default 200 rounds, both media)

#include "../simpeer.h"
#include "../syscallcount.h"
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
using kln2::bench::connectLibmodbus;
using kln2::bench::median;
using kln2::bench::microsecondsSince;
using kln2::bench::Peer;
using kln2::bench::SyscallCounter;
using kln2::bench::SyscallTally;

constexpr int kFirst = 1001;
constexpr int kLast = 1113;
constexpr int kBlock = 18;
constexpr int kChunks = 8;
// Rounds of the pass that counts system calls.
constexpr int kCountedRounds = 20;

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

// The counting pass: every request of ours as one stretch, its hooked waits left out (the hook
// reads `*counting`).
bool countOurs(kln2::ModbusMaster &master, SyscallTally &tally, SyscallTally *&counting) {
    std::vector<quint16> values(kBlock);
    counting = &tally;
    bool ok = true;
    for (int round = 0; round < kCountedRounds && ok; ++round) {
        for (const Block &b : blocks()) {
            tally.begin();
            ok = master.readHoldingRegisters(1, quint16(b.first), std::span<quint16>(values.data(), size_t(b.count)),
                                             nullptr);
            tally.end();
            if (!ok)
                break;
        }
    }
    counting = nullptr;
    return ok;
}

bool countLibmodbus(modbus_t *ctx, SyscallTally &tally) {
    std::vector<uint16_t> values(kBlock);
    for (int round = 0; round < kCountedRounds; ++round) {
        for (const Block &b : blocks()) {
            kln2::delayMs(0);
            tally.begin();
            const int n = modbus_read_registers(ctx, b.first, b.count, values.data());
            tally.end();
            if (n != b.count)
                return false;
        }
    }
    return true;
}

bool countMedium(const char *name, bool tcp, const Peer &peer, kln2::ModbusMaster &master,
                 const kln2::ModbusSettings &settings, SyscallTally *&counting) {
    const SyscallCounter counter;
    if (!counter.available()) {
        std::printf("syscalls %s: not counted, %s\n", name, counter.whyNot().c_str());
        std::fflush(stdout);
        return true;
    }
    SyscallTally ours(counter);
    SyscallTally anchor(counter);
    if (!master.open(settings) || !countOurs(master, ours, counting)) {
        std::fprintf(stderr, "%s: our master failed while counting\n", name);
        return false;
    }
    master.close();
    modbus_t *ctx = connectLibmodbus(peer, tcp);
    const bool ok = ctx && countLibmodbus(ctx, anchor);
    if (ctx) {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: libmodbus failed while counting\n", name);
        return false;
    }
    std::printf("syscalls %s ours %.2f\n", name, ours.callsPerStretch());
    std::printf("syscalls %s libmodbus %.2f\n", name, anchor.callsPerStretch());
    std::printf("sleeps %s ours %.2f\n", name, ours.sleepsPerStretch());
    std::printf("sleeps %s libmodbus %.2f\n", name, anchor.sleepsPerStretch());
    std::fflush(stdout);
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
    SyscallTally *counting = nullptr;
    master.setDelayFunction([&waitedUs, &counting](quint32 ms, const bool *cancel) {
        if (counting) {
            counting->exclude([&] { kln2::delayMs(ms, cancel); });
            return;
        }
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

        modbus_t *ctx = connectLibmodbus(peer, tcp);
        if (!ctx) {
            std::fprintf(stderr, "%s: libmodbus cannot connect\n", name);
            return false;
        }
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
    return countMedium(name, tcp, peer, master, settings, counting);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    bool ok = true;
    if (only.isEmpty() || only == "tcp")
        ok = benchMedium("tcp", true, rounds) && ok;
    if (only.isEmpty() || only == "pty")
        ok = benchMedium("pty", false, rounds) && ok;
    return ok ? 0 : 1;
}
