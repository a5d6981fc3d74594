/*
 * Runs TWebUpdate against a local HTTPS UpdateServer that uses test certificates. The tests check
 * how versions compare, the order the callbacks fire in, and what ends up in the program folder,
 * the download folder and the private temp folder. They also check which status codes are
 * reported. SetUp insists on working certificates and a temporary program folder, and makes the
 * server demand the login. configure points a TWebUpdate at a server and swaps its callbacks for
 * recorders that write into Events; unticked, allowRestart and endAgreed steer their answers. A
 * typical test publishes a version, starts the server, calls NewVersionAvailable or
 * DoUpdate(true), then inspects Events, server.requests() and the connection counts.
 */
#include "platform/paths.h"
#include "support/testsupport.h"
#include "support/updateserver.h"
#include "update/twebupdate.h"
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

// SetUp makes the server demand this login and configure sends it. A test that changes only the
// client's UserName gets an access error.
const QString kUser = QStringLiteral("KLN2DaltoUpdate");
const QString kPassword = QStringLiteral("Qs1Baa7Xjq8wt2Tjamq8");
// Name of the control file on the server. The request checks below look for "GET /KLN2NDALTO.INF",
// so this name must match the URL path that configure builds.
const QString kControl = QStringLiteral("KLN2NDALTO.INF");

// Returns "<missing>" when the file cannot be opened, so an absent file never compares equal to an
// expected empty file.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An ASSERT inside a void helper ends only this helper on failure, not the calling test, so the
// caller carries on with whatever the file holds.
void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// What the handlers saw, in the order they were raised.
struct Events {
    // One entry per callback. Progress callbacks for the same file in a row collapse into a single
    // "progress <name>" entry.
    QStringList order;
    QString whatsNew;
    QStringList fileList;
    // Every code passed to OnStatus. Several tests treat an empty list as "no error was reported".
    QList<int> statuses;
    // Keyed by file name; each progress call overwrites the previous value, so only the last
    // position and size remain.
    QHash<QString, qint64> lastPosition;
    QHash<QString, qint64> sizes;
    // Set the first time a position exceeds its size and never cleared, so one overshoot anywhere
    // in a run is enough.
    bool progressBeyondSize = false;
    QString restartProgram;
    QStringList restartArguments;
    // The program folder's files when this program was asked to end.
    QStringList filesWhenAskedToEnd;
};

// Each TEST_F gets a new fixture, so the server, program folder, events and switches start fresh
// for each test. Tests that loop over cases reset events themselves.
class WebUpdateTest : public IsolatedTest {
protected:
    // A failed ASSERT here skips the test body. The server must demand the login before start() is
    // called in the tests.
    void SetUp() override {
        ASSERT_TRUE(certs.ok()) << certs.errorText().toStdString();
        ASSERT_TRUE(programDir.isValid());
        server.requireLogin(kUser, kPassword);
    }

