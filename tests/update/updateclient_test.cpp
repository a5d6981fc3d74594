/*
 * Drives the update client end to end against a local HTTPS test server. It covers the check of
 * the control file, downloads with progress, verification against the control entries, install
 * into a temporary program folder and the program's restart. The fixture's configure points a
 * client at a server and routes its handlers and its restarter into one Events record. Each test
 * can then compare the order of raised events, the status codes and the files on disk afterwards.
 * Fixture flags steer the handlers' answers. Server request logs, connection counts and tree
 * snapshots show what reached the network or the disk and what did not.
 */
#include "platform/paths.h"
#include "support/testsupport.h"
#include "support/updateserver.h"
#include "support/treesnapshot.h"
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

#include <functional>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

using namespace kln2;
using namespace kln2::test;

namespace {

// Login that SetUp makes the fixture server require and configure hands to the client; a test that
// changes userName afterwards gets an access error instead of the control file.
const QString kUser = QStringLiteral("KLN2DaltoUpdate");
const QString kPassword = QStringLiteral("Qs1Baa7Xjq8wt2Tjamq8");
// Name the control file is served under and fetched by; publish writes the offered version, text
// and file entries into it, and the server's request log names it in each check.
const QString kControl = QStringLiteral("KLN2NDALTO.INF");

// An unreadable or absent file reads as the marker text rather than as empty bytes, so a
// comparison against expected content fails visibly instead of passing on nothing.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE inside a void helper only returns from the helper: the calling test records the
// failure and carries on with the file unwritten.
void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// What the handlers saw, in the order they were raised.
struct Events {
    // Pushed by each recording handler as it runs; consecutive progress reports for one file add a
    // single entry, so the list shows one progress step per file.
    QStringList order;
    // Text as the client hands it over, after any line-ending change it makes.
    QString whatsNew;
    // Names as offered, taken before the fixture clears the unticked ones.
    QStringList fileList;
    // Codes passed to onStatus; an empty list means the run raised no status at all.
    QList<int> statuses;
    // Last reported position per file name, so a finished download shows its full size here.
    QHash<QString, qint64> lastPosition;
    QHash<QString, qint64> sizes;
    // Set once any report had a position above its size and never cleared within a run.
    bool progressBeyondSize = false;
    QString restartProgram;
    QStringList restartArguments;
    // The program folder's files when this program was asked to end.
    QStringList filesWhenAskedToEnd;
};

// Fixture that gives each test its own certificates, a server requiring the login, an empty
// temporary program folder and an empty event record. Tests reset m_events between table cases by
// assigning an empty value.
class WebUpdateTest : public IsolatedTest {
protected:
    // The server is told to demand the login here, but starting it is left to each test, which may
    // publish before or after start.
    void SetUp() override {
        ASSERT_TRUE(m_certs.ok()) << m_certs.errorText().toStdString();
        ASSERT_TRUE(m_programDir.isValid());
        m_server.requireLogin(kUser, kPassword);
    }

    // Points a client at a server and records every handler call into m_events; tests then
    // overwrite single fields, such as a handler, a timeout or the URL, to vary one thing at a
    // time.
    void configure(UpdateClient &web, const UpdateServer &s) {
        web.infoFileUrl = QUrl(s.url(kControl));
        web.userName = kUser;
        web.password = kPassword;
        web.currentVersion = QStringLiteral("1.2.0.3");
        web.tempDirectory = paths::privateTempFolder();
        web.programFolder = m_programDir.path();
        web.programFile = m_programDir.filePath(QStringLiteral("kln2dalto"));
        // Started by the program file itself.
        web.runningProgram = web.programFile;
        web.programArguments = {QStringLiteral("/data/pump station.KLN2S")};
        web.extraCaCertificates = QSslCertificate::fromPath(m_certs.caFile());
        // Any status code lands here. Tests compare the whole list, so a second code in the same
        // run would fail an expectation of exactly one.
        web.onStatus = [this](int code) {
            m_events.order << QStringLiteral("status");
            m_events.statuses << code;
        };
        // The out-parameter is left as the client set it, so the fixture never changes that
        // decision.
        web.onDownloadedWhatsNew = [this](const QString &text, bool &) {
            m_events.order << QStringLiteral("whatsnew");
            m_events.whatsNew = text;
        };
        // Records the list before unticking it. Clearing a name in place is how the fixture
        // deselects a file, and UntickedFilesAreNeitherFetchedNorInstalled shows such a file is
        // neither requested nor installed.
        web.onGetFileList = [this](QStringList &files) {
            m_events.order << QStringLiteral("filelist");
            m_events.fileList = files;
            for (QString &f : files)
                if (m_unticked.contains(f))
                    f.clear();
        };
        // An entry is added only when the previous event was not progress for the same file, so
        // hundreds of reports for one file become one entry; progress for it after another event
        // would add a new one.
        web.onFileProgress = [this](const QString &file, qint64 position, qint64 size) {
            if (m_events.order.isEmpty() || m_events.order.last() != QStringLiteral("progress ") + file)
                m_events.order << QStringLiteral("progress ") + file;
            m_events.lastPosition[file] = position;
            m_events.sizes[file] = size;
            if (position > size)
                m_events.progressBeyondSize = true;
        };
        // Answers with m_allowRestart, letting a test refuse the restart and stop the run after
        // downloading.
        web.onAppRestart = [this](bool &allow) {
            m_events.order << QStringLiteral("restart?");
            allow = m_allowRestart;
        };
        // Lists the program folder at the moment of the question, so a test can prove nothing was
        // installed before the program agreed to end.
        web.onEndProgram = [this](bool &mayEnd) {
            m_events.order << QStringLiteral("end?");
            m_events.filesWhenAskedToEnd = QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden);
            mayEnd = m_endAgreed;
        };
        // Replaces starting a real process: it records what would be started and reports success,
        // so runs finish without spawning anything.
        web.restarter = [this](const QString &program, const QStringList &arguments) {
            m_events.order << QStringLiteral("restarted");
            m_events.restartProgram = program;
            m_events.restartArguments = arguments;
            return true;
        };
    }

