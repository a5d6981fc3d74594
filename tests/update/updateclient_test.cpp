#include "platform/paths.h"
#include "support/testsupport.h"
#include "support/updateserver.h"
#include "update/updateclient.h"
#include "update/updateinstaller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>

#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

using namespace kln2;
using namespace kln2::test;

namespace {

const QString kUser = QStringLiteral("KLN2DaltoUpdate");
const QString kPassword = QStringLiteral("Qs7Kln2Upd4te0Dalto9");
const QString kControl = QStringLiteral("KLN2NDALTO.INF");

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// What the handlers saw, in the order they were raised.
struct Events {
    QStringList order;
    QString whatsNew;
    QStringList fileList;
    QList<int> statuses;
    QHash<QString, qint64> lastPosition;
    QHash<QString, qint64> sizes;
    bool progressBeyondSize = false;
    QString restartProgram;
    QStringList restartArguments;
    // The program folder's files when this program was asked to end.
    QStringList filesWhenAskedToEnd;
};

class WebUpdateTest : public IsolatedTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_certs.ok()) << m_certs.errorText().toStdString();
        ASSERT_TRUE(m_programDir.isValid());
        m_server.requireLogin(kUser, kPassword);
    }

    void configure(UpdateClient &web, const UpdateServer &s) {
        web.infoFileUrl = QUrl(s.url(kControl));
        web.userName = kUser;
        web.password = kPassword;
        web.currentVersion = QStringLiteral("1.2.0.3");
        web.tempDirectory = paths::privateTempFolder();
        web.programFolder = m_programDir.path();
        web.programFile = m_programDir.filePath(QStringLiteral("kln2dalto"));
        web.programArguments = {QStringLiteral("/data/pump station.KLN2S")};
        web.extraCaCertificates = QSslCertificate::fromPath(m_certs.caFile());
        web.onStatus = [this](int code) {
            m_events.order << QStringLiteral("status");
            m_events.statuses << code;
        };
        web.onDownloadedWhatsNew = [this](const QString &text, bool &) {
            m_events.order << QStringLiteral("whatsnew");
            m_events.whatsNew = text;
        };
        web.onGetFileList = [this](QStringList &files) {
            m_events.order << QStringLiteral("filelist");
            m_events.fileList = files;
            for (QString &f : files)
                if (m_unticked.contains(f))
                    f.clear();
        };
        web.onFileProgress = [this](const QString &file, qint64 position, qint64 size) {
            if (m_events.order.isEmpty() || m_events.order.last() != QStringLiteral("progress ") + file)
                m_events.order << QStringLiteral("progress ") + file;
            m_events.lastPosition[file] = position;
            m_events.sizes[file] = size;
            if (position > size)
                m_events.progressBeyondSize = true;
        };
        web.onAppRestart = [this](bool &allow) {
            m_events.order << QStringLiteral("restart?");
            allow = m_allowRestart;
        };
        web.onEndProgram = [this](bool &mayEnd) {
            m_events.order << QStringLiteral("end?");
            m_events.filesWhenAskedToEnd = QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden);
            mayEnd = m_endAgreed;
        };
        web.restarter = [this](const QString &program, const QStringList &arguments) {
            m_events.order << QStringLiteral("restarted");
            m_events.restartProgram = program;
            m_events.restartArguments = arguments;
            return true;
        };
    }

    QString installed(const QString &name) const { return m_programDir.filePath(name); }
    static QString downloaded(const UpdateClient &web, const QString &name) {
        return QDir(web.downloadDirectory()).filePath(name);
    }
    // The component's own files sit in the private folder, apart from any download.
    static QString own(const QString &name) { return QDir(paths::privateTempFolder()).filePath(name); }

    TestCertificates m_certs;
    UpdateServer m_server{m_certs};
    QTemporaryDir m_programDir;
    Events m_events;
    QStringList m_unticked;
    bool m_allowRestart = true;
    bool m_endAgreed = true;
};

const QList<ServedFile> kTwoFiles = {
    {QStringLiteral("kln2dalto"), QByteArray("#!/bin/sh\necho new program\n"), {}, -1},
    {QStringLiteral("help/kln2.htm"), QByteArray(70000, 'h'), {}, -1},
};

