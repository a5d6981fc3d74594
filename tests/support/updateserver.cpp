/*
 * Test support for update downloads. TestCertificates runs openssl to make a throwaway CA and a
 * server certificate for 127.0.0.1. updateControlText builds the INI-style control file.
 * UpdateServer fills a temporary folder and runs the Python server script over it. The script and
 * this side talk only through stdout lines: "PORT n" once the script listens, then CONNECTION,
 * CLOSED and "GET ..." lines, which readOutput turns into counters. The server holds a reference
 * to the certificates and reads their file paths in start, so the certificates object must outlive
 * it.
 */
#include "support/updateserver.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kln2::test {

TestCertificates::TestCertificates() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
              "basicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n");
    ext.close();
    // Each key is a fresh P-256 EC key written unencrypted (-nodes), so openssl never asks for a
    // passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The three steps are a self-signed CA, then the server key with a signing request, then that
    // request signed by the CA. -CAcreateserial writes the serial file into the folder. The &&
    // chain stops at the first failure, so m_ok is true only if all three calls exit 0.
    m_ok = run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
               QStringList{QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"),
                           caFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=Update Test CA")}) &&
           run(QStringList{QStringLiteral("req")} + ec +
               QStringList{QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"),
                           m_dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1")}) &&
           run(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                           m_dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-CA"), caFile(),
                           QStringLiteral("-CAkey"), m_dir.filePath(QStringLiteral("ca.key")),
                           QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certFile(),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                           m_dir.filePath(QStringLiteral("server.ext"))});
}

bool TestCertificates::run(const QStringList &arguments) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // Each call gets up to 30 s. A timeout, a start failure, a crash or a non-zero exit stores the
    // arguments and openssl's stderr in m_error.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2")
                      .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

QByteArray updateControlText(const QString &version, const QString &whatsNew, const QList<ServedFile> &files) {
    // Every line ends in CRLF. The date and time are fixed, so two calls with the same input give
    // the same bytes.
    QByteArray text = "[Update]\r\nVersion=" + version.toUtf8() + "\r\nDate=05/12/2026\r\nTime=14:30\r\n[WhatsNew]\r\n" +
                      whatsNew.toUtf8() + "\r\n";
    // The file sections are numbered from 1 in list order: [File1], [File2], and so on.
    int n = 0;
    for (const ServedFile &f : files) {
        // An override lets a test declare a wrong hash or size while the real content is served.
        // For example, 3 bytes with declaredSize 5 serve 3 bytes and declare Size=5.
        const QByteArray hash = f.declaredSha256Hex.isEmpty()
                                    ? QCryptographicHash::hash(f.content, QCryptographicHash::Sha256).toHex()
                                    : f.declaredSha256Hex;
        const qint64 size = f.declaredSize < 0 ? f.content.size() : f.declaredSize;
        text += "[File" + QByteArray::number(++n) + "]\r\nName=" + f.name.toUtf8() + "\r\nSize=" +
                QByteArray::number(size) + "\r\nSHA256=" + hash + "\r\n";
    }
    return text;
}

void UpdateServer::publish(const QString &version, const QString &whatsNew, const QList<ServedFile> &files,
                           const QString &controlName) {
    addFile(controlName, updateControlText(version, whatsNew, files));
    // The control file lists every name exactly as given. Only names without ".." that do not
    // start with "/" are written, and each is written under its last path component, so
    // "sub/a.bin" is served as "a.bin".
    for (const ServedFile &f : files)
        if (!f.name.contains(QLatin1String("..")) && !f.name.startsWith(QLatin1Char('/')))
            addFile(QFileInfo(f.name).fileName(), f.content);
}

UpdateServer::UpdateServer(const TestCertificates &certificates, Mode mode)
    : m_certificates(certificates), m_mode(mode) {}

UpdateServer::~UpdateServer() { stop(); }

void UpdateServer::requireLogin(const QString &user, const QString &password) {
    m_user = user;
    m_password = password;
}

// A file that cannot be opened is skipped without any error being recorded.
void UpdateServer::addFile(const QString &relativePath, const QByteArray &content) {
    const QString path = QDir(m_root.path()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

bool UpdateServer::start() {
    if (!m_certificates.ok()) {
        m_error = QStringLiteral("no certificates: ") + m_certificates.errorText();
        return false;
    }
    // The channels are kept apart because stdout carries the protocol lines and stderr only the
    // diagnostics read on failure.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{sourceDir() + QStringLiteral("/tests/support/updateserver.py"), QStringLiteral("--root"),
                          m_root.path()};
    // In stall mode the script gets --stall instead of a certificate and key.
    if (m_mode == Mode::Stall) {
        arguments << QStringLiteral("--stall");
    } else {
        arguments << QStringLiteral("--cert") << m_certificates.certFile() << QStringLiteral("--key")
                  << m_certificates.keyFile();
    }
    if (!m_redirect.isEmpty())
        arguments << QStringLiteral("--redirect") << m_redirect;
    if (!m_user.isEmpty())
        arguments << QStringLiteral("--user") << m_user << QStringLiteral("--password") << m_password;
    m_process->start(QStringLiteral("/usr/bin/python3"), arguments);
    const QDeadlineTimer deadline(15000);
    // The loop polls stdout every 100 ms for the PORT line, for at most 15 s. It stops early if
    // the script has already exited.
    while (m_port == 0 && !deadline.hasExpired()) {
        if (m_process->state() == QProcess::NotRunning)
            break;
        m_process->waitForReadyRead(100);
        readOutput();
    }
    // The port stays 0 until the PORT line arrives, so 0 here means failure: the error takes the
    // script's stderr and the process is killed.
    if (m_port == 0) {
        m_error = QStringLiteral("update server did not start: ") +
                  QString::fromLocal8Bit(m_process->readAllStandardError());
        stop();
        return false;
    }
    return true;
}

// Does nothing when no process is held, so calling it again or before start is harmless. The
// process is killed rather than asked to end, and the last read picks up lines written before the
// kill.
void UpdateServer::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    readOutput();
    m_process.reset();
}

QString UpdateServer::url(const QString &relativePath) const {
    // The port is 0 before start. relativePath is put after the slash as it is, without escaping.
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(relativePath);
}

// Stdout can arrive in pieces, so bytes gather in m_pending and only whole lines are handled. For
// example, "PORT 4430\nCONN" sets the port to 4430 and keeps "CONN" for the next call. Lines of
// any other kind are dropped.
void UpdateServer::readOutput() {
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (line.startsWith(QLatin1String("PORT ")))
            m_port = quint16(line.mid(5).toUInt());
        else if (line == QLatin1String("CONNECTION"))
            ++m_connections;
        else if (line == QLatin1String("CLOSED"))
            ++m_closed;
        else if (line.startsWith(QLatin1String("GET ")))
            m_requests.append(line);
    }
}

// Processes events, waits up to 50 ms for new output and drains it, so a count taken just after a
// client request includes what the script has just printed. closedConnections and requests call
// this function for the same refresh.
int UpdateServer::connections() {
    QCoreApplication::processEvents();
    if (m_process)
        m_process->waitForReadyRead(50);
    readOutput();
    return m_connections;
}

int UpdateServer::closedConnections() {
    connections();
    return m_closed;
}

QStringList UpdateServer::requests() {
    connections();
    return m_requests;
}

}  // namespace kln2::test