    void configure(TWebUpdate &web, const UpdateServer &s) {
        web.URL = QUrl(s.url(kControl));
        web.UserName = kUser;
        web.Password = kPassword;
        web.CurrentVersion = QStringLiteral("1.2.0.3");
        web.TempDirectory = paths::privateTempFolder();
        web.ProgramFolder = programDir.path();
        web.ProgramFile = programDir.filePath(QStringLiteral("kln2dalto"));
        web.ProgramArguments = {QStringLiteral("/data/pump station.KLN2S")};
        // Trusting only the test authority's certificate lets the server's chain verify. A test
        // that swaps in another authority's file gets an access error.
        web.ExtraCaCertificates = QSslCertificate::fromPath(certs.caFile());
        web.OnStatus = [this](int code) {
            events.order << QStringLiteral("status");
            events.statuses << code;
        };
        // The bool argument is left untouched, so whatever TWebUpdate put there stands.
        web.OnDownloadedWhatsNew = [this](const QString &text, bool &) {
            events.order << QStringLiteral("whatsnew");
            events.whatsNew = text;
        };
        // Records the list before changing it, then blanks each name found in unticked. The
        // unticked test shows that a blanked name is neither fetched nor installed.
        web.OnGetFileList = [this](QStringList &files) {
            events.order << QStringLiteral("filelist");
            events.fileList = files;
            for (QString &f : files)
                if (unticked.contains(f))
                    f.clear();
        };
        // Adds an entry only when the last entry is not already progress for this file. For
        // example, three calls for kln2dalto and then five for kln2.htm give two entries.
        web.OnFileProgress = [this](const QString &file, qint64 position, qint64 size) {
            if (events.order.isEmpty() || events.order.last() != QStringLiteral("progress ") + file)
                events.order << QStringLiteral("progress ") + file;
            events.lastPosition[file] = position;
            events.sizes[file] = size;
            if (position > size)
                events.progressBeyondSize = true;
        };
        web.OnAppRestart = [this](bool &allow) {
            events.order << QStringLiteral("restart?");
            allow = allowRestart;
        };
        // Takes a snapshot of the program folder, hidden files included, at the moment of the
        // question. Tests use it to show that nothing was installed before the program agreed to
        // end.
        web.OnEndProgram = [this](bool &mayEnd) {
            events.order << QStringLiteral("end?");
            events.filesWhenAskedToEnd = QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden);
            mayEnd = endAgreed;
        };
        // Replaces the real restart: it records the program and arguments and reports success
        // without starting anything.
        web.Restarter = [this](const QString &program, const QStringList &arguments) {
            events.order << QStringLiteral("restarted");
            events.restartProgram = program;
            events.restartArguments = arguments;
            return true;
        };
    }

    QString installed(const QString &name) const { return programDir.filePath(name); }
    // DownloadDirectory is empty before the first DoUpdate, so this path only makes sense after a
    // run.
    static QString downloaded(const TWebUpdate &web, const QString &name) {
        return QDir(web.DownloadDirectory()).filePath(name);
    }
    // The component's own files sit in the private folder, apart from any download.
    static QString own(const QString &name) { return QDir(paths::privateTempFolder()).filePath(name); }

    // Must be declared before server, because server is built from certs and members are
    // initialised in declaration order.
    TestCertificates certs;
    UpdateServer server{certs};
    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir programDir;
    Events events;
    // Names that OnGetFileList blanks.
    QStringList unticked;
    // Defaults that make a run go all the way through to the restart; tests switch them off to
    // stop earlier.
    bool allowRestart = true;
    bool endAgreed = true;
};

// The second file sits in a subfolder on the server, but the file list and the program folder show
// it as kln2.htm. The {} and -1 fields are the ones the signature test sets to a foreign hash and
// to wrong sizes.
const QList<ServedFile> kTwoFiles = {
    {QStringLiteral("kln2dalto"), QByteArray("#!/bin/sh\necho new program\n"), {}, -1},
    {QStringLiteral("help/kln2.htm"), QByteArray(70000, 'h'), {}, -1},
};

