#include "platform/paths.h"
#include "support/testsupport.h"
#include "support/updateserver.h"
#include "update/restartchoice.h"
#include "update/updateinstaller.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace kln2;
using namespace kln2::test;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

void link(const QString &target, const QString &link) {
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

class RestartChoiceTest : public IsolatedTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
    }
    QString at(const QString &relative) const { return relative.isEmpty() ? QString() : m_root + QLatin1Char('/') + relative; }

    QTemporaryDir m_dir;
    QString m_root;
};

// The program folder is opt/kln2: the versioned file kln2dalto.real, which runs, and the link
// kln2dalto to it, beside a help file. Elsewhere: a link in a folder of the user's, a linked
// folder, another file of the same name.
TEST_F(RestartChoiceTest, TheProgramFolderEntryTheProgramWasStartedThroughIsStarted) {
    const QString folder = QStringLiteral("opt/kln2");
    writeFile(at(folder + QStringLiteral("/kln2dalto.real")), "the running program");
    link(QStringLiteral("kln2dalto.real"), at(folder + QStringLiteral("/kln2dalto")));
    writeFile(at(folder + QStringLiteral("/kln2.htm")), "help");
    link(at(folder + QStringLiteral("/kln2dalto")), at(QStringLiteral("home/bin/kln2dalto")));
    link(at(folder + QStringLiteral("/kln2dalto.real")), at(QStringLiteral("home/bin/kln2dalto-direct")));
    link(QStringLiteral("opt/kln2"), at(QStringLiteral("current")));
    link(QStringLiteral("loop"), at(folder + QStringLiteral("/loop")));
    ASSERT_EQ(::link(QFile::encodeName(at(folder + QStringLiteral("/kln2dalto.real"))).constData(),
                     QFile::encodeName(at(folder + QStringLiteral("/kln2dalto.hard"))).constData()),
              0);
    writeFile(at(QStringLiteral("elsewhere/kln2dalto")), "another program");

    const QString refused = QStringLiteral("refused");
    struct Case {
        const char *what;
        QString start;  // relative to the test's folder; empty: unknown
        QStringList installed;
        QString started;  // relative to the test's folder, or "refused"
    };
    const QString real = QStringLiteral("kln2dalto.real");
    const QString name = QStringLiteral("kln2dalto");
    const QString help = QStringLiteral("kln2.htm");
    const Case cases[] = {
        {"by the file, which the update replaces", folder + "/kln2dalto.real", {real}, folder + "/kln2dalto.real"},
        {"through the link, which the update replaces", folder + "/kln2dalto", {name, help}, folder + "/kln2dalto"},
        {"through the link, the update replacing the file it leads to", folder + "/kln2dalto", {real},
         folder + "/kln2dalto"},
        {"through the link, the update replacing neither", folder + "/kln2dalto", {help}, folder + "/kln2dalto"},
        {"through a link in another folder to the link", "home/bin/kln2dalto", {name}, folder + "/kln2dalto"},
        {"through a link in another folder to the file", "home/bin/kln2dalto-direct", {real},
         folder + "/kln2dalto.real"},
        {"through a linked folder", "current/kln2dalto", {name}, folder + "/kln2dalto"},
        {"through a linked folder and its parent", "current/../kln2/kln2dalto", {name}, folder + "/kln2dalto"},
        {"by the file, while the update replaces the link to it", folder + "/kln2dalto.real", {name}, refused},
        {"by the file, while the update replaces a second name of it", folder + "/kln2dalto.real",
         {QStringLiteral("kln2dalto.hard")}, refused},
        {"unknown, while the update replaces the link", QString(), {name}, refused},
        {"by a name that leads to another file, while the update replaces the link", "elsewhere/kln2dalto", {name},
         refused},
        {"by a link that leads to itself, while the update replaces the link", folder + "/loop", {name}, refused},
        {"unknown, the update replacing the file only", QString(), {real, help}, folder + "/kln2dalto.real"},
        {"unknown, the update replacing the help only", QString(), {help}, folder + "/kln2dalto.real"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RestartChoice choice =
            chooseRestartProgram(at(c.start), at(folder + QStringLiteral("/kln2dalto.real")), at(folder), c.installed);
        if (c.started == refused) {
            EXPECT_TRUE(choice.program.isEmpty()) << choice.program.toStdString();
            EXPECT_FALSE(choice.refusal.isEmpty());
        } else {
            EXPECT_EQ(choice.program.toStdString(), at(c.started).toStdString()) << choice.refusal.toStdString();
        }
    }
}

// The stand-in for the program, copied into a program folder as a versioned file with the
// program's name a link to it; started there as a user starts the program.
class ProgramStartTest : public RestartChoiceTest {
protected:
    void SetUp() override {
        RestartChoiceTest::SetUp();
        m_folder = at(QStringLiteral("opt/kln2"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KLN2_PROGRAM_STANDIN), real()));
        ASSERT_TRUE(QFile::setPermissions(real(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        link(QStringLiteral("kln2dalto.real"), program());
    }
    QString program() const { return m_folder + QStringLiteral("/kln2dalto"); }
    QString real() const { return m_folder + QStringLiteral("/kln2dalto.real"); }

    QString m_folder;
};

// The name the system was asked to start, not the file it runs, and not what argv[0] claims.
TEST_F(ProgramStartTest, TheStartPathIsTheNameTheProgramWasStartedBy) {
    link(program(), at(QStringLiteral("home/bin/kln2dalto")));
    link(QStringLiteral("opt/kln2"), at(QStringLiteral("current")));
    struct Case {
        const char *what;
        QString command;  // run by bash in the test's folder
        QString path;     // PATH
        QString start;
        QString started;  // empty: refused
    };
    const QString standard = QStringLiteral("/usr/bin:/bin");
    const Case cases[] = {
        {"the link by its full path", "exec " + program() + " where", standard, program(), program()},
        {"the link by a relative name", "cd opt/kln2 && exec ./kln2dalto where", standard, program(), program()},
        {"the link found on the PATH", "exec kln2dalto where", m_folder + ":" + standard, program(), program()},
        {"a link in another folder, found on the PATH", "exec kln2dalto where", at("home/bin") + ":" + standard,
         at("home/bin/kln2dalto"), program()},
        {"the link through a linked folder", "exec current/kln2dalto where", standard, at("current/kln2dalto"),
         program()},
        {"the link, with another argv[0]", "exec -a " + real() + " " + program() + " where", standard, program(),
         program()},
        {"the versioned file, which the update leaves alone", "exec " + real() + " where", standard, real(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), c.path);
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(m_root);
        run.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), c.command});
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        EXPECT_EQ(out.toStdString(), QStringLiteral("start %1\nrestart %2\n")
                                         .arg(c.start, c.started.isEmpty() ? QStringLiteral("refused") : c.started)
                                         .toStdString());
    }
}