TEST_F(WebUpdateTest, VersionDecidesWhetherAnUpdateIsAvailable) {
    struct Case {
        const char *offered;
        bool available;
    };
    const Case cases[] = {{"1.2.0.4", true}, {"1.3", true}, {"1.2.0.3", false}, {"1.2", false}, {"1.1.9.9", false}};
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    for (const Case &c : cases) {
        m_server.publish(QString::fromLatin1(c.offered), QStringLiteral("text"), kTwoFiles);
        UpdateClient web;
        configure(web, m_server);
        EXPECT_EQ(web.newVersionAvailable(), c.available) << c.offered;
        EXPECT_TRUE(web.hasControl());
        EXPECT_EQ(web.control().files.size(), 2);
    }
    EXPECT_TRUE(m_events.statuses.isEmpty());
    // Nothing but the control file is fetched by a check.
    for (const QString &request : m_server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /KLN2NDALTO.INF 200"))) << request.toStdString();
}

TEST_F(WebUpdateTest, FullRunRaisesTheEventsInOrderAndInstallsTheVerifiedFiles) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("Faster trends.\r\nNew gauges."), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    QFile::setPermissions(installed(QStringLiteral("kln2dalto")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    UpdateClient web;
    configure(web, m_server);
    ASSERT_TRUE(web.newVersionAvailable());
    EXPECT_TRUE(web.doUpdate(true));

    EXPECT_EQ(m_events.order, (QStringList{QStringLiteral("whatsnew"), QStringLiteral("filelist"),
                                         QStringLiteral("progress kln2dalto"), QStringLiteral("progress kln2.htm"),
                                         QStringLiteral("restart?"), QStringLiteral("end?"),
                                         QStringLiteral("restarted")}));
    EXPECT_EQ(m_events.whatsNew, QStringLiteral("Faster trends.\nNew gauges."));
    EXPECT_EQ(m_events.fileList, (QStringList{QStringLiteral("kln2dalto"), QStringLiteral("kln2.htm")}));
    EXPECT_EQ(m_events.lastPosition.value(QStringLiteral("kln2.htm")), 70000);
    EXPECT_EQ(m_events.sizes.value(QStringLiteral("kln2.htm")), 70000);
    EXPECT_FALSE(m_events.progressBeyondSize);

    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2.htm"))), kTwoFiles[1].content);
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("kln2dalto"))).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(m_events.restartProgram, web.programFile);
    EXPECT_EQ(m_events.restartArguments, web.programArguments);

    // The previous program stays as a backup until the new one has started.
    const QString backup = installed(QStringLiteral("kln2dalto.update-backup"));
    EXPECT_EQ(readFile(backup), QByteArray("old program"));
    UpdateInstaller::removeBackups(paths::privateTempFolder(), m_programDir.path());
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("kln2dalto"))));
    EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("kln2.htm"), QStringLiteral("kln2dalto")}));
}

TEST_F(WebUpdateTest, UntickedFilesAreNeitherFetchedNorInstalled) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    m_unticked << QStringLiteral("kln2dalto");
    UpdateClient web;
    configure(web, m_server);
    EXPECT_TRUE(web.doUpdate(true));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("kln2dalto"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("kln2.htm"))));
    for (const QString &request : m_server.requests())
        EXPECT_FALSE(request.contains(QStringLiteral("kln2dalto "))) << request.toStdString();
}

TEST_F(WebUpdateTest, RefusedRestartLeavesTheProgramFolderAlone) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    m_allowRestart = false;
    UpdateClient web;
    configure(web, m_server);
    EXPECT_FALSE(web.doUpdate(true));
    EXPECT_TRUE(QDir(m_programDir.path()).isEmpty());
    EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
    EXPECT_FALSE(m_events.order.contains(QStringLiteral("end?")));
    EXPECT_FALSE(m_events.order.contains(QStringLiteral("restarted")));
}