// Shows that a check alone fetches and parses the control file, whether or not the offered version
// is newer.
TEST_F(WebUpdateTest, VersionDecidesWhetherAnUpdateIsAvailable) {
    struct Case {
        const char *offered;
        bool available;
    };
    const Case cases[] = {{"1.2.0.4", true}, {"1.3", true}, {"1.2.0.3", false}, {"1.2", false}, {"1.1.9.9", false}};
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    for (const Case &c : cases) {
        // The server stays started; publishing again replaces the control file for each case.
        server.publish(QString::fromLatin1(c.offered), QStringLiteral("text"), kTwoFiles);
        TWebUpdate web;
        configure(web, server);
        EXPECT_EQ(web.NewVersionAvailable(), c.available) << c.offered;
        EXPECT_TRUE(web.HasControl());
        EXPECT_EQ(web.Control().files.size(), 2);
    }
    // Being older or equal is not an error, so no status is raised.
    EXPECT_TRUE(events.statuses.isEmpty());
    // Nothing but the control file is fetched by a check.
    for (const QString &request : server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /KLN2NDALTO.INF 200"))) << request.toStdString();
}

// Follows one whole update from the "what's new" text through to the restart. It then applies what
// the next start does to the backup.
TEST_F(WebUpdateTest, FullRunRaisesTheEventsInOrderAndInstallsTheVerifiedFiles) {
    // The "\r\n" line break is expected to arrive at OnDownloadedWhatsNew as "\n".
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("Faster trends.\r\nNew gauges."), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    // The old program is made executable for its owner; the new copy is expected to be executable
    // as well.
    QFile::setPermissions(installed(QStringLiteral("kln2dalto")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    TWebUpdate web;
    configure(web, server);
    ASSERT_TRUE(web.NewVersionAvailable());
    EXPECT_TRUE(web.DoUpdate(true));

    // The question to end comes after the question to restart and before the restart itself.
    EXPECT_EQ(events.order, (QStringList{QStringLiteral("whatsnew"), QStringLiteral("filelist"),
                                         QStringLiteral("progress kln2dalto"), QStringLiteral("progress kln2.htm"),
                                         QStringLiteral("restart?"), QStringLiteral("end?"),
                                         QStringLiteral("restarted")}));
    EXPECT_EQ(events.whatsNew, QStringLiteral("Faster trends.\nNew gauges."));
    EXPECT_EQ(events.fileList, (QStringList{QStringLiteral("kln2dalto"), QStringLiteral("kln2.htm")}));
    // The last position equals the declared size (70000), so progress ends exactly at the file's
    // end.
    EXPECT_EQ(events.lastPosition.value(QStringLiteral("kln2.htm")), 70000);
    EXPECT_EQ(events.sizes.value(QStringLiteral("kln2.htm")), 70000);
    EXPECT_FALSE(events.progressBeyondSize);

    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2.htm"))), kTwoFiles[1].content);
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("kln2dalto"))).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(events.restartProgram, web.ProgramFile);
    EXPECT_EQ(events.restartArguments, web.ProgramArguments);

    // The previous program stays as a backup until the new one has started.
    const QString backup = installed(QStringLiteral("kln2dalto.update-backup"));
    EXPECT_EQ(readFile(backup), QByteArray("old program"));
    // Stands in for the next program start. Afterwards the folder holds exactly the two installed
    // files, with no backup and nothing left over.
    UpdateInstaller::removeBackups(paths::privateTempFolder(), programDir.path());
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("kln2dalto"))));
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("kln2.htm"), QStringLiteral("kln2dalto")}));
}

// Blanking kln2dalto in OnGetFileList must keep it off the wire and out of the program folder,
// while kln2.htm still gets installed.
TEST_F(WebUpdateTest, UntickedFilesAreNeitherFetchedNorInstalled) {
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    unticked << QStringLiteral("kln2dalto");
    TWebUpdate web;
    configure(web, server);
    EXPECT_TRUE(web.DoUpdate(true));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("kln2dalto"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("kln2.htm"))));
    // Request lines have the form "GET /path status". The trailing space matches a request whose
    // path ends in kln2dalto; the control file's upper-case name cannot match.
    for (const QString &request : server.requests())
        EXPECT_FALSE(request.contains(QStringLiteral("kln2dalto "))) << request.toStdString();
}

// When the restart is refused, DoUpdate returns false and the program folder stays empty. The
// verified download stays in the download folder.
TEST_F(WebUpdateTest, RefusedRestartLeavesTheProgramFolderAlone) {
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    allowRestart = false;
    TWebUpdate web;
    configure(web, server);
    EXPECT_FALSE(web.DoUpdate(true));
    EXPECT_TRUE(QDir(programDir.path()).isEmpty());
    EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
    EXPECT_FALSE(events.order.contains(QStringLiteral("end?")));
    EXPECT_FALSE(events.order.contains(QStringLiteral("restarted")));
}

