// Whole-set parameter read and write against the simulated starter, over TCP and over a pty
// pair, measured two ways:
//
//   ratio <medium> <read|write> <x.xx>
//       With the between-commands delay at 0: median over the rounds of (ours - its waits -
//       its settle pauses) / median of the libmodbus anchor. The anchor is a plain libmodbus
//       loop sending the very requests our transfer sent (the same access codes, running-state
//       reads and blocks, in the same order), pausing with the same DelayMs(0) before each
//       request as our master does, only the requests timed.
//   syscalls <medium> <read|write> <ours|libmodbus> <x.xx>
//   sleeps <medium> <read|write> <ours|libmodbus> <x.xx>
//       In a pass of their own, not timed: system calls and sleeps per request of one transfer
//       of ours (its waits and settle pauses left out) and of the libmodbus loop (its pauses
//       left out). They do not depend on the machine's load. Counting system calls needs root
//       (see syscallcount.h); without it a line says why instead.
//   floor <medium> <read|write> <x.xx>
//       At the setup's default delay (10 units of 10 ms before every request): the measured
//       time / (requests x that delay).
//
// A transfer's time runs from the call to its return. The waits of our master (the delay
// before each request, and after a failed attempt) and the fixed pauses of 250 ms that the drive
// gets after each written range and after a read are measured where they happen (the master's
// delay and the settle pause are hooked) and taken off that very transfer. Ours and libmodbus
// take turns round by round, so a change of the machine's load hits both alike.
//
// usage: bench_transfer [rounds] [floor-rounds] [tcp|pty]     (defaults 30 and 2, both media)

#include "../simpeer.h"
#include "../syscallcount.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/parametertransfer.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/delay.h"
#include "platform/promptservice.h"

#include <QApplication>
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
using kln2::bench::SyscallCounter;
using kln2::bench::SyscallTally;

// The setup's default between-commands delay: 10 units of 10 ms.
constexpr quint32 kDefaultDelayMs = 100;

enum class Direction { Read, Write };

const char *nameOf(Direction d) { return d == Direction::Read ? "read" : "write"; }

// One request as it went out, enough to send it again.
struct Request {
    int function = 0;
    int address = 0;
    int count = 0;
    std::vector<uint16_t> values;
};

int wordAt(const QByteArray &pdu, int at) { return (quint8(pdu.at(at)) << 8) | quint8(pdu.at(at + 1)); }

Request parseFrame(const QByteArray &frame, bool tcp) {
    // The PDU: after the MBAP header on TCP, between node byte and CRC on RTU.
    const QByteArray pdu = tcp ? frame.mid(7) : frame.mid(1, frame.size() - 3);
    Request r;
    r.function = quint8(pdu.at(0));
    r.address = wordAt(pdu, 1);
    r.count = wordAt(pdu, 3);
    if (r.function == 16)
        for (int k = 0; k < r.count; ++k)
            r.values.push_back(uint16_t(wordAt(pdu, 6 + 2 * k)));
    return r;
}

// The program's model of the simulator's default starter (firmware 4.01, KLN2-361).
void selectSimulatorsDrive() {
    using namespace kln2;
    initProgramState();
    initCommState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    selectFirmwareAndModel(18, 14);
}

class Bench {
public:
    Bench(const char *medium, bool tcp, Peer &peer) : m_medium(medium), m_tcp(tcp), m_peer(peer) {
        auto &master = m_link.gateway().master();
        master.m_evtSend = [this](const QByteArray &frame) {
            if (m_recording)
                m_sent.push_back(parseFrame(frame, m_tcp));
            ++m_sends;
            m_sentAt = Clock::now();
            m_phases.beforeSend += std::chrono::duration<double, std::micro>(m_sentAt - m_waitedUntil).count();
        };
        master.m_evtReceive = [this](const QByteArray &) {
            m_answeredAt = Clock::now();
            m_phases.answer += std::chrono::duration<double, std::micro>(m_answeredAt - m_sentAt).count();
        };
        master.setDelayFunction([this](quint32 ms, const bool *cancel) {
            if (m_counting) {
                m_counting->exclude([&] { kln2::delayMs(ms, cancel); });
                return;
            }
            const auto start = Clock::now();
            if (m_answeredAt > m_sentAt)
                m_phases.afterAnswer += std::chrono::duration<double, std::micro>(start - m_answeredAt).count();
            kln2::delayMs(ms, cancel);
            m_waitUs += microsecondsSince(start);
            m_waitedUntil = Clock::now();
        });
        kln2::setSettleWait([this](quint32 ms) {
            if (m_counting) {
                m_counting->exclude([&] { kln2::delayMs(ms); });
                return;
            }
            const auto start = Clock::now();
            if (m_answeredAt > m_sentAt)
                m_phases.afterAnswer += std::chrono::duration<double, std::micro>(start - m_answeredAt).count();
            kln2::delayMs(ms);
            m_settleUs += microsecondsSince(start);
            // The time after the pause up to the next wait is the transfer's own again.
            m_answeredAt = Clock::now();
        });
    }
    ~Bench() { kln2::setSettleWait(nullptr); }

