/*
 * Runs the starter-sim program as a child process for one test. start() builds its command line
 * from the Setup; over RTU it first brings up a socat pty pair, unless the simulator makes its
 * own. It sends the simulator's XDG folders into the object's temporary folder and waits for its
 * first stdout line, which over TCP media is the port. The same temporary folder holds the request
 * log, the control file and the stderr captures: requests() parses the log, setControl() replaces
 * the control file, and the static builders make its lines. stop(), kill(), closePty(), restart()
 * and restartStarter() end the processes in different ways, keeping or dropping the pty pair; the
 * destructor calls stop().
 */
#include "support/starter_sim.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <functional>

namespace kln2::test {

namespace {

// Shared limit for a process to start, for socat's links to appear and for the simulator's first
// line.
constexpr int kStartTimeoutMs = 15000;

// Polls `done`, and between checks handles events for up to 10 ms and sleeps 2 ms, so the test's
// own sockets and signals keep moving while it waits. It returns false only when the time is up
// and `done` is still false.
bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Adds " times N" only for times > 0 and " node N" only for node >= 0, so the defaults (0, -1) add
// nothing; (2, 3) gives " times 2 node 3".
QString qualifiers(int times, int node) {
    QString q;
    if (times > 0)
        q += QStringLiteral(" times %1").arg(times);
    if (node >= 0)
        q += QStringLiteral(" node %1").arg(node);
    return q;
}

// Empty when the file cannot be opened, as before a process has written anything.
QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

}  // namespace

StarterSim::StarterSim() : StarterSim(Setup{}) {}

StarterSim::StarterSim(const Setup &setup) : m_setup(setup) {}

StarterSim::~StarterSim() { stop(); }

QString StarterSim::executablePath() { return binaryDir() + QStringLiteral("/tools/starter-sim/starter-sim"); }

QString StarterSim::logPath() const { return m_dir.filePath(QStringLiteral("requests.jsonl")); }

QString StarterSim::controlPath() const { return m_dir.filePath(QStringLiteral("control")); }

QString StarterSim::stderrText() const { return readAll(m_dir.filePath(QStringLiteral("sim.err"))); }

// Keeps the reason, adds the simulator's trimmed stderr, and stops whatever was already started.
// It returns false so callers can write `return fail(...)`.
bool StarterSim::fail(const QString &why) {
    m_error = why;
    const QString err = stderrText();
    if (!err.isEmpty())
        m_error += QStringLiteral("\nstarter-sim said: ") + err.trimmed();
    stop();
    return false;
}

bool StarterSim::startSocat() {
    const QString simEnd = m_dir.filePath(QStringLiteral("sim-end"));
    m_masterPath = m_dir.filePath(QStringLiteral("master-end"));
    // Links left by a socat that was killed would make the new one refuse to start.
    QFile::remove(simEnd);
    QFile::remove(m_masterPath);
    m_socat = std::make_unique<QProcess>();
    m_socat->setStandardOutputFile(QProcess::nullDevice());
    m_socat->setStandardErrorFile(m_dir.filePath(QStringLiteral("socat.err")));
    // Two raw ptys without echo, linked as sim-end and master-end. The doubled -d sends socat's
    // diagnostics to socat.err, which the failure message quotes.
    m_socat->start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                             QStringLiteral("pty,raw,echo=0,link=") + simEnd,
                                             QStringLiteral("pty,raw,echo=0,link=") + m_masterPath});
    if (!m_socat->waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("socat did not start: ") + m_socat->errorString());
    // Ends early when socat exits, so a socat that failed is seen without waiting the full
    // time-out; the state check below tells the two outcomes apart.
    const bool linked = waitUntil(
        [&] {
            return m_socat->state() != QProcess::Running ||
                   (QFileInfo(simEnd).isSymLink() && QFileInfo(m_masterPath).isSymLink());
        },
        kStartTimeoutMs);
    if (!linked || m_socat->state() != QProcess::Running)
        return fail(QStringLiteral("socat made no pty pair: ") + readAll(m_dir.filePath(QStringLiteral("socat.err"))));
    return true;
}

