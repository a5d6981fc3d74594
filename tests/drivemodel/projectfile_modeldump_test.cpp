/*
 * Runs the kln2-modeldump tool as a child process and checks its project-save and project-load
 * commands through their exit codes and the lines they print on stdout and stderr. modeldump wraps
 * test::runModelDump and splits both streams into non-empty lines, and fixture builds paths into
 * the drive model test data. The save test compares the written file with a hand-written fixture
 * and then loads it back. The load tests check that each complaint takes one stderr line and that
 * a refused read exits with 1. peakMemoryOfLoad spawns the tool itself so that wait4 can report
 * the child's peak memory, which the last test compares for two file sizes.
 */
#include "modeldumprun.h"
#include "support/testsupport.h"

#include <QFile>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

// Declared so that posix_spawn can hand this process's environment, including the ASAN_OPTIONS
// override, to the child.
extern char **environ;

using namespace kln2;

namespace {

// One run's result, with each stream split into lines so that the tests can compare lists and
// sizes directly.
struct DumpRun {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

DumpRun modeldump(const QStringList &args) {
    const test::ModelDumpOutput raw = test::runModelDump(args);
    DumpRun r;
    r.exitCode = raw.exitCode;
    // Empty pieces are dropped, so the final newline and blank lines add no entries; the exact
    // line counts checked below depend on this.
    r.out = QString::fromUtf8(raw.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(raw.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

QString fixture(const QString &name) { return test::sourceDir() + QStringLiteral("/tests/drivemodel/data/") + name; }

// Splits on '\n' only: CRLF files keep their '\r' at the end of each entry, and a file ending in a
// line end gives a trailing empty entry.
QList<QByteArray> linesOf(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll().split('\n');
}

// The save prints this question on stderr before it writes anything, so it appears in the stderr
// of both save tests.
const QString kInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

class ProjectModelDumpTest : public test::IsolatedTest {};

TEST_F(ProjectModelDumpTest, SaveWritesTheDefaultSetAndLoadReadsItBack) {
    const QString path = m_env.file(QStringLiteral("saved.KLN2S"));
    const DumpRun save = modeldump({QStringLiteral("project-save"), path, QStringLiteral("--firmware-index"),
                                QStringLiteral("18"), QStringLiteral("--model"), QStringLiteral("10")});
    ASSERT_EQ(save.exitCode, 0) << save.err.join('\n').toStdString();
    EXPECT_EQ(save.err, QStringList({kInfoQuestion}));

    // The hand-written file up to its parameter lines; only the date is the day's own.
    QList<QByteArray> expected = linesOf(fixture(QStringLiteral("default-set-401-kln2-150-with-info.KLN2S")));
    // Keeps the fixture only up to two lines before "[PROJECT NAME]\r", dropping that header and
    // the line just before it, then appends the empty entry that the saved file's final line end
    // produces.
    expected = expected.mid(0, expected.indexOf("[PROJECT NAME]\r") - 1) << QByteArray();
    QList<QByteArray> written = linesOf(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written[3].startsWith("DATE       : ") && written[3].size() > 15) << written[3].toStdString();
    written[3] = expected[3];
    EXPECT_EQ(written, expected);

    const DumpRun load = modeldump({QStringLiteral("project-load"), path});
    ASSERT_EQ(load.exitCode, 0) << load.err.join('\n').toStdString();
    EXPECT_TRUE(load.err.isEmpty()) << load.err.join('\n').toStdString();
    // The firmware and frame lines, followed by one line for each of the 104 parameters.
    ASSERT_EQ(load.out.size(), 2 + 104);
    EXPECT_EQ(load.out.mid(0, 4), QStringList({QStringLiteral("firmware;401"), QStringLiteral("frame;150"),
                                               QStringLiteral("F001;75"), QStringLiteral("F002;100")}));
    EXPECT_TRUE(load.out.contains(QStringLiteral("F023;0.8")));
    EXPECT_TRUE(load.out.contains(QStringLiteral("F106;0.5")));
    EXPECT_TRUE(load.out.contains(QStringLiteral("F073;150")));  // not in the file: the model's default
    EXPECT_EQ(load.out.last(), QStringLiteral("F113;7"));
}

TEST_F(ProjectModelDumpTest, LoadPrintsEveryMessageOnOneLineAndSaysWhetherTheReadSucceeded) {
    // The tool puts the message on one stderr line; the two blanks stand where the reader tests'
    // box text has "\r\r". A skipped value does not fail the load, and the other values are still
    // printed.
    const DumpRun skipped = modeldump({QStringLiteral("project-load"), fixture(QStringLiteral("value-out-of-range.KLN2S"))});
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_EQ(skipped.err, QStringList({QStringLiteral(
                               "Parameter \"Initial Current of Ramp 1\" out of range.  Parameter will be skipped.")}));
    EXPECT_TRUE(skipped.out.contains(QStringLiteral("F011;55")));
    EXPECT_TRUE(skipped.out.contains(QStringLiteral("F012;200")));

    const DumpRun refused =
        modeldump({QStringLiteral("project-load"), fixture(QStringLiteral("parameters-before-firmware-and-model.KLN2S"))});
    // A refused read exits with 1, prints no parameters, and prints one stderr line for each of
    // its two complaints.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err.size(), 2);

    const QString unknownFirmware = m_env.file(QStringLiteral("firmware-999.KLN2S"));
    {
        QFile f(unknownFirmware);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A well-formed header with CRLF line ends, whose firmware number the tool does not
        // support.
        f.write("[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n999\r\n");
    }
    const DumpRun unknown = modeldump({QStringLiteral("project-load"), unknownFirmware});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, QStringList({QStringLiteral("Firmware Version not supported by program.")}));
}

TEST_F(ProjectModelDumpTest, ASaveThatCannotBeWrittenFails) {
    const DumpRun r = modeldump({QStringLiteral("project-save"), m_env.file(QStringLiteral("missing/x.KLN2S")),
                             QStringLiteral("--firmware-index"), QStringLiteral("0"), QStringLiteral("--model"),
                             QStringLiteral("1")});
    // The "missing" directory is never created, so the write fails after the question has been
    // printed, and the tool exits with 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringList({kInfoQuestion, QStringLiteral("Unable to open file for write access.")}));
    // A save without the firmware index and model options exits with 2, which sets it apart from a
    // failed write.
    EXPECT_EQ(modeldump({QStringLiteral("project-save"), m_env.file(QStringLiteral("x.KLN2S"))}).exitCode, 2);
}

// The largest memory kln2-modeldump held while it loaded `file`, in kilobytes, and the lines it
// printed on stderr (into `errFile`). The address checker's store of freed memory is switched
// off, so that what the tool keeps is what is measured.
std::pair<long, qsizetype> peakMemoryOfLoad(const QString &file, const QString &errFile) {
    const QByteArray tool = QFile::encodeName(test::binaryDir() + QStringLiteral("/tools/kln2-modeldump/kln2-modeldump"));
    const QByteArray path = QFile::encodeName(file);
    const QByteArray errPath = QFile::encodeName(errFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout is discarded. Stderr goes to errFile, truncated, so that the line count below covers
    // this run only.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Appended to any ASAN_OPTIONS already set, and set before posix_spawn so that environ carries
    // it to the child.
    test::EnvOverride sanitizer("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0:detect_leaks=0");
    char *argv[] = {const_cast<char *>(tool.constData()), const_cast<char *>("project-load"),
                    const_cast<char *>(path.constData()), nullptr};
    pid_t child = -1;
    // posix_spawn reports failure through its return value. When it is not 0, no child exists to
    // wait for.
    const int spawned = posix_spawn(&child, tool.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "kln2-modeldump did not start";
        return {-1, 0};
    }
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    QFile err(errFile);
    EXPECT_TRUE(err.open(QIODevice::ReadOnly));
    // Each complaint ends in '\n', so counting them gives the number of stderr lines.
    return {usage.ru_maxrss, err.readAll().count('\n')};
}

// A hostile file that makes the reader complain about every one of its many lines: each
// complaint is printed, none is kept, so the tool needs no more memory for three times the lines.
TEST_F(ProjectModelDumpTest, EveryComplaintIsPrintedAndNoneIsKept) {
    // Writes a valid header followed by `lines` copies of a 9-byte parameter line whose value is
    // no number, so every one of those lines is a line error.
    const auto hostile = [&](int lines) {
        const QString path = m_env.file(QStringLiteral("hostile-%1.KLN2S").arg(lines));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n[PARAMETERS KLN2]\r\n";
        text += QByteArray("F042=x;\r\n").repeated(lines);
        f.write(text);
        return path;
    };
    const auto [fewKb, fewLines] = peakMemoryOfLoad(hostile(100000), m_env.file(QStringLiteral("few.err")));
    const auto [manyKb, manyLines] = peakMemoryOfLoad(hostile(300000), m_env.file(QStringLiteral("many.err")));
    // Both passes of the reader complain about every line.
    EXPECT_EQ(fewLines, 2 * 100000);
    EXPECT_EQ(manyLines, 2 * 300000);
    // Kept, 200,000 more complaints would take some 75 MB.
    EXPECT_LT(manyKb - fewKb, 16 * 1024) << fewKb << " kB for 100,000 lines, " << manyKb << " kB for 300,000";
}

}  // namespace
