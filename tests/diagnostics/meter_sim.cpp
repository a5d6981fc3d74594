/*
 * Runs one simulated meter per test. start() makes a socat pty pair inside a temporary folder and
 * waits until both links exist. It then launches meter-sim on one end, with its log and control
 * files in the same folder, and waits for its first stdout line. setControl() replaces the control
 * file whole, and entries() and lines() read the log back. stop() is called from the destructor
 * and, through fail(), from every failed start step; it ends the meter before socat.
 */
#include "meter_sim.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <functional>

namespace kln2::test {

namespace {

// Shared by every start-up wait, and long so that a loaded machine does not fail the start.
constexpr int kStartTimeoutMs = 15000;

// Handles events in 10 ms slices with a 2 ms sleep between them, so the started processes' signals
// get delivered. Returns false once more than timeoutMs pass without done() turning true.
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

QString readAll(const QString &path) {
    QFile f(path);
    // A missing or unreadable file gives an empty string, so callers can append the result to
    // error text without checking.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// Sends terminate first and kills only if the process has not ended within 5 s. A null pointer or
// an already finished process is left alone.
void endProcess(std::unique_ptr<QProcess> &p) {
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

}  // namespace

MeterSim::MeterSim(QStringList options) : m_options(std::move(options)) {}

MeterSim::~MeterSim() { stop(); }

QString MeterSim::executablePath() { return binaryDir() + QStringLiteral("/tools/meter-sim/meter-sim"); }

bool MeterSim::fail(const QString &why) {
    m_error = why;
    // Adds meter-sim's own stderr when it wrote any, then stops both processes so a failed start
    // leaves nothing running.
    const QString err = readAll(m_dir.filePath(QStringLiteral("meter.err")));
    if (!err.isEmpty())
        m_error += QStringLiteral("\nmeter-sim said: ") + err.trimmed();
    stop();
    return false;
}

bool MeterSim::start() {
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString meterEnd = m_dir.filePath(QStringLiteral("meter-end"));
    // The program's end of the pair; masterPath() hands this link name to the test.
    m_masterPath = m_dir.filePath(QStringLiteral("program-end"));
    m_socat = std::make_unique<QProcess>();
    m_socat->setStandardOutputFile(QProcess::nullDevice());
    m_socat->setStandardErrorFile(m_dir.filePath(QStringLiteral("socat.err")));
    // raw,echo=0 keeps the ptys from altering or echoing bytes, so each side sees exactly what the
    // other wrote.
    m_socat->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + meterEnd,
                                             QStringLiteral("pty,raw,echo=0,link=") + m_masterPath});
    if (!m_socat->waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("socat did not start: ") + m_socat->errorString());
    // The wait also ends early if socat exits. The state check after it turns a dead socat into a
    // failure even if both links had appeared.
    if (!waitUntil([&] {
            return m_socat->state() != QProcess::Running ||
                   (QFileInfo(meterEnd).isSymLink() && QFileInfo(m_masterPath).isSymLink());
        }, kStartTimeoutMs) ||
        m_socat->state() != QProcess::Running)
        return fail(QStringLiteral("socat made no pty pair: ") + readAll(m_dir.filePath(QStringLiteral("socat.err"))));

    m_meter = std::make_unique<QProcess>();
    m_meter->setStandardErrorFile(m_dir.filePath(QStringLiteral("meter.err")));
    QStringList args{QStringLiteral("--tty"), meterEnd, QStringLiteral("--log"), m_dir.filePath(QStringLiteral("log")),
                     QStringLiteral("--control"), m_dir.filePath(QStringLiteral("control"))};
    m_meter->start(executablePath(), args + m_options);
    if (!m_meter->waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("meter-sim did not start: ") + m_meter->errorString());
    // Start-up counts as done only once meter-sim has printed a full line. If it exits first,
    // canReadLine() is false and start fails.
    if (!waitUntil([&] {
            m_meter->waitForReadyRead(5);
            return m_meter->canReadLine() || m_meter->state() != QProcess::Running;
        }, kStartTimeoutMs) ||
        !m_meter->canReadLine())
        return fail(QStringLiteral("meter-sim did not come up"));
    return true;
}

bool MeterSim::stop() {
    bool clean = true;
    if (m_meter) {
        endProcess(m_meter);
        // Read before reset, because the exit status lives only in the process object. With no
        // meter running, the result stays true.
        clean = m_meter->exitStatus() == QProcess::NormalExit && m_meter->exitCode() == 0;
        m_meter.reset();
    }
    endProcess(m_socat);
    m_socat.reset();
    return clean;
}

void MeterSim::setControl(const QStringList &commands) {
    // QSaveFile writes to a temporary file and renames it on commit, so meter-sim never reads a
    // half-written control file. Every command, the last included, ends with a line feed.
    QSaveFile file(m_dir.filePath(QStringLiteral("control")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write((commands.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.commit();
    }
}

QList<QJsonObject> MeterSim::entries() const {
    QList<QJsonObject> out;
    QFile f(m_dir.filePath(QStringLiteral("log")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> rows = f.readAll().split('\n');
    // Stops one short of the last split piece. That piece is either the empty one after the final
    // line feed or a line still being written. Rows that are not JSON objects are skipped.
    for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
        const QJsonDocument doc = QJsonDocument::fromJson(rows[i]);
        if (doc.isObject())
            out << doc.object();
    }
    return out;
}

QStringList MeterSim::lines() const {
    QStringList out;
    for (const QJsonObject &e : entries())
        out << e[QStringLiteral("line")].toString();
    return out;
}

}  // namespace kln2::test