// Files that do not match the control file: nothing is installed, nothing partial is kept.
TEST_F(WebUpdateTest, AFileThatDoesNotMatchItsControlEntryIsASignatureError) {
    struct Case {
        const char *what;
        ServedFile file;
    };
    const QByteArray body = "the body the server sends";
    const Case cases[] = {
        {"other hash", {QStringLiteral("kln2dalto"), body, QByteArray(64, 'a'), -1}},
        {"longer than declared", {QStringLiteral("kln2dalto"), body, {}, body.size() - 1}},
        {"shorter than declared", {QStringLiteral("kln2dalto"), body, {}, body.size() + 1}},
    };
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    for (const Case &c : cases) {
        m_events = {};
        m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {c.file});
        UpdateClient web;
        configure(web, m_server);
        EXPECT_FALSE(web.doUpdate(true)) << c.what;
        EXPECT_EQ(m_events.statuses, QList<int>{wusSignatureError}) << c.what;
        EXPECT_FALSE(m_events.order.contains(QStringLiteral("restart?"))) << c.what;
        EXPECT_TRUE(QDir(m_programDir.path()).isEmpty()) << c.what;
        EXPECT_TRUE(QDir(web.downloadDirectory()).isEmpty()) << c.what;
    }
}

TEST_F(WebUpdateTest, ServerProblemsBecomeStatusCodes) {
    struct Case {
        const char *what;
        QByteArray control;  // empty: no control file at all
        QString user;
        int status;
    };
    const Case cases[] = {
        {"parent folder in a name", updateControlText(QStringLiteral("1.3"), {}, {{QStringLiteral("../x"), "x", {}, -1}}),
         kUser, wusIncorrectSource},
        {"absolute name", updateControlText(QStringLiteral("1.3"), {}, {{QStringLiteral("/etc/x"), "x", {}, -1}}), kUser,
         wusIncorrectSource},
        {"not a control file", "<html>Welcome</html>", kUser, wusIncorrectSource},
        {"a backup's name", updateControlText(QStringLiteral("1.3"), {}, {{QStringLiteral("kln2dalto.update-backup"), "x", {}, -1}}),
         kUser, wusIncorrectSource},
        {"a new copy's name", updateControlText(QStringLiteral("1.3"), {}, {{QStringLiteral("kln2dalto.update-new"), "x", {}, -1}}),
         kUser, wusIncorrectSource},
        {"no control file", {}, kUser, wusUpdateNotFound},
        {"wrong login", updateControlText(QStringLiteral("1.3"), {}, kTwoFiles), QStringLiteral("someone"),
         wusAccessError},
    };
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    for (const Case &c : cases) {
        m_events = {};
        QFile::remove(QDir(m_server.root()).filePath(kControl));
        if (!c.control.isEmpty())
            m_server.addFile(kControl, c.control);
        UpdateClient web;
        configure(web, m_server);
        web.userName = c.user;
        EXPECT_FALSE(web.newVersionAvailable()) << c.what;
        EXPECT_EQ(m_events.statuses, QList<int>{c.status}) << c.what;
        EXPECT_FALSE(web.doUpdate(true)) << c.what;
        EXPECT_FALSE(m_events.order.contains(QStringLiteral("whatsnew"))) << c.what;
    }
    for (const QString &request : m_server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /KLN2NDALTO.INF"))) << request.toStdString();
}

TEST_F(WebUpdateTest, ACertificateFromAnUnknownAuthorityIsRefused) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    TestCertificates other;
    ASSERT_TRUE(other.ok()) << other.errorText().toStdString();
    UpdateClient web;
    configure(web, m_server);
    web.extraCaCertificates = QSslCertificate::fromPath(other.caFile());
    EXPECT_FALSE(web.newVersionAvailable());
    EXPECT_EQ(m_events.statuses, QList<int>{wusAccessError});
    EXPECT_GE(m_server.connections(), 1);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(WebUpdateTest, RedirectsStayOnTheUpdateServer) {
    UpdateServer elsewhere(m_certs);
    elsewhere.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(elsewhere.start()) << elsewhere.errorText().toStdString();
    struct Case {
        const char *what;
        QString target;
        bool available;
    };
    const Case cases[] = {
        {"same server", QStringLiteral("/"), true},
        {"another server", elsewhere.url(QString()), false},
    };
    for (const Case &c : cases) {
        m_events = {};
        UpdateServer moving(m_certs);
        moving.requireLogin(kUser, kPassword);
        moving.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
        moving.redirectMovedTo(c.target);
        ASSERT_TRUE(moving.start()) << moving.errorText().toStdString();
        UpdateClient web;
        configure(web, moving);
        web.infoFileUrl = QUrl(moving.url(QStringLiteral("moved/KLN2NDALTO.INF")));
        EXPECT_EQ(web.newVersionAvailable(), c.available) << c.what;
        EXPECT_EQ(m_events.statuses.isEmpty(), c.available) << c.what;
    }
    // The other server never saw the login, nor anything else.
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(WebUpdateTest, PlainHttpAddressesAreRefusedWithoutContact) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    UpdateClient web;
    configure(web, m_server);
    web.infoFileUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/KLN2NDALTO.INF").arg(m_server.port()));
    EXPECT_FALSE(web.newVersionAvailable());
    EXPECT_EQ(m_events.statuses, QList<int>{wusIncorrectSource});
    EXPECT_EQ(m_server.connections(), 0);
}

TEST_F(WebUpdateTest, AStallingServerIsGivenUpAfterTheCheckTimeOut) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    UpdateClient web;
    configure(web, stalling);
    web.checkTimeout = 1500;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(web.newVersionAvailable());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_EQ(m_events.statuses, QList<int>{wusAccessError});
    EXPECT_EQ(stalling.connections(), 1);
}