// Files that do not match the control file: nothing is installed, nothing partial is kept.
TEST_F(WebUpdateTest, AFileThatDoesNotMatchItsControlEntryIsASignatureError) {
    // Each case changes one thing about the only file served: a 64-character hash that does not
    // match, or a declared size one byte below or above the body's.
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
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    for (const Case &c : cases) {
        // Reset for each case so that statuses and order reflect only this run.
        events = {};
        server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {c.file});
        TWebUpdate web;
        configure(web, server);
        EXPECT_FALSE(web.DoUpdate(true)) << c.what;
        EXPECT_EQ(events.statuses, QList<int>{wusSignatureError}) << c.what;
        EXPECT_FALSE(events.order.contains(QStringLiteral("restart?"))) << c.what;
        EXPECT_TRUE(QDir(programDir.path()).isEmpty()) << c.what;
        // The failed file is not kept in the download folder either.
        EXPECT_TRUE(QDir(web.DownloadDirectory()).isEmpty()) << c.what;
    }
}

// Each case makes the control file unusable in a different way. The check must report exactly one
// status, and the following DoUpdate must stop before "what's new".
TEST_F(WebUpdateTest, ServerProblemsBecomeStatusCodes) {
    struct Case {
        const char *what;
        // An empty control means the file is removed and never added back, which gives the "not
        // found" case.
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
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    for (const Case &c : cases) {
        events = {};
        // Removed each time so that a control file from the previous case cannot answer this one.
        QFile::remove(QDir(server.root()).filePath(kControl));
        if (!c.control.isEmpty())
            server.addFile(kControl, c.control);
        TWebUpdate web;
        configure(web, server);
        // Only the "wrong login" case changes the user; every other case keeps kUser.
        web.UserName = c.user;
        EXPECT_FALSE(web.NewVersionAvailable()) << c.what;
        // The statuses are compared before DoUpdate runs, so codes raised by DoUpdate are not
        // checked here.
        EXPECT_EQ(events.statuses, QList<int>{c.status}) << c.what;
        EXPECT_FALSE(web.DoUpdate(true)) << c.what;
        EXPECT_FALSE(events.order.contains(QStringLiteral("whatsnew"))) << c.what;
    }
    // Across all cases, no file listed in any control file was requested.
    for (const QString &request : server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /KLN2NDALTO.INF"))) << request.toStdString();
}

// The TCP connection reaches the server, but the TLS handshake fails against the other authority.
// As a result, no HTTP request is ever recorded.
TEST_F(WebUpdateTest, ACertificateFromAnUnknownAuthorityIsRefused) {
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    TestCertificates other;
    ASSERT_TRUE(other.ok()) << other.errorText().toStdString();
    TWebUpdate web;
    configure(web, server);
    web.ExtraCaCertificates = QSslCertificate::fromPath(other.caFile());
    EXPECT_FALSE(web.NewVersionAvailable());
    EXPECT_EQ(events.statuses, QList<int>{wusAccessError});
    EXPECT_GE(server.connections(), 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

// The redirect from moved/ may only be followed when it stays on the same server. The login must
// never reach another server.
TEST_F(WebUpdateTest, RedirectsStayOnTheUpdateServer) {
    UpdateServer elsewhere(certs);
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
        events = {};
        // Each case builds its own redirecting server, because the redirect target is set before
        // start().
        UpdateServer moving(certs);
        moving.requireLogin(kUser, kPassword);
        moving.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
        moving.redirectMovedTo(c.target);
        ASSERT_TRUE(moving.start()) << moving.errorText().toStdString();
        TWebUpdate web;
        configure(web, moving);
        web.URL = QUrl(moving.url(QStringLiteral("moved/KLN2NDALTO.INF")));
        EXPECT_EQ(web.NewVersionAvailable(), c.available) << c.what;
        // A check that succeeds reports nothing; a refused redirect reports some status.
        EXPECT_EQ(events.statuses.isEmpty(), c.available) << c.what;
    }
    // The other server never saw the login, nor anything else.
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(WebUpdateTest, PlainHttpAddressesAreRefusedWithoutContact) {
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    TWebUpdate web;
    configure(web, server);
    web.URL = QUrl(QStringLiteral("http://127.0.0.1:%1/KLN2NDALTO.INF").arg(server.port()));
    EXPECT_FALSE(web.NewVersionAvailable());
    EXPECT_EQ(events.statuses, QList<int>{wusIncorrectSource});
    EXPECT_EQ(server.connections(), 0);
}

// The stalling server accepts the connection and never answers. The check must give up once
// CheckTimeout has passed.
TEST_F(WebUpdateTest, AStallingServerIsGivenUpAfterTheCheckTimeOut) {
    UpdateServer stalling(certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    TWebUpdate web;
    configure(web, stalling);
    web.CheckTimeout = 1500;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(web.NewVersionAvailable());
    // The 1400–5000 ms window allows for timer slack around the 1500 ms time-out without letting
    // the longer default receive time apply.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_EQ(events.statuses, QList<int>{wusAccessError});
    // Exactly one connection means the check does not retry after the time-out.
    EXPECT_EQ(stalling.connections(), 1);
}

TEST_F(WebUpdateTest, CancelDuringADownloadStopsTheRunQuietly) {
    // 8 MiB is large enough for the download still to be running when the first progress call with
    // a non-zero position arrives.
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"),
                   {{QStringLiteral("big.bin"), QByteArray(8 * 1024 * 1024, 'b'), {}, -1}});
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    TWebUpdate web;
    configure(web, server);
    // Replaces the recording handler, so events.order gets no progress entries in this test.
    web.OnFileProgress = [&web](const QString &, qint64 position, qint64) {
        if (position > 0)
            web.Cancel();
    };
    EXPECT_FALSE(web.DoUpdate(true));
    EXPECT_TRUE(web.Cancelled());
    EXPECT_TRUE(events.statuses.isEmpty());
    // Cancelling removes the partial download and reports no status.
    EXPECT_TRUE(QDir(web.DownloadDirectory()).isEmpty());
    EXPECT_TRUE(QDir(programDir.path()).isEmpty());
}

// Runs an update from an empty working folder to show that nothing is written relative to the
// current folder.
TEST_F(WebUpdateTest, DownloadsAndTheLogStayOutOfTheWorkingFolder) {
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    allowRestart = false;
    {
        TWebUpdate web;
        configure(web, server);
        web.DoUpdate(true);
    }
    // Restored before the checks, so a failing expectation does not leave later tests in the
    // temporary folder.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(work.path()).isEmpty());
    // The log lives in the private folder and records the verification of each file.
    EXPECT_TRUE(readFile(own(QStringLiteral("UPDATE.LOG"))).contains("kln2dalto verified"));
    // Only the owner may have access to the private temp folder.
    EXPECT_EQ(QFileInfo(paths::privateTempFolder()).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(WebUpdateTest, TheProxyCarriesTheCheck) {
    // The proxy is a listener that takes the connection and never answers; the server's name
    // cannot be resolved, so only a request through the proxy reaches anything at all.
    UpdateServer proxy(certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(proxy.start()) << proxy.errorText().toStdString();
    TWebUpdate web;
    configure(web, proxy);
    web.URL = QUrl(QStringLiteral("https://update.invalid/KLN2NDALTO.INF"));
    web.ProxyAddress = QStringLiteral("127.0.0.1");
    web.ProxyPort = proxy.port();
    web.CheckTimeout = 1500;
    EXPECT_FALSE(web.NewVersionAvailable());
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(events.statuses, QList<int>{wusAccessError});
}

// The restart the program uses when no test replaces it: the installed program is started with
// the arguments it had; a program that cannot be started is a spawning error.
TEST_F(WebUpdateTest, TheProgramIsStartedAgainWithItsArguments) {
    // Only kln2.htm is published, so the program file itself is not replaced; only the restart is
    // under test.
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {kTwoFiles[1]});
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    struct Case {
        const char *what;
        QString program;
        int status;  // 0: none
    };
    const QString marker = programDir.filePath(QStringLiteral("started"));
    const Case cases[] = {
        {"startable", QStringLiteral("/bin/sh"), 0},
        {"missing", programDir.filePath(QStringLiteral("no-such-program")), wusSpawningError},
    };
    for (const Case &c : cases) {
        events = {};
        TWebUpdate web;
        configure(web, server);
        web.Restarter = TWebUpdate().Restarter;
        web.ProgramFile = c.program;
        // With /bin/sh -c, the word after the script becomes $0 and the next becomes $1. So the
        // shell writes "again\n" into the marker file.
        web.ProgramArguments = {QStringLiteral("-c"), QStringLiteral("echo \"$0\" > \"$1\""), QStringLiteral("again"),
                                marker};
        EXPECT_EQ(web.DoUpdate(true), c.status == 0) << c.what;
        // The missing program must give DoUpdate false and exactly one wusSpawningError; the
        // startable one gives no status.
        EXPECT_EQ(events.statuses, c.status ? QList<int>{c.status} : QList<int>{}) << c.what;
    }
    QElapsedTimer clock;
    clock.start();
    // The restarted shell runs on its own, so the test polls for up to 5 s for the marker to
    // appear.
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
    // Switches the effective user only when running as the superuser and the switch succeeds.
    // Otherwise it does nothing, and the folder's permissions alone block writes.
    void become() {
        if (geteuid() == 0 && seteuid(65534) == 0)
            m_switched = true;
    }
    // Switches back only if become switched, and fails the test if it cannot.
    ~OrdinaryUser() {
        if (m_switched) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }

private:
    bool m_switched = false;
};

// The program folder loses its owner write bit. Installing must then fail with wusFileReplaceError
// before the program is asked to end, and the old program must stay as it was.
TEST_F(WebUpdateTest, AFolderThatIsNotWritableIsAFileReplaceErrorAndNothingIsReplaced) {
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    writeFile(installed(QStringLiteral("kln2dalto")), "old program");
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(programDir.path(), readOnly));
    TWebUpdate web;
    configure(web, server);
    {
        OrdinaryUser user;
        // Switching users inside OnAppRestart lets the download run as the original user; only the
        // steps after the restart answer run as the other user.
        web.OnAppRestart = [&](bool &allow) {
            allow = true;
            user.become();
        };
        EXPECT_FALSE(web.DoUpdate(true));
    }
    // Cleared because the lambda refers to user, which no longer exists after the scope.
    web.OnAppRestart = nullptr;
    // Write permission is given back so the temporary folder can be removed and read.
    QFile::setPermissions(programDir.path(), readOnly | QFileDevice::WriteOwner);
    EXPECT_EQ(events.statuses, QList<int>{wusFileReplaceError});
    // Known before the program is asked to end: the user is not asked for an install that
    // cannot happen.
    EXPECT_FALSE(events.order.contains(QStringLiteral("end?")));
    EXPECT_FALSE(events.order.contains(QStringLiteral("restarted")));
    // No backup and no new copy were left beside the old program.
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kln2dalto")});
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), QByteArray("old program"));
    // The verified files wait in the download folder while the program runs.
    EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
}

// The server names its files as it likes, the component's own files among them: they are only
// downloads, installed as program files, and the next start deletes nothing outside the program
// folder (the served backup list names a canary outside).
TEST_F(WebUpdateTest, ServedFilesNamedLikeTheComponentsOwnFilesAreOnlyProgramFiles) {
    // The canary lives outside the program folder. The served update-backups.lst names it, and it
    // must survive the clean-up done at the next start.
    QTemporaryDir outside;
    const QString canary = outside.filePath(QStringLiteral("canary.update-backup"));
    writeFile(canary, "canary");
    // The settings, the log and the recording are seeded in advance, so that overwriting any of
    // them by a served file of the same name would show.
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
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), served);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    {
        TWebUpdate web;
        configure(web, server);
        ASSERT_TRUE(web.DoUpdate(true));
        EXPECT_TRUE(events.statuses.isEmpty());
    }
    // Every served file, whatever its name, lands in the program folder with exactly the served
    // content.
    for (const ServedFile &f : served)
        EXPECT_EQ(readFile(installed(f.name)), f.content) << f.name.toStdString();
    const QByteArray log = readFile(own(QStringLiteral("UPDATE.LOG")));
    EXPECT_TRUE(log.startsWith("the log so far\n"));
    // The count of 5 matches the five served files. The log was appended to, not replaced by the
    // served one.
    EXPECT_TRUE(log.contains("installed 5 file(s)"));
    EXPECT_FALSE(log.contains("a log from the server"));
    EXPECT_EQ(readFile(own(QStringLiteral("KLN2QSOSC.TMP"))), QByteArray("a recording"));
    EXPECT_EQ(readFile(settings), QByteArray("[PRG]\nL4=true\n"));
    // The component's own backup list names only the real backup in the program folder, not the
    // canary from the served list.
    EXPECT_EQ(readFile(own(QStringLiteral("update-backups.lst"))),
              (installed(QStringLiteral("kln2dalto.update-backup")) + QLatin1Char('\n')).toUtf8());

    // The next start.
    UpdateInstaller::removeBackups(paths::privateTempFolder(), programDir.path());
    // The clean-up reads the component's own list, so the canary outside stays and the served list
    // in the program folder is left as it was.
    EXPECT_EQ(readFile(canary), QByteArray("canary"));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("kln2dalto.update-backup"))));
    EXPECT_EQ(readFile(installed(QStringLiteral("update-backups.lst"))), hostileList);
}