    // Path a file is expected at once installed; subfolder parts of served names are not added,
    // matching the flat install the tests expect.
    QString installed(const QString &name) const { return m_programDir.filePath(name); }
    // downloadDirectory is per run and is empty before any run, so this is only meaningful after
    // doUpdate has been called.
    static QString downloaded(const UpdateClient &web, const QString &name) {
        return QDir(web.downloadDirectory()).filePath(name);
    }
    // The component's own files sit in the private folder, apart from any download.
    static QString own(const QString &name) { return QDir(paths::privateTempFolder()).filePath(name); }

    // Declared before m_server on purpose: members are built in declaration order, and the
    // server's initializer reads m_certs.
    TestCertificates m_certs;
    UpdateServer m_server{m_certs};
    QTemporaryDir m_programDir;
    Events m_events;
    // Names that onGetFileList clears from the offered list.
    QStringList m_unticked;
    bool m_allowRestart = true;
    // Answer given to onEndProgram; false makes the client stop before installing.
    bool m_endAgreed = true;
};

// A small script standing in for the program and a 70000-byte help page in a subfolder. It is
// reported and installed as kln2.htm, without its folder. The last two fields are the ones the
// signature test replaces with a wrong hash or a wrong declared size.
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
    // One started server is republished per case, and each case builds a new client, so no control
    // data from the previous case carries over.
    for (const Case &c : cases) {
        m_server.publish(QString::fromLatin1(c.offered), QStringLiteral("text"), kTwoFiles);
        UpdateClient web;
        configure(web, m_server);
        EXPECT_EQ(web.newVersionAvailable(), c.available) << c.offered;
        // The control file is parsed and kept even when the offered version is not newer.
        EXPECT_TRUE(web.hasControl());
        EXPECT_EQ(web.control().files.size(), 2);
    }
    // Neither outcome is an error, so no case may raise a status.
    EXPECT_TRUE(m_events.statuses.isEmpty());
    // Nothing but the control file is fetched by a check.
    for (const QString &request : m_server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /KLN2NDALTO.INF 200"))) << request.toStdString();
}

TEST_F(WebUpdateTest, FullRunRaisesTheEventsInOrderAndInstallsTheVerifiedFiles) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("Faster trends.\r\nNew gauges."), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    // An old program with owner-only permissions, so the install has a file to back up and the new
    // file's execute bit can be checked afterwards.
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    QFile::setPermissions(installed(QStringLiteral("kln2dalto")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    UpdateClient web;
    configure(web, m_server);
    ASSERT_TRUE(web.newVersionAvailable());
    // The whole run happens inside this call: download, verification, the restart question, the
    // end question and the restarter all come before it returns.
    EXPECT_TRUE(web.doUpdate(true));

    // The what's-new text and the file list come before any download, and no status is raised.
    // Then there is one progress entry per file in list order, and the restart question comes
    // before the end question, which comes before the restart.
    EXPECT_EQ(m_events.order, (QStringList{QStringLiteral("whatsnew"), QStringLiteral("filelist"),
                                         QStringLiteral("progress kln2dalto"), QStringLiteral("progress kln2.htm"),
                                         QStringLiteral("restart?"), QStringLiteral("end?"),
                                         QStringLiteral("restarted")}));
    // The control text was published with CR LF line breaks; it reaches the handler with LF only.
    EXPECT_EQ(m_events.whatsNew, QStringLiteral("Faster trends.\nNew gauges."));
    EXPECT_EQ(m_events.fileList, (QStringList{QStringLiteral("kln2dalto"), QStringLiteral("kln2.htm")}));
    // The final report for the 70000-byte file stands exactly at its size, and the flag checked
    // below shows no report went past it.
    EXPECT_EQ(m_events.lastPosition.value(QStringLiteral("kln2.htm")), 70000);
    EXPECT_EQ(m_events.sizes.value(QStringLiteral("kln2.htm")), 70000);
    EXPECT_FALSE(m_events.progressBeyondSize);

    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2.htm"))), kTwoFiles[1].content);
    // The new program is executable although its served bytes carry no permission of their own.
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("kln2dalto"))).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(m_events.restartProgram, web.programFile);
    EXPECT_EQ(m_events.restartArguments, web.programArguments);

    // The previous program stays as a backup until the new one has started.
    const QString backup = installed(QStringLiteral("kln2dalto.update-backup"));
    // The backup is named after the replaced file with the backup suffix and holds its old bytes.
    EXPECT_EQ(readFile(backup), QByteArray("old program"));
    // Acting as the next start of the program: the backups listed by the install are removed, and
    // only the two installed files remain, with no other temporary name left behind.
    UpdateInstaller::removeBackups(paths::privateTempFolder(), m_programDir.path());
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("kln2dalto"))));
    EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("kln2.htm"), QStringLiteral("kln2dalto")}));
}

TEST_F(WebUpdateTest, UntickedFilesAreNeitherFetchedNorInstalled) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    // Cleared by onGetFileList before the client acts on the list.
    m_unticked << QStringLiteral("kln2dalto");
    UpdateClient web;
    configure(web, m_server);
    EXPECT_TRUE(web.doUpdate(true));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("kln2dalto"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("kln2.htm"))));
    // Request log lines read method, path and status, as seen in the version test; the trailing
    // space keeps the match to a request for the file itself.
    for (const QString &request : m_server.requests())
        EXPECT_FALSE(request.contains(QStringLiteral("kln2dalto "))) << request.toStdString();
}