// The processes that run from a file in `folder`, by the file they run from.
QStringList programsRunningIn(const QString &folder) {
    QStringList running;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe.startsWith(folder + QLatin1Char('/')))
            running << exe;
    }
    return running;
}

// Whether a process runs: there, and not a zombie left for whoever adopted it to collect.
bool processRunning(const QString &pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

bool waitFor(const std::function<bool()> &done) {
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(20);
    return done();
}

// The program folder holds the program's name as a link to a versioned file, and the server offers
// a new program under that name. The program, started through the link, installs the update and
// starts the new program: that one runs, alone, and takes over the backups the update left; the
// old file is never started again.
TEST_F(ProgramStartTest, AProgramStartedThroughALinkToAVersionedFileRestartsAsTheNewProgram) {
    TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.errorText().toStdString();
    UpdateServer server(certs);
    const QByteArray standin = readFile(QStringLiteral(KLN2_PROGRAM_STANDIN));
    server.publish(QStringLiteral("1.3.0.0"), QStringLiteral("New."),
                   {{QStringLiteral("kln2dalto"), standin, {}, -1}, {QStringLiteral("kln2.htm"), "help", {}, -1}});
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    writeFile(m_folder + QStringLiteral("/kln2.htm"), "old help");
    const QString marker = at(QStringLiteral("marker"));
    const QString stop = at(QStringLiteral("stop"));

    QProcess old;
    old.setStandardOutputFile(at(QStringLiteral("old.out")));
    old.setStandardErrorFile(at(QStringLiteral("old.err")));
    old.start(program(), {QStringLiteral("update"), marker, stop, server.url(QStringLiteral("KLN2NDALTO.INF")),
                          certs.caFile()});
    ASSERT_TRUE(old.waitForFinished(120000));
    EXPECT_EQ(old.exitCode(), 0) << readFile(at(QStringLiteral("old.err"))).toStdString() << readFile(marker).toStdString();
    ASSERT_TRUE(waitFor([&] { return readFile(marker).contains("\nstay "); })) << readFile(marker).toStdString();

    // The new program runs, and nothing else from the program folder.
    EXPECT_EQ(programsRunningIn(m_folder).join(QLatin1Char(' ')).toStdString(), program().toStdString());
    const QStringList lines = QString::fromUtf8(readFile(marker)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList without;
    QString newPid;
    for (const QString &line : lines) {
        const qsizetype pid = line.indexOf(QStringLiteral(" pid="));
        without << line.left(pid);
        if (line.startsWith(QStringLiteral("stay ")))
            newPid = line.mid(pid + 5);
    }
    // The old program ran from the versioned file; the new one from the file the update put in the
    // link's place, and found the backups still there when it started.
    without.sort();
    const QStringList expected = {
        QStringLiteral("stay %1 backups-before=kln2.htm.update-backup,kln2dalto.update-backup backups-after=")
            .arg(program()),
        QStringLiteral("update %1 backups-before= backups-after=").arg(real()),
        QStringLiteral("updated yes restarted %1").arg(program()),
    };
    EXPECT_EQ(without.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_FALSE(QFileInfo(program()).isSymLink());
    EXPECT_EQ(readFile(program()), standin);
    EXPECT_EQ(readFile(real()), standin);
    EXPECT_EQ(readFile(m_folder + QStringLiteral("/kln2.htm")), QByteArray("help"));
    EXPECT_FALSE(QFileInfo::exists(UpdateInstaller::backupListFile(paths::privateTempFolder())));

    writeFile(stop, "");
    ASSERT_FALSE(newPid.isEmpty());
    EXPECT_TRUE(waitFor([&] { return !processRunning(newPid); }));
    EXPECT_TRUE(programsRunningIn(m_folder).isEmpty());
}

}  // namespace