bool StarterSim::start() {
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QStringList args;
    // The port kept from the last start, 0 before the first, so restart() and restartStarter() ask
    // for the same port again.
    const QString port = QString::number(m_port);
    switch (m_setup.medium) {
    case Medium::Tcp:
        args << QStringLiteral("--tcp") << port;
        break;
    case Medium::RtuOverTcp:
        args << QStringLiteral("--rtu-over-tcp") << port;
        break;
    case Medium::Rtu:
        if (m_setup.ownPty) {
            m_masterPath = m_dir.filePath(QStringLiteral("master-end"));
            args << QStringLiteral("--rtu-pty") << m_masterPath;
        } else {
            // A line that is still there stays: only the starter on it starts anew.
            const bool lineUp = m_socat && m_socat->state() == QProcess::Running;
            if (!lineUp && !startSocat())
                return false;
            args << QStringLiteral("--rtu") << m_dir.filePath(QStringLiteral("sim-end"));
        }
        args << QStringLiteral("--baud") << QString::number(m_setup.baud);
        break;
    }
    QStringList nodes;
    for (const int n : m_setup.nodes)
        nodes << QString::number(n);
    // Nodes go as one comma list; nodes {1, 2} gives "--node 1,2".
    args << QStringLiteral("--node") << nodes.join(QLatin1Char(',')) << QStringLiteral("--firmware-index")
         << QString::number(m_setup.firmwareIndex) << QStringLiteral("--model") << QString::number(m_setup.model)
         << QStringLiteral("--log") << logPath() << QStringLiteral("--control") << controlPath();
    for (const QString &c : m_setup.commands)
        args << QStringLiteral("--fault") << c;
    // Extra options go last, after every generated argument.
    args << m_setup.options;

    m_sim = std::make_unique<QProcess>();
    m_sim->setStandardErrorFile(m_dir.filePath(QStringLiteral("sim.err")));
    // The drive model the simulator builds keeps a folder of its own; it goes here, not
    // into the user's folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        // XDG_CONFIG_HOME becomes the subfolder "xdg_config_home" of the temporary folder, and so
        // on.
        const QString folder = m_dir.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(name), folder);
    }
    m_sim->setProcessEnvironment(env);
    m_sim->start(executablePath(), args);
    if (!m_sim->waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("starter-sim did not start: ") + m_sim->errorString());
    const bool ready = waitUntil(
        [&] {
            // Blocks up to 5 ms for output; done when a whole line is there or the process is no
            // longer running.
            m_sim->waitForReadyRead(5);
            return m_sim->canReadLine() || m_sim->state() != QProcess::Running;
        },
        kStartTimeoutMs);
    // A simulator that ended without printing a line counts as not coming up.
    if (!ready || !m_sim->canReadLine())
        return fail(QStringLiteral("starter-sim did not come up"));
    const QByteArray first = m_sim->readLine().trimmed();
    // Over RTU the first line only signals readiness. Over TCP media it must parse as a number
    // other than 0, which becomes the port.
    if (m_setup.medium != Medium::Rtu) {
        bool ok = false;
        m_port = static_cast<quint16>(first.toUInt(&ok));
        if (!ok || m_port == 0)
            return fail(QStringLiteral("starter-sim printed no port but '%1'").arg(QString::fromLocal8Bit(first)));
    }
    return true;
}

// SIGKILL with no chance to clean up; socat and its pair are left running.
void StarterSim::kill() {
    if (!m_sim)
        return;
    m_sim->kill();
    m_sim->waitForFinished(5000);
    m_sim.reset();
    forgetOwnPty();
}

void StarterSim::forgetOwnPty() {
    // A killed simulator leaves its link behind, pointing at a pty number that the system
    // hands to the next pair made anywhere on the machine.
    if (m_setup.medium == Medium::Rtu && m_setup.ownPty)
        QFile::remove(m_masterPath);
}

// With no simulator object there is nothing to wait for, so it counts as ended.
bool StarterSim::waitForEnd(int timeoutMs) {
    if (!m_sim)
        return true;
    return waitUntil([&] { return m_sim->state() == QProcess::NotRunning; }, timeoutMs);
}

// With ownPty the pair belongs to the simulator, so killing it removes the line. Otherwise socat
// gets SIGTERM, then SIGKILL after 5 s, and the simulator gets 5 s to end by itself before it is
// killed.
void StarterSim::closePty() {
    if (m_setup.ownPty) {
        kill();
        return;
    }
    if (m_socat) {
        m_socat->terminate();
        if (!m_socat->waitForFinished(5000)) {
            m_socat->kill();
            m_socat->waitForFinished(2000);
        }
        m_socat.reset();
    }
    // The simulator's end of the line is gone too; it ends on its own.
    if (m_sim && !m_sim->waitForFinished(5000))
        kill();
    m_sim.reset();
}

// stop() ends socat too, so an RTU run gets a fresh pty pair under the same link paths; m_port is
// kept.
bool StarterSim::restart() {
    stop();
    return start();
}

// endSimulator() leaves socat running, and start() reuses it through its lineUp check; start()
// then replaces m_sim.
bool StarterSim::restartStarter() {
    endSimulator();
    return start();
}

bool StarterSim::isRunning() const { return m_sim && m_sim->state() == QProcess::Running; }

// Unlike stop(), it keeps the QProcess object, leaves socat alone and does not remove an own-pty
// link.
void StarterSim::endSimulator() {
    if (!m_sim)
        return;
    if (m_sim->state() != QProcess::NotRunning) {
        m_sim->terminate();
        if (!m_sim->waitForFinished(5000)) {
            m_sim->kill();
            m_sim->waitForFinished(2000);
        }
    }
}