TEST_F(WebUpdateTest, RefusedRestartLeavesTheProgramFolderAlone) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    // The restart question is answered no, which ends the run after the files are downloaded and
    // verified.
    m_allowRestart = false;
    UpdateClient web;
    configure(web, m_server);
    EXPECT_FALSE(web.doUpdate(true));
    // Nothing existed in the program folder, and nothing was put there.
    EXPECT_TRUE(QDir(m_programDir.path()).isEmpty());
    // The verified download stays in the run's download folder.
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
    // The body is 25 bytes. The cases offer a hash that cannot match it, a declared size of 24 and
    // a declared size of 26, and each must fail the same way.
    const Case cases[] = {
        {"other hash", {QStringLiteral("kln2dalto"), body, QByteArray(64, 'a'), -1}},
        {"longer than declared", {QStringLiteral("kln2dalto"), body, {}, body.size() - 1}},
        {"shorter than declared", {QStringLiteral("kln2dalto"), body, {}, body.size() + 1}},
    };
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    for (const Case &c : cases) {
        // Each case starts with an empty record so its status list holds only its own codes.
        m_events = {};
        m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {c.file});
        UpdateClient web;
        configure(web, m_server);
        EXPECT_FALSE(web.doUpdate(true)) << c.what;
        // Exactly one code: the mismatch is reported once, with nothing else after it.
        EXPECT_EQ(m_events.statuses, QList<int>{wusSignatureError}) << c.what;
        EXPECT_FALSE(m_events.order.contains(QStringLiteral("restart?"))) << c.what;
        EXPECT_TRUE(QDir(m_programDir.path()).isEmpty()) << c.what;
        // The download folder is emptied as well, so no partly checked file is kept for later.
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
    // Names climbing out of or rooted outside the program folder, a body that is not a control
    // file, and names ending in the installer's backup or new-copy suffixes all count as an
    // incorrect source. No file at all is not found, and an unknown user is an access error.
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
        // Removes the control file from the server's folder directly, so the "no control file"
        // case serves nothing and the other cases serve only their own text.
        QFile::remove(QDir(m_server.root()).filePath(kControl));
        if (!c.control.isEmpty())
            m_server.addFile(kControl, c.control);
        UpdateClient web;
        configure(web, m_server);
        // Only the user name is changed, so the password no longer matches a known login.
        web.userName = c.user;
        EXPECT_FALSE(web.newVersionAvailable()) << c.what;
        // Checked after the check alone: the run below is not asked to raise the code a second
        // time.
        EXPECT_EQ(m_events.statuses, QList<int>{c.status}) << c.what;
        EXPECT_FALSE(web.doUpdate(true)) << c.what;
        // A failed check never reaches the point of handing over the what's-new text.
        EXPECT_FALSE(m_events.order.contains(QStringLiteral("whatsnew"))) << c.what;
    }
    // Across all cases only the control file was requested; no listed file was fetched, not even
    // the harmless ones.
    for (const QString &request : m_server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /KLN2NDALTO.INF"))) << request.toStdString();
}

TEST_F(WebUpdateTest, ACertificateFromAnUnknownAuthorityIsRefused) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    // A second certificate set with its own authority; the client trusts only that one, not the
    // one that signed the server's certificate.
    TestCertificates other;
    ASSERT_TRUE(other.ok()) << other.errorText().toStdString();
    UpdateClient web;
    configure(web, m_server);
    web.extraCaCertificates = QSslCertificate::fromPath(other.caFile());
    EXPECT_FALSE(web.newVersionAvailable());
    EXPECT_EQ(m_events.statuses, QList<int>{wusAccessError});
    // A connection was made, but the refused handshake kept any request, and with it the login,
    // from reaching the server.
    EXPECT_GE(m_server.connections(), 1);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(WebUpdateTest, RedirectsStayOnTheUpdateServer) {
    // A server offering an update that does not ask for the login; any request reaching it would
    // show up in its connection count.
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
        // A new server per case, which answers the control file's path under moved/ with a
        // redirect to the case's target.
        UpdateServer moving(m_certs);
        moving.requireLogin(kUser, kPassword);
        moving.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
        moving.redirectMovedTo(c.target);
        ASSERT_TRUE(moving.start()) << moving.errorText().toStdString();
        UpdateClient web;
        configure(web, moving);
        // The URL points into moved/, so only by following the redirect can the client reach a
        // control file.
        web.infoFileUrl = QUrl(moving.url(QStringLiteral("moved/KLN2NDALTO.INF")));
        EXPECT_EQ(web.newVersionAvailable(), c.available) << c.what;
        // A followed redirect raises no status; a refused one raises one.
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
    // The same host and port as the running server, but with the plain-http scheme.
    web.infoFileUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/KLN2NDALTO.INF").arg(m_server.port()));
    EXPECT_FALSE(web.newVersionAvailable());
    EXPECT_EQ(m_events.statuses, QList<int>{wusIncorrectSource});
    // Refused before any connection was made, so nothing was sent in the clear.
    EXPECT_EQ(m_server.connections(), 0);
}

TEST_F(WebUpdateTest, AStallingServerIsGivenUpAfterTheCheckTimeOut) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    UpdateClient web;
    configure(web, stalling);
    // With a server that accepts and never answers, only this time-out ends the check.
    web.checkTimeout = 1500;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(web.newVersionAvailable());
    // The bounds leave 100 ms of slack below the 1500 ms time-out and plenty above it for slow
    // machines, while still proving the check did not wait for longer.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_EQ(m_events.statuses, QList<int>{wusAccessError});
    // A single connection: the client gave up without trying again.
    EXPECT_EQ(stalling.connections(), 1);
}

TEST_F(WebUpdateTest, CancelDuringADownloadStopsTheRunQuietly) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"),
                   {{QStringLiteral("big.bin"), QByteArray(8 * 1024 * 1024, 'b'), {}, -1}});
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    UpdateClient web;
    configure(web, m_server);
    // Replaces the recording handler: the first report with a position above zero cancels from
    // inside the download.
    web.onFileProgress = [&web](const QString &, qint64 position, qint64) {
        if (position > 0)
            web.cancel();
    };
    EXPECT_FALSE(web.doUpdate(true));
    EXPECT_TRUE(web.cancelled());
    // A cancel is not an error and raises no status.
    EXPECT_TRUE(m_events.statuses.isEmpty());
    // The partly downloaded file is not kept.
    EXPECT_TRUE(QDir(web.downloadDirectory()).isEmpty());
    EXPECT_TRUE(QDir(m_programDir.path()).isEmpty());
}

