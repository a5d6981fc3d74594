/*
 * Runs a pymodbus slave as a child process for one test and, over RTU, a socat pty pair for it to
 * serve. start() makes the pair first when the medium is RTU, waiting with events running until
 * socat has made both link names. It then launches the Python script with a mode and a place,
 * either "0" or the slave's pty link, and waits for a first line that must begin with "READY ",
 * followed by the port on the TCP media. Every failure goes through fail(), which keeps the reason
 * together with the stderr of the processes made so far. The destructor stops the slave, then
 * socat.
 */
#include "pymodbuspeer.h"

#include "comm/eventwait.h"
#include "support/testsupport.h"

#include <QFileInfo>

namespace kln2::test {

namespace {
// Both waits in start() use this limit: the wait for socat's links and the wait for the slave's
// first line.
constexpr quint32 kStartTimeoutMs = 15000;
}

PymodbusPeer::PymodbusPeer(Medium medium) : m_medium(medium) {}

// Stopped in the reverse of the order start() launched them in.
PymodbusPeer::~PymodbusPeer() {
    stopProcess(m_slave);
    stopProcess(m_socat);
}

// Asks a running process to end and kills it if it has not finished within 3 s, then waits up to 3
// s more. A null pointer is left alone and any other is reset, so a second call does nothing.
void PymodbusPeer::stopProcess(std::unique_ptr<QProcess> &process) {
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

// Always returns false, so a caller can write return fail(...). Only the processes that exist add
// their stderr, so a failure in the socat step carries socat's output alone.
bool PymodbusPeer::fail(const QString &why) {
    m_error = why;
    if (m_slave)
        m_error += QStringLiteral("\nslave: ") + QString::fromLocal8Bit(m_slave->readAllStandardError());
    if (m_socat)
        m_error += QStringLiteral("\nsocat: ") + QString::fromLocal8Bit(m_socat->readAllStandardError());
    return false;
}

bool PymodbusPeer::start() {
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // For the TCP media the script gets "0", and its READY line must then carry a nonzero port.
    QString where = QStringLiteral("0");
    // Rtu is given its own mode just below; only Tcp and RtuOverTcp keep the choice made here.
    QString mode = m_medium == Medium::Tcp ? QStringLiteral("tcp") : QStringLiteral("rtu-over-tcp");
    if (m_medium == Medium::Rtu) {
        mode = QStringLiteral("rtu");
        m_masterPath = m_dir.filePath(QStringLiteral("master"));
        where = m_dir.filePath(QStringLiteral("slave"));
        m_socat = std::make_unique<QProcess>();
        // Each pty address gets a fixed link name in the temporary folder; "-d -d" makes socat
        // talk on stderr, which fail() appends.
        m_socat->start(QStringLiteral("socat"),
                       {QStringLiteral("-d"), QStringLiteral("-d"),
                        QStringLiteral("pty,raw,echo=0,link=") + m_masterPath,
                        QStringLiteral("pty,raw,echo=0,link=") + where});
        const QString slavePath = where;
        // Returns as soon as socat has either exited or made both links; the state check below
        // tells those two outcomes apart.
        const bool linked = waitProcessingEvents(
            [&] {
                return m_socat->state() == QProcess::NotRunning
                       || (QFileInfo::exists(m_masterPath) && QFileInfo::exists(slavePath));
            },
            kStartTimeoutMs, 10);
        if (!linked || m_socat->state() == QProcess::NotRunning)
            return fail(QStringLiteral("socat did not make the pty pair"));
    }

    m_slave = std::make_unique<QProcess>();
    m_slave->start(QStringLiteral("/usr/bin/python3"),
                   {sourceDir() + QStringLiteral("/tests/comm/data/pymodbus_slave.py"), mode, where});
    const bool ready = waitProcessingEvents(
        [&] { return m_slave->state() == QProcess::NotRunning || m_slave->canReadLine(); }, kStartTimeoutMs, 10);
    // ready is also true when the slave exited, so canReadLine() is asked again to tell a start
    // from an early exit.
    if (!ready || !m_slave->canReadLine())
        return fail(QStringLiteral("pymodbus slave did not start"));
    const QString line = QString::fromLatin1(m_slave->readLine()).trimmed();
    if (!line.startsWith(QLatin1String("READY ")))
        return fail(QStringLiteral("unexpected first line: ") + line);
    if (m_medium != Medium::Rtu) {
        bool ok = false;
        // "READY " is six characters long, so the rest is the port: "READY 5020" gives 5020. Text
        // that is not a number, or 0, fails.
        m_port = quint16(line.mid(6).toUInt(&ok));
        if (!ok || m_port == 0)
            return fail(QStringLiteral("no port in: ") + line);
    }
    return true;
}

}  // namespace kln2::test