// Not clean when SIGKILL was needed, or when the exit was not normal or its code not 0. Having no
// simulator counts as clean.
bool StarterSim::stop() {
    bool clean = true;
    if (m_sim) {
        if (m_sim->state() != QProcess::NotRunning) {
            m_sim->terminate();
            if (!m_sim->waitForFinished(5000)) {
                m_sim->kill();
                m_sim->waitForFinished(2000);
                clean = false;
            }
        }
        clean = clean && m_sim->exitStatus() == QProcess::NormalExit && m_sim->exitCode() == 0;
        m_sim.reset();
        forgetOwnPty();
    }
    if (m_socat) {
        if (m_socat->state() != QProcess::NotRunning) {
            m_socat->terminate();
            if (!m_socat->waitForFinished(5000)) {
                m_socat->kill();
                m_socat->waitForFinished(2000);
            }
        }
        m_socat.reset();
    }
    return clean;
}

void StarterSim::setControl(const QStringList &commands) {
    // QSaveFile writes a temporary file and renames it on commit, so the simulator never reads
    // half a file. If the file cannot be opened, nothing changes.
    QSaveFile file(controlPath());
    if (file.open(QIODevice::WriteOnly)) {
        // The trailing newline ends the last command too.
        file.write((commands.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.commit();
    }
}

QList<QJsonObject> StarterSim::requests() const {
    QList<QJsonObject> out;
    QFile f(logPath());
    // A missing log gives an empty list; lines that are not JSON objects are skipped.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The last piece is empty, or a line still being written.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i]);
        if (doc.isObject())
            out << doc.object();
    }
    return out;
}

bool StarterSim::waitForRequests(int count, int timeoutMs) const {
    // Reads and parses the whole log again at every poll.
    return waitUntil([&] { return requests().size() >= count; }, timeoutMs);
}

QString StarterSim::exception(int code, int reg, int times, int node) {
    // exception(2, 1001) gives "exception 2 1001"; with times 1 and node 3 it gives "exception 2
    // 1001 times 1 node 3".
    return QStringLiteral("exception %1 %2").arg(code).arg(reg) + qualifiers(times, node);
}

QString StarterSim::silence(int times, int node) { return QStringLiteral("silence") + qualifiers(times, node); }

QString StarterSim::delay(int ms, int times, int node) {
    return QStringLiteral("delay %1").arg(ms) + qualifiers(times, node);
}

QString StarterSim::badCrc(int times, int node) { return QStringLiteral("bad-crc") + qualifiers(times, node); }

QString StarterSim::wrongNode(int times, int node) { return QStringLiteral("wrong-node") + qualifiers(times, node); }

QString StarterSim::split(int parts, int gapMs, int times, int node) {
    return QStringLiteral("split %1 %2").arg(parts).arg(gapMs) + qualifiers(times, node);
}

QString StarterSim::flood(int bytes, int times, int node) {
    return QStringLiteral("flood %1").arg(bytes) + qualifiers(times, node);
}

QString StarterSim::wrongEcho(int times, int node) { return QStringLiteral("wrong-echo") + qualifiers(times, node); }

QString StarterSim::closeConnection(int times, int node) {
    return QStringLiteral("close-connection") + qualifiers(times, node);
}

// The at-builders pass times 0, so only the node qualifier comes before " at N"; exitAt(5, 1)
// gives "exit node 1 at 5".
QString StarterSim::exitAt(int request, int node) { return at(QStringLiteral("exit") + qualifiers(0, node), request); }

QString StarterSim::dropPtyAt(int request, int node) {
    return at(QStringLiteral("drop-pty") + qualifiers(0, node), request);
}

QString StarterSim::restartAt(int request, int offRequests, int node) {
    return at(QStringLiteral("restart %1").arg(offRequests) + qualifiers(0, node), request);
}

QString StarterSim::at(const QString &fault, int request) { return fault + QStringLiteral(" at %1").arg(request); }

QString StarterSim::motorRunning(bool on, int node) {
    return QStringLiteral("motor-running ") + (on ? QStringLiteral("on") : QStringLiteral("off")) + qualifiers(0, node);
}

QString StarterSim::setRegister(int reg, int value, int node) {
    return QStringLiteral("set %1 %2").arg(reg).arg(value) + qualifiers(0, node);
}

// Each record as code,hhmm,mmdd, separated by spaces; one record {12, 1405, 311} gives
// "fault-history 12,1405,311".
QString StarterSim::faultHistory(const QList<FaultRecord> &records, int node) {
    QStringList parts;
    for (const FaultRecord &r : records)
        parts << QStringLiteral("%1,%2,%3").arg(r.code).arg(r.hhmm).arg(r.mmdd);
    return QStringLiteral("fault-history ") + parts.join(QLatin1Char(' ')) + qualifiers(0, node);
}

// A negative value writes "auto"; statusWord("relays", -1) gives "relays auto".
QString StarterSim::statusWord(const QString &name, int value, int node) {
    return name + QLatin1Char(' ') + (value < 0 ? QStringLiteral("auto") : QString::number(value)) +
           qualifiers(0, node);
}

// Same form as setRegister() but with "auto" for the value: releaseRegister(1001) gives "set 1001
// auto".
QString StarterSim::releaseRegister(int reg, int node) {
    return QStringLiteral("set %1 auto").arg(reg) + qualifiers(0, node);
}

}  // namespace kln2::test