TEST_F(WebUpdateTest, DownloadsAndTheLogStayOutOfTheWorkingFolder) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The test runs from a fresh empty folder, so any file written relative to the current folder
    // would land in it.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // Refusing the restart still leaves the downloads and log writes in place, without installing
    // anything.
    m_allowRestart = false;
    {
        UpdateClient web;
        configure(web, m_server);
        web.doUpdate(true);
    }
    // The old current folder is restored before any expectation, so a failure below does not leave
    // later tests in the temporary folder.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(work.path()).isEmpty());
    // The log sits in the private folder and records the verification.
    EXPECT_TRUE(readFile(own(QStringLiteral("UPDATE.LOG"))).contains("kln2dalto verified"));
    // The private folder may be opened only by its owner: after masking, its permissions must
    // equal exactly owner read, write and execute.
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
    // A name under .invalid never resolves, so a connection can only come about through the proxy.
    web.infoFileUrl = QUrl(QStringLiteral("https://update.invalid/KLN2NDALTO.INF"));
    web.proxyAddress = QStringLiteral("127.0.0.1");
    web.proxyPort = proxy.port();
    web.checkTimeout = 1500;
    EXPECT_FALSE(web.newVersionAvailable());
    // Exactly one connection reached the proxy, which never answers, so the check ends at its
    // time-out.
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(m_events.statuses, QList<int>{wusAccessError});
}

// The restart the program uses when no test replaces it: the installed program is started with
// the arguments it had. It has started once it took over the backup list the install left or
// once it kept running a while; one that cannot be started, or that ends at once, is a spawning
// error, and the old files are back.
TEST_F(WebUpdateTest, TheProgramIsStartedAgainWithItsArguments) {
    // Only the help file is served, so the case's program is started without being replaced.
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {kTwoFiles[1]});
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    QTemporaryDir markers;
    const QString marker = markers.filePath(QStringLiteral("started"));
    // The backup list the install leaves; in the second case the started script deletes it to show
    // it took the list over.
    const QString list = UpdateInstaller::backupListFile(paths::privateTempFolder());
    // The programs' own output goes nowhere: a program left running keeps no pipe of the tests open.
    const QString quiet = QStringLiteral(" >/dev/null 2>&1 </dev/null");
    struct Case {
        const char *what;
        QString program;
        QStringList arguments;
        int settleMs;
        int status;  // 0: none
        QByteArray marker;
    };
    // The script's $0 and $1 are the arguments after the script text. The first case writes
    // "again" to the marker and stays asleep past its 300 ms settle time. The second deletes the
    // list and writes "listed" and, with a 60 s settle time, is judged started only by the list's
    // removal. Exiting at once or a path that does not exist is a spawning error.
    const Case cases[] = {
        {"keeps running", QStringLiteral("/bin/sh"),
         {QStringLiteral("-c"), QStringLiteral("echo \"$0\" > \"$1\"; exec sleep 20") + quiet, QStringLiteral("again"),
          marker},
         300, 0, "again\n"},
        {"takes over the backup list and ends", QStringLiteral("/bin/sh"),
         {QStringLiteral("-c"), QStringLiteral("rm -f \"$0\"; echo listed > \"$1\""), list, marker}, 60000, 0,
         "listed\n"},
        {"ends at once", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 1")}, 60000,
         wusSpawningError, {}},
        {"missing", m_programDir.filePath(QStringLiteral("no-such-program")), {}, 60000, wusSpawningError, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_events = {};
        QFile::remove(marker);
        // An older help file, so that the install leaves a backup list for the new program.
        writeFile(installed(QStringLiteral("kln2.htm")), "old help");
        UpdateClient web;
        configure(web, m_server);
        // No replacement restarter, so the client's own way of starting the program is used.
        web.restarter = nullptr;
        // The program and the running program are both the case's program, so the restart starts
        // exactly that.
        web.programFile = c.program;
        web.runningProgram = c.program;
        web.programArguments = c.arguments;
        web.startSettleMs = c.settleMs;
        EXPECT_EQ(web.doUpdate(true), c.status == 0);
        EXPECT_EQ(m_events.statuses, c.status ? QList<int>{c.status} : QList<int>{});
        // After a spawning error the old help file is back in place; otherwise the served one is
        // installed.
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2.htm"))), c.status ? QByteArray("old help") : kTwoFiles[1].content);
        if (!c.marker.isEmpty()) {
            // The started program runs on its own, so the marker is polled for up to 30 s rather
            // than read once.
            QDeadlineTimer deadline(30000);
            while (readFile(marker) != c.marker && !deadline.hasExpired())
                QThread::msleep(20);
            EXPECT_EQ(readFile(marker), c.marker);
        }
        // Clears this case's backups before the next case writes the old help file again.
        UpdateInstaller::removeBackups(paths::privateTempFolder(), m_programDir.path());
    }
    // The quit the restart asked for is not left to end a later event loop of the tests.
    QCoreApplication::processEvents();
}

// Runs the install step as an ordinary user when the tests run as the superuser, whom no
// permission bit stops.
class OrdinaryUser {
public:
    // Switches only when the effective user is the superuser; an ordinary user is already bound by
    // the folder's permission bits and stays as it is.
    void become() {
        if (geteuid() == 0 && seteuid(65534) == 0)
            m_switched = true;
    }
    // Restores the superuser when the object goes out of scope, before the rest of the test runs.
    ~OrdinaryUser() {
        if (m_switched) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }

private:
    // Records whether become switched, so the destructor restores only what it changed.
    bool m_switched = false;
};

TEST_F(WebUpdateTest, AFolderThatIsNotWritableIsAFileReplaceErrorAndNothingIsReplaced) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    // Read and execute for all, with no write bit anywhere, so no file can be created, renamed or
    // removed in the folder.
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(m_programDir.path(), readOnly));
    UpdateClient web;
    configure(web, m_server);
    {
        OrdinaryUser user;
        // Switches user only once the files are downloaded and verified, so only the install step
        // meets the folder's permissions.
        web.onAppRestart = [&](bool &allow) {
            allow = true;
            user.become();
        };
        EXPECT_FALSE(web.doUpdate(true));
    }
    // Dropped because it refers to the OrdinaryUser object, which no longer exists after the
    // block.
    web.onAppRestart = nullptr;
    // Gives the owner write access back so the temporary folder can be removed at the end.
    QFile::setPermissions(m_programDir.path(), readOnly | QFileDevice::WriteOwner);
    EXPECT_EQ(m_events.statuses, QList<int>{wusFileReplaceError});
    // Known before the program is asked to end: the user is not asked for an install that
    // cannot happen.
    EXPECT_FALSE(m_events.order.contains(QStringLiteral("end?")));
    EXPECT_FALSE(m_events.order.contains(QStringLiteral("restarted")));
    // Only the old program remains, with no backup or new-copy file beside it.
    EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kln2dalto")});
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), QByteArray("old program"));
    // The verified files wait in the download folder while the program runs.
    EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
}