// Every run downloads into a folder of its own, made new and readable by the user alone; it goes
// with the next run or the component. A folder a killed program left goes after a day.
TEST_F(WebUpdateTest, EachRunDownloadsIntoAFreshPrivateFolder) {
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), kTwoFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    const QDir privateFolder(paths::privateTempFolder());
    // Two leftover folders: stale gets old times below, while young keeps the current time.
    const QString stale = privateFolder.filePath(QStringLiteral("download-stale1"));
    const QString young = privateFolder.filePath(QStringLiteral("download-young"));
    for (const QString &folder : {stale, young}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/kln2dalto"), "left behind");
    }
    // Twice kStaleDownloadSeconds before now, so the stale folder is well past the age at which
    // leftovers are removed.
    const time_t twoDaysAgo = time_t(QDateTime::currentSecsSinceEpoch() - 2 * TWebUpdate::kStaleDownloadSeconds);
    const utimbuf times{twoDaysAgo, twoDaysAgo};
    // utime sets both the access and modification times of the stale folder.
    ASSERT_EQ(::utime(QFile::encodeName(stale).constData(), &times), 0);
    allowRestart = false;
    QString first;
    {
        TWebUpdate web;
        configure(web, server);
        // A run creates the download folder; before any run there is none to report.
        EXPECT_TRUE(web.DownloadDirectory().isEmpty());
        EXPECT_FALSE(web.DoUpdate(true));
        first = web.DownloadDirectory();
        // The download folder is a direct child of the private temp folder.
        EXPECT_EQ(QFileInfo(first).path(), privateFolder.path());
        EXPECT_EQ(QFileInfo(first).permissions() & QFileDevice::Permissions(0x7077),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readFile(downloaded(web, QStringLiteral("kln2dalto"))), kTwoFiles[0].content);
        // The first run removes the aged leftover and keeps the young one.
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_TRUE(QFileInfo::exists(young));

        // A second run on the same object gets a new folder and removes the one from the previous
        // run.
        EXPECT_FALSE(web.DoUpdate(true));
        EXPECT_NE(web.DownloadDirectory(), first);
        EXPECT_FALSE(QFileInfo::exists(first));
        first = web.DownloadDirectory();
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    // Destroying web removed the last download folder.
    EXPECT_FALSE(QFileInfo::exists(first));
    // Removed here, since the young folder is too recent for the component to delete.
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
    // Only agreement installs. A Cancel after agreeing still installs, and a refusal leaves the
    // old program.
    const Case cases[] = {
        {"agreed", true, false, true},
        {"refused", false, false, false},
        {"agreed, then Cancel", true, true, true},
    };
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("x"), {kTwoFiles[0]});
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    for (const Case &c : cases) {
        events = {};
        // The program folder is rebuilt for each case, holding only the old program, so earlier
        // installs and backups cannot leak into this case.
        QDir(programDir.path()).removeRecursively();
        QDir().mkpath(programDir.path());
        writeFile(installed(QStringLiteral("kln2dalto")), "old program");
        endAgreed = c.agree;
        TWebUpdate web;
        configure(web, server);
        if (c.cancelAfterwards) {
            // This handler takes no snapshot of the folder, so the snapshot check below is skipped
            // for this case.
            web.OnEndProgram = [&](bool &mayEnd) {
                events.order << QStringLiteral("end?");
                mayEnd = true;
                web.Cancel();
            };
        }
        EXPECT_EQ(web.DoUpdate(true), c.installed) << c.what;
        if (!c.cancelAfterwards) {
            EXPECT_EQ(events.filesWhenAskedToEnd, QStringList{QStringLiteral("kln2dalto")}) << c.what;
        }
        // Compares only the events from the restart question onward, which is where the cases
        // differ.
        EXPECT_EQ(events.order.mid(events.order.indexOf(QStringLiteral("restart?"))),
                  c.installed ? (QStringList{QStringLiteral("restart?"), QStringLiteral("end?"), QStringLiteral("restarted")})
                              : (QStringList{QStringLiteral("restart?"), QStringLiteral("end?")}))
            << c.what;
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))),
                  c.installed ? kTwoFiles[0].content : QByteArray("old program"))
            << c.what;
        // A backup exists exactly when the new program was installed.
        EXPECT_EQ(QFileInfo::exists(installed(QStringLiteral("kln2dalto.update-backup"))), c.installed) << c.what;
        // Refusing to end is not an error, so no case reports a status.
        EXPECT_TRUE(events.statuses.isEmpty()) << c.what;
    }
}