    bool open(quint32 delayMs) {
        kln2::ModbusSettings s;
        s.clear();
        s.medium = m_tcp ? kln2::zmmModbusTcp : kln2::zmmModbusRtu;
        s.tcpHost = QStringLiteral("127.0.0.1");
        s.tcpPort = m_peer.port();
        s.serialPortName = m_peer.masterPath();
        s.serialBaud = 19200;
        s.delay.betweenCommands = delayMs;
        s.timeout.response = 1000;
        const bool ok = m_link.gateway().open(s);
        kln2::programState().commOnline = ok;
        return ok;
    }
    void close() {
        m_link.gateway().close();
        kln2::programState().commOnline = false;
    }

    // One transfer of ours: microseconds without the settle pauses, and its requests; with
    // `withoutWaits` also without the master's waits.
    bool runOurs(Direction d, double &us, int &requests, bool withoutWaits = false) {
        m_sends = 0;
        m_settleUs = 0;
        m_waitUs = 0;
        m_phases = Phases();
        m_waitedUntil = m_sentAt = m_answeredAt = Clock::now();
        const auto start = Clock::now();
        const bool ok = d == Direction::Read ? kln2::receiveAllParameters(m_link, 0)
                                             : kln2::transmitAllParameters(m_link, 0, 0);
        us = microsecondsSince(start) - m_settleUs - (withoutWaits ? m_waitUs : 0);
        m_lastSettleUs = m_settleUs;
        m_lastWaitUs = m_waitUs;
        requests = m_sends;
        return ok;
    }

    // The requests of one transfer, recorded once for the libmodbus loop.
    bool record(Direction d) {
        m_sent.clear();
        m_recording = true;
        double us = 0;
        int requests = 0;
        const bool ok = runOurs(d, us, requests);
        m_recording = false;
        return ok && !m_sent.empty();
    }

    // The recorded requests through libmodbus, each after DelayMs(0) as ours waits it; only the
    // requests are timed (or, with `tally`, counted).
    bool runLibmodbus(double &us, SyscallTally *tally = nullptr) {
        modbus_t *ctx = kln2::bench::connectLibmodbus(m_peer, m_tcp);
        if (!ctx)
            return false;
        std::vector<uint16_t> words(125);
        bool ok = true;
        us = 0;
        for (const Request &r : m_sent) {
            kln2::delayMs(0);
            if (tally)
                tally->begin();
            const auto start = Clock::now();
            const int n = r.function == 16 ? modbus_write_registers(ctx, r.address, r.count, r.values.data())
                                           : modbus_read_registers(ctx, r.address, r.count, words.data());
            us += microsecondsSince(start);
            if (tally)
                tally->end();
            if (n != r.count) {
                ok = false;
                break;
            }
        }
        modbus_close(ctx);
        modbus_free(ctx);
        return ok;
    }

    bool ratio(Direction d, int rounds) {
        if (!open(0) || !record(d)) {
            std::fprintf(stderr, "%s %s: our transfer failed\n", m_medium, nameOf(d));
            return false;
        }
        close();
        std::vector<double> ours, anchor, waits;
        std::vector<double> beforeSend, answer, afterAnswer;
        int requests = 0;
        for (int round = 0; round < rounds; ++round) {
            double us = 0;
            if (!open(0) || !runOurs(d, us, requests, true)) {
                std::fprintf(stderr, "%s %s: our transfer failed\n", m_medium, nameOf(d));
                return false;
            }
            close();  // one master on the pty at a time
            ours.push_back(us);
            waits.push_back(m_lastWaitUs);
            beforeSend.push_back(m_phases.beforeSend);
            answer.push_back(m_phases.answer);
            afterAnswer.push_back(m_phases.afterAnswer);
            if (!runLibmodbus(us)) {
                std::fprintf(stderr, "%s %s: libmodbus request failed\n", m_medium, nameOf(d));
                return false;
            }
            anchor.push_back(us);
        }
        const double oursMedian = median(ours);
        const double anchorMedian = median(anchor);
        std::printf("%s %s: %d requests a transfer, %d rounds\n", m_medium, nameOf(d), requests, rounds);
        std::printf("  ours less waits and settles  median %10.1f us a transfer\n", oursMedian);
        std::printf("  libmodbus after DelayMs(0)   median %10.1f us a transfer\n", anchorMedian);
        std::printf("  waits, not counted           median %10.1f us a transfer\n", median(waits));
        std::printf("  ours from waits to sends     median %10.1f us a transfer\n", median(beforeSend));
        std::printf("  ours from sends to answers   median %10.1f us a transfer\n", median(answer));
        std::printf("  ours from answers to waits   median %10.1f us a transfer\n", median(afterAnswer));
        std::printf("  settle pauses, not counted: %.1f ms a transfer\n", m_lastSettleUs / 1000.0);
        std::printf("ratio %s %s %.2f\n", m_medium, nameOf(d), anchorMedian > 0 ? oursMedian / anchorMedian : 0.0);
        std::fflush(stdout);
        return true;
    }