// The server names its files as it likes, the component's own files among them: they are only
// downloads, installed as program files, and the next start deletes nothing outside the program
// folder (the served backup list names a canary outside).
TEST_F(WebUpdateTest, ServedFilesNamedLikeTheComponentsOwnFilesAreOnlyProgramFiles) {
    // A folder outside the program folder, holding a file with a backup-style name that must
    // survive.
    QTemporaryDir outside;
    const QString canary = outside.filePath(QStringLiteral("canary.update-backup"));
    writeFile(canary, "canary");
    const QString settings = paths::settingsFile();
    QDir().mkpath(QFileInfo(settings).path());
    // The real settings file holds L4=true; a served ini file tries to say false.
    writeFile(settings, "[PRG]\nL4=true\n");
    // The component's own log and recording exist before the run, so any overwrite by same-named
    // served files would show.
    writeFile(own(QStringLiteral("UPDATE.LOG")), "the log so far\n");
    writeFile(own(QStringLiteral("KLN2QSOSC.TMP")), "a recording");
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    // The served backup list names the canary outside.
    const QByteArray hostileList = (canary + QLatin1Char('\n')).toUtf8();
    // Five served files: the program, a backup list, a log, a recording and an ini file, all named
    // like files the component keeps for itself.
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
    // Each served file lands in the program folder byte for byte, under its own name.
    for (const ServedFile &f : served)
        EXPECT_EQ(readFile(installed(f.name)), f.content) << f.name.toStdString();
    // The component's own log was appended to, not replaced, and counts all five files as
    // installed.
    const QByteArray log = readFile(own(QStringLiteral("UPDATE.LOG")));
    EXPECT_TRUE(log.startsWith("the log so far\n"));
    EXPECT_TRUE(log.contains("installed 5 file(s)"));
    EXPECT_FALSE(log.contains("a log from the server"));
    EXPECT_EQ(readFile(own(QStringLiteral("KLN2QSOSC.TMP"))), QByteArray("a recording"));
    EXPECT_EQ(readFile(settings), QByteArray("[PRG]\nL4=true\n"));
    // The component's own backup list names only the backup of kln2dalto, the one file that
    // existed before the install.
    EXPECT_EQ(readFile(own(QStringLiteral("update-backups.lst"))),
              (installed(QStringLiteral("kln2dalto.update-backup")) + QLatin1Char('\n')).toUtf8());

    // The next start.
    UpdateInstaller::removeBackups(paths::privateTempFolder(), m_programDir.path());
    EXPECT_EQ(readFile(canary), QByteArray("canary"));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("kln2dalto.update-backup"))));
    // The served list stays as an ordinary program file.
    EXPECT_EQ(readFile(installed(QStringLiteral("update-backups.lst"))), hostileList);
}

// Every run downloads into a folder of its own, made new and readable by the user alone; it goes
// with the next run or the component. A folder a killed program left goes after a day.
TEST_F(WebUpdateTest, EachRunDownloadsIntoAFreshPrivateFolder) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    const QDir privateFolder(paths::privateTempFolder());
    // Two leftover download folders, named as the client names its own.
    const QString stale = privateFolder.filePath(QStringLiteral("download-stale1"));
    const QString young = privateFolder.filePath(QStringLiteral("download-young"));
    for (const QString &folder : {stale, young}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/kln2dalto"), "left behind");
    }
    // The stale folder's times are set to twice the stale period in the past; the young one keeps
    // its creation time.
    const time_t twoDaysAgo = time_t(QDateTime::currentSecsSinceEpoch() - 2 * UpdateClient::kStaleDownloadSeconds);
    const utimbuf times{twoDaysAgo, twoDaysAgo};
    ASSERT_EQ(::utime(QFile::encodeName(stale).constData(), &times), 0);
    // Refusing the restart keeps each run's downloads in its folder so they can be checked.
    m_allowRestart = false;
    QString first;
    {
        UpdateClient web;
        configure(web, m_server);
        // No folder exists before the first run.
        EXPECT_TRUE(web.downloadDirectory().isEmpty());
        EXPECT_FALSE(web.doUpdate(true));
        first = web.downloadDirectory();
        EXPECT_EQ(QFileInfo(first).path(), privateFolder.path());
        EXPECT_EQ(QFileInfo(first).permissions() & QFileDevice::Permissions(0x7077),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
        // The run removed the stale leftover and kept the young one.
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_TRUE(QFileInfo::exists(young));

        // A second run on the same client makes a new folder and removes the first.
        EXPECT_FALSE(web.doUpdate(true));
        EXPECT_NE(web.downloadDirectory(), first);
        EXPECT_FALSE(QFileInfo::exists(first));
        first = web.downloadDirectory();
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    // Destroying the client removed its last folder.
    EXPECT_FALSE(QFileInfo::exists(first));
    // The young leftover is not the client's to remove, so the test removes it.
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
    // Agreeing installs and restarts; refusing stops with nothing installed; a Cancel after
    // agreeing is too late to matter.
    const Case cases[] = {
        {"agreed", true, false, true},
        {"refused", false, false, false},
        {"agreed, then Cancel", true, true, true},
    };
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {kTwoFiles[0]});
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    for (const Case &c : cases) {
        m_events = {};
        // A fresh program folder per case, holding only the old program.
        QDir(m_programDir.path()).removeRecursively();
        QDir().mkpath(m_programDir.path());
        writeFile(installed(QStringLiteral("kln2dalto")), "old program");
        m_endAgreed = c.agree;
        UpdateClient web;
        configure(web, m_server);
        if (c.cancelAfterwards) {
            // Agrees to end and then cancels from inside the same question, without recording the
            // folder.
            web.onEndProgram = [&](bool &mayEnd) {
                m_events.order << QStringLiteral("end?");
                mayEnd = true;
                web.cancel();
            };
        }
        EXPECT_EQ(web.doUpdate(true), c.installed) << c.what;
        // At the moment of the question the folder still held only the old program: nothing was
        // installed before the answer.
        if (!c.cancelAfterwards) {
            EXPECT_EQ(m_events.filesWhenAskedToEnd, QStringList{QStringLiteral("kln2dalto")}) << c.what;
        }
        // Events from the restart question on; with a refusal the run stops right after the end
        // question.
        EXPECT_EQ(m_events.order.mid(m_events.order.indexOf(QStringLiteral("restart?"))),
                  c.installed ? (QStringList{QStringLiteral("restart?"), QStringLiteral("end?"), QStringLiteral("restarted")})
                              : (QStringList{QStringLiteral("restart?"), QStringLiteral("end?")}))
            << c.what;
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))),
                  c.installed ? kTwoFiles[0].content : QByteArray("old program"))
            << c.what;
        // A backup exists exactly when the install took place.
        EXPECT_EQ(QFileInfo::exists(installed(QStringLiteral("kln2dalto.update-backup"))), c.installed) << c.what;
        // Neither a refusal nor a late Cancel raises a status.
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
    // Both time-outs are ten minutes, so only the cancel can end the check within the test.
    web.checkTimeout = 600000;
    web.receiveTimeout = 600000;
    // Polls every 20 ms and cancels once the server has seen the connection; the timer can only
    // fire while the check runs the event loop.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (stalling.connections() > 0)
            web.cancel();
    });
    user.start(20);
    EXPECT_FALSE(web.newVersionAvailable());
    user.stop();
    EXPECT_TRUE(web.cancelled());
    // The cancelled check keeps no control data.
    EXPECT_FALSE(web.hasControl());
    EXPECT_TRUE(m_events.statuses.isEmpty());
    QDeadlineTimer deadline(30000);
    // The server notices the closed connection only while events are processed.
    while (stalling.closedConnections() < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents();
    EXPECT_EQ(stalling.closedConnections(), 1);
    // The client did not connect again after cancelling.
    EXPECT_EQ(stalling.connections(), 1);
}