TEST_F(WebUpdateTest, CancelDuringADownloadStopsTheRunQuietly) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"),
                   {{QStringLiteral("big.bin"), QByteArray(8 * 1024 * 1024, 'b'), {}, -1}});
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    UpdateClient web;
    configure(web, m_server);
    web.onFileProgress = [&web](const QString &, qint64 position, qint64) {
        if (position > 0)
            web.cancel();
    };
    EXPECT_FALSE(web.doUpdate(true));
    EXPECT_TRUE(web.cancelled());
    EXPECT_TRUE(m_events.statuses.isEmpty());
    EXPECT_TRUE(QDir(web.downloadDirectory()).isEmpty());
    EXPECT_TRUE(QDir(m_programDir.path()).isEmpty());
}

TEST_F(WebUpdateTest, DownloadsAndTheLogStayOutOfTheWorkingFolder) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    m_allowRestart = false;
    {
        UpdateClient web;
        configure(web, m_server);
        web.doUpdate(true);
    }
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(work.path()).isEmpty());
    EXPECT_TRUE(readFile(own(QStringLiteral("UPDATE.LOG"))).contains("kln2dalto verified"));
    EXPECT_EQ(QFileInfo(paths::privateTempFolder()).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(WebUpdateTest, TheProxyCarriesTheCheck) {
    // The proxy is a listener that takes the connection and never answers; the server's name
    // cannot be resolved, so only a request through the proxy reaches anything at all.
    UpdateServer proxy(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(proxy.start()) << proxy.errorText().toStdString();
    UpdateClient web;
    configure(web, proxy);
    web.infoFileUrl = QUrl(QStringLiteral("https://update.invalid/KLN2NDALTO.INF"));
    web.proxyAddress = QStringLiteral("127.0.0.1");
    web.proxyPort = proxy.port();
    web.checkTimeout = 1500;
    EXPECT_FALSE(web.newVersionAvailable());
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(m_events.statuses, QList<int>{wusAccessError});
}

// The restart the program uses when no test replaces it: the installed program is started with
// the arguments it had; a program that cannot be started is a spawning error.
TEST_F(WebUpdateTest, TheProgramIsStartedAgainWithItsArguments) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {kTwoFiles[1]});
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    struct Case {
        const char *what;
        QString program;
        int status;  // 0: none
    };
    const QString marker = m_programDir.filePath(QStringLiteral("started"));
    const Case cases[] = {
        {"startable", QStringLiteral("/bin/sh"), 0},
        {"missing", m_programDir.filePath(QStringLiteral("no-such-program")), wusSpawningError},
    };
    for (const Case &c : cases) {
        m_events = {};
        UpdateClient web;
        configure(web, m_server);
        web.restarter = UpdateClient().restarter;
        web.programFile = c.program;
        web.programArguments = {QStringLiteral("-c"), QStringLiteral("echo \"$0\" > \"$1\""), QStringLiteral("again"),
                                marker};
        EXPECT_EQ(web.doUpdate(true), c.status == 0) << c.what;
        EXPECT_EQ(m_events.statuses, c.status ? QList<int>{c.status} : QList<int>{}) << c.what;
    }
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(marker) && clock.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_EQ(readFile(marker), QByteArray("again\n"));
    // The quit the restart asked for is not left to end a later event loop of the tests.
    QCoreApplication::processEvents();
}