    // System calls and sleeps per request, ours against the libmodbus loop of the same requests.
    bool count(Direction d) {
        const SyscallCounter counter;
        if (!counter.available()) {
            std::printf("syscalls %s %s: not counted, %s\n", m_medium, nameOf(d), counter.whyNot().c_str());
            std::fflush(stdout);
            return true;
        }
        SyscallTally ours(counter);
        SyscallTally anchor(counter);
        if (!open(0) || !record(d)) {
            std::fprintf(stderr, "%s %s: our transfer failed\n", m_medium, nameOf(d));
            return false;
        }
        close();
        double us = 0;
        int requests = 0;
        bool ok = open(0);
        if (ok) {
            m_counting = &ours;
            ours.begin();
            ok = runOurs(d, us, requests);
            ours.end();
            m_counting = nullptr;
        }
        close();
        if (!ok || requests == 0 || !runLibmodbus(us, &anchor)) {
            std::fprintf(stderr, "%s %s: a transfer failed while counting\n", m_medium, nameOf(d));
            return false;
        }
        std::printf("syscalls %s %s ours %.2f\n", m_medium, nameOf(d), ours.callsPerStretch() / requests);
        std::printf("syscalls %s %s libmodbus %.2f\n", m_medium, nameOf(d), anchor.callsPerStretch());
        std::printf("sleeps %s %s ours %.2f\n", m_medium, nameOf(d), ours.sleepsPerStretch() / requests);
        std::printf("sleeps %s %s libmodbus %.2f\n", m_medium, nameOf(d), anchor.sleepsPerStretch());
        std::fflush(stdout);
        return true;
    }

    bool floor(Direction d, int rounds) {
        std::vector<double> times;
        int requests = 0;
        for (int round = 0; round < rounds; ++round) {
            double us = 0;
            if (!open(kDefaultDelayMs) || !runOurs(d, us, requests)) {
                std::fprintf(stderr, "%s %s: our transfer failed at the default delay\n", m_medium, nameOf(d));
                return false;
            }
            close();
            times.push_back(us);
        }
        const double floorUs = double(requests) * kDefaultDelayMs * 1000.0;
        std::printf("%s %s at %u ms a request: median %.1f ms for %d requests\n", m_medium, nameOf(d),
                    kDefaultDelayMs, median(times) / 1000.0, requests);
        std::printf("floor %s %s %.2f\n", m_medium, nameOf(d), median(times) / floorUs);
        std::fflush(stdout);
        return true;
    }

private:
    const char *m_medium;
    bool m_tcp;
    Peer &m_peer;
    kln2::DriveLink m_link;
    std::vector<Request> m_sent;
    bool m_recording = false;
    // Set during the counting pass: the hooked waits and pauses are left out of it.
    SyscallTally *m_counting = nullptr;
    int m_sends = 0;
    double m_settleUs = 0;
    double m_lastSettleUs = 0;
    double m_waitUs = 0;
    double m_lastWaitUs = 0;
    // Where the requests of a transfer of ours spend their time: from the end of each wait to
    // the send (the send itself included), from the send to the answer, and from the answer to
    // the next wait (the checks and the transfer's own work between requests).
    struct Phases {
        double beforeSend = 0;
        double answer = 0;
        double afterAnswer = 0;
    };
    Phases m_phases;
    Clock::time_point m_waitedUntil;
    Clock::time_point m_sentAt;
    Clock::time_point m_answeredAt;
};

bool benchMedium(const char *medium, bool tcp, int rounds, int floorRounds) {
    Peer peer;
    if (!(tcp ? peer.startTcp() : peer.startPty()))
        return false;
    Bench bench(medium, tcp, peer);
    bool ok = true;
    for (const Direction d : {Direction::Read, Direction::Write})
        ok = bench.ratio(d, rounds) && ok;
    for (const Direction d : {Direction::Read, Direction::Write})
        ok = bench.count(d) && ok;
    for (const Direction d : {Direction::Read, Direction::Write})
        ok = bench.floor(d, floorRounds) && ok;
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    // The setup window keeps its settings in the user's folder: a private one for the run.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int floorRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    // A failing request must end the run, never wait for a hand on a dialog.
    kln2::ScriptedPromptService prompts;
    prompts.setObserver([](const kln2::Prompt &prompt, kln2::PromptButton) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(prompt.text));
    });
    prompts.then(kln2::pbAbort).then(kln2::pbAbort).then(kln2::pbAbort);
    kln2::PromptServiceGuard guard(&prompts);

    selectSimulatorsDrive();
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    bool ok = true;
    if (only.isEmpty() || only == "tcp")
        ok = benchMedium("tcp", true, rounds, floorRounds) && ok;
    if (only.isEmpty() || only == "pty")
        ok = benchMedium("pty", false, rounds, floorRounds) && ok;
    return ok && prompts.shown().isEmpty() ? 0 : 1;
}
