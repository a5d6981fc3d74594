#pragma once

// What the Modbus benchmarks share: the simulated starter on TCP or on one end of a socat pty
// pair, and the small timing helpers. The including target defines KLN2_STARTER_SIM, the path
// of the simulator.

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

namespace kln2::bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Waits for `done` while the peers start; false after `ms`.
inline bool waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void stop(std::unique_ptr<QProcess> &p) {
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
    }
}

// The simulator on one medium, and what a master needs to reach it.
class Peer {
public:
    ~Peer() {
        stop(m_sim);
        stop(m_socat);
    }

    bool startTcp(const QStringList &extra = {}) {
        return startSim(QStringList{QStringLiteral("--tcp"), QStringLiteral("0")} + extra, true);
    }

    bool startPty() {
        m_masterPath = m_dir.filePath(QStringLiteral("master"));
        const QString slavePath = m_dir.filePath(QStringLiteral("slave"));
        m_socat = std::make_unique<QProcess>();
        m_socat->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + m_masterPath,
                                                 QStringLiteral("pty,raw,echo=0,link=") + slavePath});
        if (!waitFor([&] { return QFileInfo::exists(m_masterPath) && QFileInfo::exists(slavePath); }, 10000)) {
            std::fprintf(stderr, "socat did not make a pty pair\n");
            return false;
        }
        return startSim({QStringLiteral("--rtu"), slavePath, QStringLiteral("--baud"), QStringLiteral("19200")}, false);
    }

    quint16 port() const { return m_port; }
    QString masterPath() const { return m_masterPath; }

private:
    bool startSim(QStringList args, bool tcp) {
        m_sim = std::make_unique<QProcess>();
        m_sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sim->start(QStringLiteral(KLN2_STARTER_SIM), args);
        if (!waitFor([&] { return m_sim->canReadLine() || m_sim->state() == QProcess::NotRunning; }, 10000)
            || !m_sim->canReadLine()) {
            std::fprintf(stderr, "the simulator did not start\n");
            return false;
        }
        const QByteArray line = m_sim->readLine().trimmed();
        if (tcp)
            m_port = quint16(line.toUInt());
        return !tcp || m_port != 0;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QProcess> m_sim;
    quint16 m_port = 0;
    QString m_masterPath;
};

// A libmodbus master on the peer's own medium (unit 1, 19200 baud on the pty, one second for an
// answer); null when it cannot connect.
inline modbus_t *connectLibmodbus(const Peer &peer, bool tcp) {
    modbus_t *ctx = tcp ? modbus_new_tcp("127.0.0.1", peer.port())
                        : modbus_new_rtu(peer.masterPath().toLocal8Bit().constData(), 19200, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        if (ctx)
            modbus_free(ctx);
        return nullptr;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    return ctx;
}

}  // namespace kln2::bench
