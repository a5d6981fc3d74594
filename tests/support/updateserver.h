#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kln2::test {

// A private certificate authority made for one test with openssl: a CA, and a server
// certificate for 127.0.0.1 signed by it.
class TestCertificates {
public:
    TestCertificates();
    bool ok() const { return m_ok; }
    QString errorText() const { return m_error; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }

private:
    bool run(const QStringList &arguments);
    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
};

// One file an update offers: what the server serves, and what the control file declares
// (the real size and SHA-256 unless overridden).
struct ServedFile {
    QString name;
    QByteArray content;
    QByteArray declaredSha256Hex;  // empty: the content's
    qint64 declaredSize = -1;      // -1: the content's
};

// The control file text for an update of `version`.
QByteArray updateControlText(const QString &version, const QString &whatsNew, const QList<ServedFile> &files);

// The update server of the tests (tests/support/updateserver.py): python3's http.server over
// TLS on 127.0.0.1 with a free port, serving a folder the test fills.
//
//     TestCertificates certs;
//     UpdateServer server(certs);
//     server.addFile("KLN2NDALTO.INF", controlText);
//     ASSERT_TRUE(server.start()) << server.errorText();
//     ... client reads server.url("KLN2NDALTO.INF") trusting certs.caFile() ...
//     EXPECT_EQ(server.connections(), 1);
class UpdateServer {
public:
    enum class Mode { Serve, Stall };

    explicit UpdateServer(const TestCertificates &certificates, Mode mode = Mode::Serve);
    ~UpdateServer();
    UpdateServer(const UpdateServer &) = delete;
    UpdateServer &operator=(const UpdateServer &) = delete;

    void requireLogin(const QString &user, const QString &password);
    // GET /moved/REST is answered with a redirect to `address` + REST.
    void redirectMovedTo(const QString &address) { m_redirect = address; }
    // Writes a file into the served folder (sub-folders are made).
    void addFile(const QString &relativePath, const QByteArray &content);
    QString root() const { return m_root.path(); }
    // Publishes an update: the control file `controlName` and every file under its name.
    void publish(const QString &version, const QString &whatsNew, const QList<ServedFile> &files,
                 const QString &controlName = QStringLiteral("KLN2NDALTO.INF"));

    bool start();
    void stop();
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }
    QString url(const QString &relativePath) const;

    // Connections accepted and requests answered ("GET /path 200") so far.
    int connections();
    QStringList requests();
    // Connections the client has closed so far (reported by a stalling server only).
    int closedConnections();

private:
    void readOutput();
    const TestCertificates &m_certificates;
    Mode m_mode;
    QTemporaryDir m_root;
    QString m_user;
    QString m_password;
    QString m_redirect;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    quint16 m_port = 0;
    int m_connections = 0;
    int m_closed = 0;
    QStringList m_requests;
    QByteArray m_pending;
};

}  // namespace kln2::test