// Waits, pumping events, until `done` holds or half a minute has gone.
bool pumpUntil(const std::function<bool()> &done) {
    // Each round processes events for at most 20 ms before testing the condition again.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Tested once more after the loop, so a condition met right at the deadline still counts.
    return done();
}

// The background check says nothing while it runs and answers from the event loop; failures
// reach only the log.
TEST_F(WebUpdateTest, TheBackgroundCheckAnswersFromTheEventLoopWithoutAWord) {
    struct Case {
        const char *what;
        const char *offered;  // nullptr: no control file at all
        bool newer;
    };
    // A newer version, the same version and no control file at all: only the first answers true,
    // and none raises a status.
    const Case cases[] = {{"newer", "1.3.0.0", true}, {"the same", "1.2.0.3", false}, {"no control file", nullptr, false}};
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The control file is removed, then republished only for cases that offer one.
        QFile::remove(QDir(m_server.root()).filePath(kControl));
        if (c.offered)
            m_server.publish(QString::fromLatin1(c.offered), QStringLiteral("x"), kTwoFiles);
        UpdateClient web;
        configure(web, m_server);
        QList<bool> done;
        // Collects each value the signal carries, so the count shows it fired exactly once.
        QObject::connect(&web, &UpdateClient::backgroundCheckDone, [&](bool newer) { done << newer; });
        web.startBackgroundCheck();
        // Running right after start with no answer yet: the answer comes from the event loop, not
        // from inside the start call.
        EXPECT_TRUE(web.backgroundCheckRunning());
        EXPECT_EQ(done.count(), 0);
        ASSERT_TRUE(pumpUntil([&] { return done.count() > 0; }));
        EXPECT_EQ(done.count(), 1);
        EXPECT_EQ(done.at(0), c.newer);
        EXPECT_FALSE(web.backgroundCheckRunning());
        // Control data is kept whenever a control file was read, newer or not.
        EXPECT_EQ(web.hasControl(), c.offered != nullptr);
    }
    EXPECT_TRUE(m_events.statuses.isEmpty());
    // Failures and results of the background check reach the log instead of the status handler.
    EXPECT_TRUE(readFile(own(QStringLiteral("UPDATE.LOG"))).contains("background check: "));
}

// Against a server that takes the connection and never answers, the background check holds
// nothing back; a check of the user's gives it up (the server sees its connection closed) and runs
// with its own wait; on its own it gives up after its time-out, and it ends with the component.
TEST_F(WebUpdateTest, ASilentServerHoldsNothingBackAndTheBackgroundCheckGivesWay) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    // Held by a pointer so the client can be destroyed in the middle of the test.
    auto web = std::make_unique<UpdateClient>();
    configure(*web, stalling);
    QList<bool> done;
    QObject::connect(web.get(), &UpdateClient::backgroundCheckDone, [&](bool newer) { done << newer; });
    // A ten-minute time-out keeps the background check waiting on the silent server.
    web->checkTimeout = 600000;
    web->startBackgroundCheck();
    EXPECT_TRUE(web->backgroundCheckRunning());
    // Waits until the background check's connection has reached the server.
    ASSERT_TRUE(pumpUntil([&] { return stalling.connections() == 1; }));

    // The user's check gets one second of its own and raises the access error when that runs out.
    web->checkTimeout = 1000;
    EXPECT_FALSE(web->newVersionAvailable());
    // The user's check ended the background check, which then sent no answer.
    EXPECT_FALSE(web->backgroundCheckRunning());
    EXPECT_EQ(m_events.statuses, QList<int>{wusAccessError});
    EXPECT_EQ(done.count(), 0);
    // Both closed: the background check's and the user's.
    EXPECT_EQ(stalling.connections(), 2);
    EXPECT_TRUE(pumpUntil([&] { return stalling.closedConnections() == 2; }));

    // A background check alone with a 300 ms time-out answers false from the event loop and raises
    // no status.
    m_events = {};
    web->checkTimeout = 300;
    web->startBackgroundCheck();
    ASSERT_TRUE(pumpUntil([&] { return done.count() > 0; }));
    EXPECT_FALSE(done.at(0));
    EXPECT_TRUE(m_events.statuses.isEmpty());

    // A third background check is left waiting and the client is destroyed.
    const int connections = stalling.connections();
    web->checkTimeout = 600000;
    web->startBackgroundCheck();
    ASSERT_TRUE(pumpUntil([&] { return stalling.connections() > connections; }));
    const int closed = stalling.closedConnections();
    web.reset();
    // Destroying the client closed that connection.
    EXPECT_TRUE(pumpUntil([&] { return stalling.closedConnections() > closed; }));
    // Still only the answer from the second phase: a destroyed client does not answer.
    EXPECT_EQ(done.count(), 1);
}