// Runs the install step as an ordinary user when the tests run as the superuser, whom no
// permission bit stops.
class OrdinaryUser {
public:
    void become() {
        if (geteuid() == 0 && seteuid(65534) == 0)
            m_switched = true;
    }
    ~OrdinaryUser() {
        if (m_switched) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }

private:
    bool m_switched = false;
};

TEST_F(WebUpdateTest, AFolderThatIsNotWritableIsAFileReplaceErrorAndNothingIsReplaced) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(m_programDir.path(), readOnly));
    UpdateClient web;
    configure(web, m_server);
    {
        OrdinaryUser user;
        web.onAppRestart = [&](bool &allow) {
            allow = true;
            user.become();
        };
        EXPECT_FALSE(web.doUpdate(true));
    }
    web.onAppRestart = nullptr;
    QFile::setPermissions(m_programDir.path(), readOnly | QFileDevice::WriteOwner);
    EXPECT_EQ(m_events.statuses, QList<int>{wusFileReplaceError});
    // Known before the program is asked to end: the user is not asked for an install that
    // cannot happen.
    EXPECT_FALSE(m_events.order.contains(QStringLiteral("end?")));
    EXPECT_FALSE(m_events.order.contains(QStringLiteral("restarted")));
    EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kln2dalto")});
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), QByteArray("old program"));
    // The verified files wait in the download folder while the program runs.
    EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
}

// The server names its files as it likes, the component's own files among them: they are only
// downloads, installed as program files, and the next start deletes nothing outside the program
// folder (the served backup list names a canary outside).
TEST_F(WebUpdateTest, ServedFilesNamedLikeTheComponentsOwnFilesAreOnlyProgramFiles) {
    QTemporaryDir outside;
    const QString canary = outside.filePath(QStringLiteral("canary.update-backup"));
    writeFile(canary, "canary");
    const QString settings = paths::settingsFile();
    QDir().mkpath(QFileInfo(settings).path());
    writeFile(settings, "[PRG]\nL4=true\n");
    writeFile(own(QStringLiteral("UPDATE.LOG")), "the log so far\n");
    writeFile(own(QStringLiteral("KLN2QSOSC.TMP")), "a recording");
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    const QByteArray hostileList = (canary + QLatin1Char('\n')).toUtf8();
    const QList<ServedFile> served = {
        {QStringLiteral("kln2dalto"), "new program", {}, -1},
        {QStringLiteral("update-backups.lst"), hostileList, {}, -1},
        {QStringLiteral("UPDATE.LOG"), "a log from the server", {}, -1},
        {QStringLiteral("KLN2QSOSC.TMP"), "a recording from the server", {}, -1},
        {QStringLiteral("kln2dalto.ini"), "[PRG]\nL4=false\n", {}, -1},
    };
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), served);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    {
        UpdateClient web;
        configure(web, m_server);
        ASSERT_TRUE(web.doUpdate(true));
        EXPECT_TRUE(m_events.statuses.isEmpty());
    }
    for (const ServedFile &f : served)
        EXPECT_EQ(readFile(installed(f.name)), f.content) << f.name.toStdString();
    const QByteArray log = readFile(own(QStringLiteral("UPDATE.LOG")));
    EXPECT_TRUE(log.startsWith("the log so far\n"));
    EXPECT_TRUE(log.contains("installed 5 file(s)"));
    EXPECT_FALSE(log.contains("a log from the server"));
    EXPECT_EQ(readFile(own(QStringLiteral("KLN2QSOSC.TMP"))), QByteArray("a recording"));
    EXPECT_EQ(readFile(settings), QByteArray("[PRG]\nL4=true\n"));
    EXPECT_EQ(readFile(own(QStringLiteral("update-backups.lst"))),
              (installed(QStringLiteral("kln2dalto.update-backup")) + QLatin1Char('\n')).toUtf8());

    // The next start.
    UpdateInstaller::removeBackups(paths::privateTempFolder(), m_programDir.path());
    EXPECT_EQ(readFile(canary), QByteArray("canary"));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("kln2dalto.update-backup"))));
    EXPECT_EQ(readFile(installed(QStringLiteral("update-backups.lst"))), hostileList);
}