// Cancel during a check aborts the request at once: the server sees the connection closed long
// before any time-out, and nothing is reported.
TEST_F(WebUpdateTest, CancelDuringACheckClosesTheConnectionAtOnce) {
    UpdateServer stalling(certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    TWebUpdate web;
    configure(web, stalling);
    // Both time-outs are ten minutes, so within the test only Cancel can end the check.
    web.CheckTimeout = 600000;
    web.ReceiveTimeout = 600000;
    QTimer user;
    // Fires every 20 ms while the check is running, and cancels only once the server has a
    // connection, so the Cancel hits a request already in progress.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (stalling.connections() > 0)
            web.Cancel();
    });
    user.start(20);
    EXPECT_FALSE(web.NewVersionAvailable());
    user.stop();
    EXPECT_TRUE(web.Cancelled());
    // A cancelled check leaves no control file behind.
    EXPECT_FALSE(web.HasControl());
    EXPECT_TRUE(events.statuses.isEmpty());
    QDeadlineTimer deadline(30000);
    // Processes events for up to 30 s until the server has seen the connection close.
    while (stalling.closedConnections() < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents();
    EXPECT_EQ(stalling.closedConnections(), 1);
    // One connection in total shows the cancelled check was not retried.
    EXPECT_EQ(stalling.connections(), 1);
}

}  // namespace