// A private folder that someone else could change is not used: nothing is downloaded, installed
// or written down there, and a backup list found in it deletes nothing.
TEST_F(WebUpdateTest, APrivateFolderOthersCouldChangeIsNotUsed) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    // The cache folder from the environment must be set for the test to find the folders it
    // alters.
    const QString cache = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    ASSERT_FALSE(cache.isEmpty());
    const QString appFolder = cache + QStringLiteral("/kln2dalto");
    const QString work = appFolder + QStringLiteral("/tmp");
    const QByteArray app = QFile::encodeName(appFolder);
    const QByteArray tmp = QFile::encodeName(work);
    // The uid the test gives the folders to.
    const uid_t nobody = 65534;
    struct Case {
        const char *what;
        bool asSuperuser;  // only the superuser can give a folder to another user
        std::function<void()> make;
    };
    // Each case makes a folder writable by others or gives it to another user. Only the superuser
    // can change an owner, so those cases are skipped otherwise.
    const Case cases[] = {
        {"the program's cache folder writable by all", false, [&] { ASSERT_EQ(::chmod(app.constData(), 0777), 0); }},
        {"both folders another user's, writable by all", true,
         [&] {
             ASSERT_EQ(::chmod(app.constData(), 0777), 0);
             ASSERT_EQ(::chmod(tmp.constData(), 0777), 0);
             ASSERT_EQ(::chown(app.constData(), nobody, nobody), 0);
             ASSERT_EQ(::chown(tmp.constData(), nobody, nobody), 0);
         }},
        {"the work folder another user's", true, [&] { ASSERT_EQ(::chown(tmp.constData(), nobody, nobody), 0); }},
    };
    // An old program and an old backup, which a planted backup list would name.
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    writeFile(installed(QStringLiteral("kln2dalto.update-backup")), "a backup");
    const TreeSnapshot programBefore = treeSnapshot(m_programDir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asSuperuser && geteuid() != 0)
            continue;
        m_events = {};
        // The folders are rebuilt per case, so each case alters them from the same start.
        QDir(appFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(work));
        // What another user would plant: a list naming the user's backups.
        writeFile(UpdateInstaller::backupListFile(work),
                  (installed(QStringLiteral("kln2dalto.update-backup")) + QLatin1Char('\n')).toUtf8());
        c.make();
        // Taken after the folders were altered, so the test checks that the run wrote nothing
        // there.
        const TreeSnapshot workBefore = treeSnapshot(work);
        // The request count before the run; afterwards exactly one more, for the control file
        // alone.
        const qsizetype requests = m_server.requests().size();
        {
            UpdateClient web;
            configure(web, m_server);
            EXPECT_FALSE(web.doUpdate(true));
            EXPECT_TRUE(web.downloadedFiles().isEmpty());
        }
        // A single status of 255 is raised.
        EXPECT_EQ(m_events.statuses, QList<int>{255});
        EXPECT_FALSE(m_events.order.contains(QStringLiteral("restart?")));
        EXPECT_EQ(m_server.requests().size(), requests + 1);  // the control file, no update file
        // Acting as the next start with the planted list in place; the program folder must keep
        // the backup the list names.
        UpdateInstaller::removeBackups(paths::privateTempFolder(), m_programDir.path());
        EXPECT_EQ(treeSnapshot(m_programDir.path()), programBefore);
        EXPECT_EQ(treeSnapshot(work), workBefore);
    }
    QDir(appFolder).removeRecursively();
}

// A leftover of a run that never ended, with links out of it and read-only entries, is removed
// without following a link: nothing outside it changes, neither bytes nor permissions.
TEST_F(WebUpdateTest, CleaningUpALeftoverChangesNothingOutsideIt) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    // A tree outside, with a read-only file, a writable file and a folder holding a file.
    QTemporaryDir outside;
    const QString out = outside.path();
    writeFile(out + QStringLiteral("/read-only.txt"), "read-only");
    writeFile(out + QStringLiteral("/writable.txt"), "writable");
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/folder")));
    writeFile(out + QStringLiteral("/folder/inner.txt"), "inner");
    // A leftover named like a download folder, holding a half download, a subfolder and links.
    const QString leftover = QDir(paths::privateTempFolder()).filePath(QStringLiteral("download-killed"));
    const QString sub = leftover + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    writeFile(leftover + QStringLiteral("/kln2dalto"), "half a download");
    writeFile(sub + QStringLiteral("/own.txt"), "own");
    // Links inside the leftover point at outside files and at the outside folder, so a removal
    // that followed them would change or delete outside entries.
    for (const auto &[target, link] : {std::pair{QStringLiteral("/read-only.txt"), sub + QStringLiteral("/to-file")},
                                       std::pair{QStringLiteral("/folder"), sub + QStringLiteral("/to-folder")},
                                       std::pair{QStringLiteral("/folder/inner.txt"), leftover + QStringLiteral("/to-inner")},
                                       std::pair{QStringLiteral("/writable.txt"), leftover + QStringLiteral("/to-writable")}})
        ASSERT_TRUE(QFile::link(out + target, link));
    const auto mode = [](const QString &path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0); };
    // Read-only entries outside and inside, so removing the leftover has to deal with permissions
    // it may not change outside.
    mode(out + QStringLiteral("/read-only.txt"), 0444);
    mode(out + QStringLiteral("/folder/inner.txt"), 0400);
    mode(out + QStringLiteral("/folder"), 0555);
    mode(sub + QStringLiteral("/own.txt"), 0444);
    mode(sub, 0555);
    mode(leftover + QStringLiteral("/kln2dalto"), 0400);
    // The times are set after every entry is created inside, since creating an entry updates the
    // folder's time; twice the stale period makes it count as stale.
    const time_t twoDaysAgo = time_t(QDateTime::currentSecsSinceEpoch() - 2 * UpdateClient::kStaleDownloadSeconds);
    const utimbuf times{twoDaysAgo, twoDaysAgo};
    ASSERT_EQ(::utime(QFile::encodeName(leftover).constData(), &times), 0);
    // Made read-only only now, so the time above could still be set.
    mode(leftover, 0500);
    // Taken after all modes are set, so the comparison also covers permissions.
    const TreeSnapshot outsideBefore = treeSnapshot(out);
    m_allowRestart = false;
    {
        // Read-only entries bind the superuser too, as they bind the user.
        ObeyFilePermissions obey;
        UpdateClient web;
        configure(web, m_server);
        EXPECT_FALSE(web.doUpdate(true));
        // The run made its own new download folder.
        EXPECT_FALSE(web.downloadDirectory().isEmpty());
    }
    EXPECT_TRUE(m_events.statuses.isEmpty());
    // The leftover is gone entirely, links included.
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(treeSnapshot(out), outsideBefore);
    // Gives the folder write access back so the temporary folder can be removed.
    mode(out + QStringLiteral("/folder"), 0755);
}