// Every run downloads into a folder of its own, made new and readable by the user alone; it goes
// with the next run or the component. A folder a killed program left goes after a day.
TEST_F(WebUpdateTest, EachRunDownloadsIntoAFreshPrivateFolder) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    const QDir privateFolder(paths::privateTempFolder());
    const QString stale = privateFolder.filePath(QStringLiteral("download-stale1"));
    const QString young = privateFolder.filePath(QStringLiteral("download-young"));
    for (const QString &folder : {stale, young}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/kln2dalto"), "left behind");
    }
    const time_t twoDaysAgo = time_t(QDateTime::currentSecsSinceEpoch() - 2 * UpdateClient::kStaleDownloadSeconds);
    const utimbuf times{twoDaysAgo, twoDaysAgo};
    ASSERT_EQ(::utime(QFile::encodeName(stale).constData(), &times), 0);
    m_allowRestart = false;
    QString first;
    {
        UpdateClient web;
        configure(web, m_server);
        EXPECT_TRUE(web.downloadDirectory().isEmpty());
        EXPECT_FALSE(web.doUpdate(true));
        first = web.downloadDirectory();
        EXPECT_EQ(QFileInfo(first).path(), privateFolder.path());
        EXPECT_EQ(QFileInfo(first).permissions() & QFileDevice::Permissions(0x7077),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_TRUE(QFileInfo::exists(young));

        EXPECT_FALSE(web.doUpdate(true));
        EXPECT_NE(web.downloadDirectory(), first);
        EXPECT_FALSE(QFileInfo::exists(first));
        first = web.downloadDirectory();
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    QDir(young).removeRecursively();
}

// "Restart Now": the program is asked to end only once the files can be put in place, and nothing
// is installed before it agreed; once it has, a late Cancel changes nothing.
TEST_F(WebUpdateTest, TheProgramIsAskedToEndBeforeAnythingIsInstalled) {
    struct Case {
        const char *what;
        bool agree;
        bool cancelAfterwards;
        bool installed;
    };
    const Case cases[] = {
        {"agreed", true, false, true},
        {"refused", false, false, false},
        {"agreed, then Cancel", true, true, true},
    };
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {kTwoFiles[0]});
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    for (const Case &c : cases) {
        m_events = {};
        QDir(m_programDir.path()).removeRecursively();
        QDir().mkpath(m_programDir.path());
        writeFile(installed(QStringLiteral("kln2dalto")), "old program");
        m_endAgreed = c.agree;
        UpdateClient web;
        configure(web, m_server);
        if (c.cancelAfterwards) {
            web.onEndProgram = [&](bool &mayEnd) {
                m_events.order << QStringLiteral("end?");
                mayEnd = true;
                web.cancel();
            };
        }
        EXPECT_EQ(web.doUpdate(true), c.installed) << c.what;
        if (!c.cancelAfterwards) {
            EXPECT_EQ(m_events.filesWhenAskedToEnd, QStringList{QStringLiteral("kln2dalto")}) << c.what;
        }
        EXPECT_EQ(m_events.order.mid(m_events.order.indexOf(QStringLiteral("restart?"))),
                  c.installed ? (QStringList{QStringLiteral("restart?"), QStringLiteral("end?"), QStringLiteral("restarted")})
                              : (QStringList{QStringLiteral("restart?"), QStringLiteral("end?")}))
            << c.what;
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))),
                  c.installed ? kTwoFiles[0].content : QByteArray("old program"))
            << c.what;
        EXPECT_EQ(QFileInfo::exists(installed(QStringLiteral("kln2dalto.update-backup"))), c.installed) << c.what;
        EXPECT_TRUE(m_events.statuses.isEmpty()) << c.what;
    }
}

// Cancel during a check aborts the request at once: the server sees the connection closed long
// before any time-out, and nothing is reported.
TEST_F(WebUpdateTest, CancelDuringACheckClosesTheConnectionAtOnce) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    UpdateClient web;
    configure(web, stalling);
    web.checkTimeout = 600000;
    web.receiveTimeout = 600000;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (stalling.connections() > 0)
            web.cancel();
    });
    user.start(20);
    EXPECT_FALSE(web.newVersionAvailable());
    user.stop();
    EXPECT_TRUE(web.cancelled());
    EXPECT_FALSE(web.hasControl());
    EXPECT_TRUE(m_events.statuses.isEmpty());
    QDeadlineTimer deadline(30000);
    while (stalling.closedConnections() < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents();
    EXPECT_EQ(stalling.closedConnections(), 1);
    EXPECT_EQ(stalling.connections(), 1);
}

}  // namespace