// Once this program agreed to end, the user is always left with a program running: the new one,
// or, when the install or the new program's start failed, the old files and the old program
// started again after the error was raised. What is known to fail before is raised without
// ending anything.
TEST_F(WebUpdateTest, AnEndedProgramAlwaysLeavesAProgramRunning) {
    m_server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    struct Case {
        const char *what;
        std::function<void(UpdateClient &)> before;  // before the run
        std::function<void(UpdateClient &)> atEnd;   // while "End Software?" is asked
        bool newProgramStarts;
        QStringList tail;  // the events from "restart?" on
        QList<int> statuses;
        bool installed;
    };
    // Short names for the events the cases' tails list.
    const QString r = QStringLiteral("restarted");
    const QString e = QStringLiteral("end?");
    const QString st = QStringLiteral("status");
    // A folder at the help file's install path, which the install cannot replace with a file.
    const QString folderInTheWay = QStringLiteral("kln2.htm");
    // A folder in the way from the start is found before the end question and raises only the
    // error. Later problems come after the program agreed: the error is raised and the old program
    // is started again. A failed new program shows two restarts around the error.
    const Case cases[] = {
        {"the install works", {}, {}, true, {QStringLiteral("restart?"), e, r}, {}, true},
        {"a folder in the way from the start",
         [&](UpdateClient &) { ASSERT_TRUE(QDir().mkpath(installed(folderInTheWay))); }, {}, true,
         {QStringLiteral("restart?"), st}, {wusFileReplaceError}, false},
        {"a folder in the way once the end was agreed", {},
         [&](UpdateClient &) { ASSERT_TRUE(QDir().mkpath(installed(folderInTheWay))); }, true,
         {QStringLiteral("restart?"), e, st, r}, {wusFileReplaceError}, false},
        {"a download changed once the end was agreed", {},
         [&](UpdateClient &web) { writeFile(web.downloadedFiles().constFirst(), "#!/bin/sh\necho someone else\n"); },
         true, {QStringLiteral("restart?"), e, st, r}, {wusSignatureError}, false},
        {"the new program does not start", {}, {}, false, {QStringLiteral("restart?"), e, r, st, r},
         {wusSpawningError}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_events = {};
        // A fresh program folder per case, holding only the old program.
        QDir(m_programDir.path()).removeRecursively();
        QDir().mkpath(m_programDir.path());
        writeFile(installed(QStringLiteral("kln2dalto")), "old program");
        // The state the program folder must return to whenever the install fails.
        const TreeSnapshot before = treeSnapshot(m_programDir.path());
        UpdateClient web;
        configure(web, m_server);
        if (c.before)
            c.before(web);
        // Runs the case's late change while the question is asked, then agrees to end.
        web.onEndProgram = [&](bool &mayEnd) {
            m_events.order << e;
            if (c.atEnd)
                c.atEnd(web);
            mayEnd = true;
        };
        QList<QByteArray> programWhenStarted;
        // Records the program's bytes at each start. Only the first start can fail, so the old
        // program started after a failure succeeds.
        web.restarter = [&](const QString &program, const QStringList &) {
            m_events.order << r;
            programWhenStarted << readFile(program);
            return c.newProgramStarts || programWhenStarted.size() > 1;
        };
        EXPECT_EQ(web.doUpdate(true), c.installed);
        EXPECT_EQ(m_events.order.mid(m_events.order.indexOf(QStringLiteral("restart?"))), c.tail);
        EXPECT_EQ(m_events.statuses, c.statuses);
        // Ending is reported exactly when the end question was asked.
        EXPECT_EQ(web.endingProgram(), c.tail.contains(e));
        if (c.installed) {
            EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
            // Started once, and with the new program's bytes.
            EXPECT_EQ(programWhenStarted, QList<QByteArray>{kTwoFiles[0].content});
            continue;
        }
        // The old program is back, exactly as it was (beside the folder the test put in the way),
        // and that is what was started last.
        if (QFileInfo::exists(installed(folderInTheWay))) {
            EXPECT_TRUE(QFileInfo(installed(folderInTheWay)).isDir());
            QDir().rmdir(installed(folderInTheWay));
        }
        EXPECT_EQ(treeSnapshot(m_programDir.path()), before);
        if (c.tail.contains(e)) {
            ASSERT_FALSE(programWhenStarted.isEmpty());
            // After the program agreed to end, the last program started is the old one.
            EXPECT_EQ(programWhenStarted.constLast(), QByteArray("old program"));
        }
    }
}

}  // namespace
