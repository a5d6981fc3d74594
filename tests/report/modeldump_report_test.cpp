/*
 * Runs the built modeldump tool's "report" command as a child process on fixture projects and
 * checks the outcome. The tests cover the text each mode shows, the file type of every export
 * format, exit codes for bad arguments and files, comparison against a file that lacks parameters,
 * failed writes and kills at each file call. modelDump captures the exit code and both output
 * streams. The reporttools helpers read the written files. A test first traces one whole export,
 * picks moments from that trace with killPoints, then reruns the tool under strace once per
 * moment.
 */
#include "reporttools.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace kln2::test {
namespace {

// exitCode stays -1 when the tool timed out or ended abnormally.
struct DumpRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Allows 60 s. On a timeout it kills the tool and waits for it, records a failure and returns the
// default run.
DumpRun modelDump(const QStringList &args) {
    QProcess p;
    p.start(binaryDir() + QStringLiteral("/tools/kln2-modeldump/kln2-modeldump"), args);
    DumpRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "kln2-modeldump did not finish";
        return r;
    }
    // A crash or signal gives -1 rather than a meaningless exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The path of a file in the source tree's report test data.
QString fixture(const char *name) { return sourceDir() + QStringLiteral("/tests/report/data/") + QString::fromLatin1(name); }

const char *const kProject = "kick-time-and-accel-time-changed.KLN2S";

class ModelDumpReport : public IsolatedTest {};

// Each case gives extra arguments, the title expected and texts that must and must not appear.
// Mode 5 leaves out F001 and the "[M]" marking, mode 9 keeps only rows matching the search, and
// mode 2 shows the compared file's values.
TEST_F(ModelDumpReport, EachModeShowsItsTitleAndRows) {
    const struct {
        QStringList extra;
        const char *title;
        QStringList shown;
        QStringList notShown;
    } cases[] = {
        {{QStringLiteral("--mode"), QStringLiteral("0")},
         "Parameter Settings Report (Program)",
         {QStringLiteral("F001"), QStringLiteral("F023 Kick Time"), QStringLiteral("1.5 Sec."), QStringLiteral("0.8 Sec."),
          QStringLiteral("[M]"), QStringLiteral("Pump Station 7"), QStringLiteral("Line two")},
         {QStringLiteral("Compare to:"), QStringLiteral("F069")}},
        {{QStringLiteral("--mode"), QStringLiteral("5")},
         "Modified Parameters",
         {QStringLiteral("F013"), QStringLiteral("F023 Kick Time"), QStringLiteral("25 Sec.")},
         {QStringLiteral("F001"), QStringLiteral("[M]")}},
        {{QStringLiteral("--mode"), QStringLiteral("9"), QStringLiteral("--search"), QStringLiteral("kick")},
         "Parameter Settings - Search (Program)",
         {QStringLiteral("F023 Kick Time")},
         {QStringLiteral("F001"), QStringLiteral("F013"), QStringLiteral("0.8 Sec.")}},
        {{QStringLiteral("--mode"), QStringLiteral("2"), QStringLiteral("--compare"), fixture("starter-kick-time-1.2.KLN2S")},
         "Parameters Comparison",
         {QStringLiteral("Compare to:"), QStringLiteral("1.2 Sec."), QStringLiteral("1.5 Sec."), QStringLiteral("KLN2-150"),
          QStringLiteral("Pump Station 7"), QStringLiteral("Setting Info")},
         {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case writes its own file (r1.pdf, r2.pdf, ...), so a case cannot pass on an earlier
        // case's output.
        const QString pdf = m_env.file(QStringLiteral("r%1.pdf").arg(++n));
        const DumpRun r = modelDump(QStringList{QStringLiteral("report"), fixture(kProject)} + c.extra +
                                QStringList{QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"), pdf});
        ASSERT_EQ(r.exitCode, 0) << c.title << ": " << r.err.toStdString();
        // On success stdout is exactly the written path and a newline.
        EXPECT_EQ(r.out, pdf + QLatin1Char('\n'));
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.title))) << c.title;
        for (const QString &s : c.shown)
            EXPECT_TRUE(text.contains(s)) << c.title << " lacks " << s.toStdString();
        for (const QString &s : c.notShown)
            EXPECT_FALSE(text.contains(s)) << c.title << " shows " << s.toStdString();
    }
}

// Each case names a format and a phrase that "file -b" prints for files of that format.
TEST_F(ModelDumpReport, EveryFormatIsWritten) {
    const struct {
        const char *format;
        const char *fileSays;
    } cases[] = {{"pdf", "PDF document"},   {"html", "HTML document"},   {"rtf", "Rich Text Format"},
                 {"xlsx", "Excel"},         {"jpg", "JPEG image data"}, {"gif", "GIF image data"},
                 {"bmp", "PC bitmap"},      {"tiff", "TIFF image data"}};
    for (const auto &c : cases) {
        const QString path = m_env.file(QStringLiteral("report.") + QString::fromLatin1(c.format));
        const DumpRun r = modelDump({QStringLiteral("report"), fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"),
                                 QStringLiteral("--format"), QString::fromLatin1(c.format), QStringLiteral("--output"), path});
        ASSERT_EQ(r.exitCode, 0) << c.format << ": " << r.err.toStdString();
        // A format may write several files; stdout lists them all, and the first is the path that
        // was asked for.
        const QStringList files = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(files.isEmpty()) << c.format;
        EXPECT_EQ(files.first(), path);
        for (const QString &f : files) {
            const ToolRun id = runTool(QStringLiteral("file"), {QStringLiteral("-b"), f});
            EXPECT_TRUE(id.out.contains(QString::fromLatin1(c.fileSays))) << f.toStdString() << ": " << id.out.toStdString();
        }
    }
    // The spreadsheet's first cell holds the report title.
    EXPECT_EQ(xlsxCell(m_env.file(QStringLiteral("report.xlsx")), QStringLiteral("A1")),
              QStringLiteral("Parameter Settings Report (Program)"));
}

// Usage errors exit with 2: an unknown format, mode 3, mode 2 without --compare, no --output, and
// --mode without a value. A missing project or a missing output folder exits with 1.
TEST_F(ModelDumpReport, WrongArgumentsAndFiles) {
    const QString out = m_env.file(QStringLiteral("x.pdf"));
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("doc"),
          QStringLiteral("--output"), out},
         2},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("3"), QStringLiteral("--format"), QStringLiteral("pdf"),
          QStringLiteral("--output"), out},
         2},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("pdf"),
          QStringLiteral("--output"), out},
         2},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("pdf")}, 2},
        {{fixture(kProject), QStringLiteral("--mode")}, 2},
        {{fixture("no-such-project.KLN2S"), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"),
          QStringLiteral("pdf"), QStringLiteral("--output"), out},
         1},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("pdf"),
          QStringLiteral("--output"), m_env.file(QStringLiteral("missing/folder/x.pdf"))},
         1},
    };
    for (const auto &c : cases) {
        const DumpRun r = modelDump(QStringList{QStringLiteral("report")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
        // Nothing goes to stdout on any failure.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // No case may leave the output file behind.
    EXPECT_FALSE(QFile::exists(out));
}

// Returns an empty array when the file can't be opened, so a missing file reads the same as an
// empty one.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first. A failed assertion returns from this helper only.
void put(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Includes hidden names, so a leftover hidden temporary file is seen.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The cells of each table row of an HTML report, tags taken out, by the parameter number that
// begins its title cell ("F002").
QMap<QString, QStringList> htmlRows(const QString &path) {
    // When two rows begin with the same number, QMap::insert keeps the later row. Rows with fewer
    // than two cells are skipped.
    QMap<QString, QStringList> rows;
    const QString html = QString::fromUtf8(bytesOf(path));
    // Lazy patterns that also match across line breaks, so each match ends at the first closing
    // tag.
    static const QRegularExpression row(QStringLiteral("<tr[^>]*>(.*?)</tr>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (auto r = row.globalMatch(html); r.hasNext();) {
        QStringList cells;
        for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();)
            cells << c.next().captured(1).remove(tag).replace(QStringLiteral("&amp;"), QStringLiteral("&")).trimmed();
        if (cells.size() > 1)
            rows.insert(cells[1].section(QLatin1Char(' '), 0, 0), cells);
    }
    return rows;
}

// The file compared with stands in for a starter as the program's "Compare file to KLN2" reads a
// file: over the defaults of a fresh build. A parameter the file lacks compares as its default,
// never as the project's own value.
TEST_F(ModelDumpReport, AComparedFileLackingParametersComparesThemAsTheirDefaults) {
    QByteArray project = bytesOf(fixture(kProject));
    // The project's three values move off the defaults of 100, 200 and 0. The F022 replacement
    // keeps the line's length.
    project.replace("F002=100;", "F002=115;").replace("F012=200;", "F012=300;").replace("F022=0;  ", "F022=40; ");
    const QString projectFile = m_env.file(QStringLiteral("project.KLN2S"));
    put(projectFile, project);
    QByteArray other = bytesOf(fixture("starter-kick-time-1.2.KLN2S"));
    // The compared file is the fixture without its three lines for these parameters.
    QList<QByteArray> kept;
    for (const QByteArray &line : other.split('\n'))
        if (!line.startsWith("F002=") && !line.startsWith("F012=") && !line.startsWith("F022="))
            kept << line;
    const QString otherFile = m_env.file(QStringLiteral("other.KLN2S"));
    put(otherFile, kept.join('\n'));

    // Runs mode 2 against `with` as HTML and returns the rows of the table it writes.
    const auto compare = [&](const QString &with, const QString &html) {
        const DumpRun r = modelDump({QStringLiteral("report"), projectFile, QStringLiteral("--mode"), QStringLiteral("2"),
                                     QStringLiteral("--compare"), with, QStringLiteral("--format"), QStringLiteral("html"),
                                     QStringLiteral("--output"), html});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return htmlRows(html);
    };
    const QMap<QString, QStringList> comparison = compare(otherFile, m_env.file(QStringLiteral("compared.html")));
    // The same file with the three parameters at their defaults (100, 200 and 0) written out.
    const QMap<QString, QStringList> explicitDefaults =
        compare(fixture("starter-kick-time-1.2.KLN2S"), m_env.file(QStringLiteral("defaults.html")));
    // Cell 2 holds the project's value and cell 3 the compared value. The compared value must
    // equal the one from the file that writes the defaults out, and must differ from the project's
    // value.
    for (const char *id : {"F002", "F012", "F022"}) {
        SCOPED_TRACE(id);
        const QStringList row = comparison.value(QLatin1String(id));
        ASSERT_GE(row.size(), 4);
        const QString projectValue = row[2];
        const QString comparedValue = row[3];
        ASSERT_GE(explicitDefaults.value(QLatin1String(id)).size(), 4);
        EXPECT_EQ(comparedValue, explicitDefaults.value(QLatin1String(id))[3]) << "compared against the default";
        EXPECT_NE(comparedValue, projectValue) << "compared against the project's own value";
    }
    // A parameter the file has compares as the file's value.
    EXPECT_EQ(comparison.value(QStringLiteral("F023")).value(3), QStringLiteral("1.2 Sec."));
    EXPECT_EQ(comparison.value(QStringLiteral("F023")).value(2), QStringLiteral("1.5 Sec."));
}

// A report that cannot be written ends the tool with 1 and the reason; the file it was to
// replace stays as it was and nothing is left beside it.
TEST_F(ModelDumpReport, AFailedWriteExitsWithTheReasonAndKeepsTheOldFile) {
    const QString folder = m_env.file(QStringLiteral("out"));
    QDir().mkpath(folder);
    // Each case sets up the target in a different way and gives the reason the tool must print.
    const struct {
        const char *what;
        const char *format;
        const char *reason;
    } cases[] = {
        {"limit", "pdf", "File too large"},        {"limit", "xlsx", "File too large"},
        {"limit", "html", "File too large"},       {"limit", "rtf", "File too large"},
        {"limit", "gif", "File too large"},        {"read-only", "pdf", "Permission denied"},
        {"directory", "jpg", "Is a directory"},    {"pipe", "tiff", "Not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.what), QLatin1String(c.format)).toStdString());
        const QString target = folder + QStringLiteral("/report.") + QLatin1String(c.format);
        const QString what = QLatin1String(c.what);
        if (what == QLatin1String("directory")) {
            QDir().mkpath(target);
        } else if (what == QLatin1String("pipe")) {
            // A named pipe at the target; the tool must refuse it as not a regular file.
            ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        } else {
            put(target, "the old report");
            if (what == QLatin1String("read-only"))
                ::chmod(QFile::encodeName(target).constData(), 0444);
        }
        // Listed now so the check after the run can show that nothing was added beside the target.
        const QStringList before = entries(folder);
        const QStringList args = {QStringLiteral("report"), fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"),
                                  QStringLiteral("--format"), QLatin1String(c.format), QStringLiteral("--output"), target};
        DumpRun r;
        if (what == QLatin1String("limit")) {
            // The tool inherits the limit; every one of these reports is larger.
            FileSizeLimit limit(4096);
            r = modelDump(args);
        } else {
            r = modelDump(args);
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("report not written: ") + QLatin1String(c.reason))) << r.err.toStdString();
        EXPECT_EQ(entries(folder), before);
        // Only these cases had an old report at the target to keep.
        if (what == QLatin1String("limit") || what == QLatin1String("read-only")) {
            EXPECT_EQ(bytesOf(target), "the old report");
        }
        ::chmod(QFile::encodeName(target).constData(), 0644);
        QDir(target).removeRecursively();
        QFile::remove(target);
    }
}

// The tool run under strace, which ends it with SIGKILL on entering the `nth` call of `syscall`
// (counted per thread, as strace counts), before that call has done anything. Without a
// syscall the run is traced into `trace`. The address checker's leak report does not work
// under a tracer and is left out.
bool underStrace(const QStringList &args, const QString &syscall, int nth, const QString &trace = QString()) {
    // -f follows the tool's threads and children, and -qq silences strace's own messages. With no
    // syscall, only file calls go to `trace`. Otherwise the output is discarded and strace injects
    // a SIGKILL: a syscall of "write" with nth 3 gives "inject=write:signal=SIGKILL:when=3".
    QStringList strace{QStringLiteral("-f"), QStringLiteral("-qq")};
    if (syscall.isEmpty()) {
        strace << QStringLiteral("-o") << trace << QStringLiteral("-e")
               << QStringLiteral("trace=openat,write,fsync,fdatasync,linkat,rename,renameat,renameat2,unlink,ftruncate");
    } else {
        strace << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-e")
               << QStringLiteral("trace=") + syscall << QStringLiteral("-e")
               << QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(syscall).arg(nth);
    }
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Appends to any options already set, with ':' as the separator.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral("strace"),
            strace + QStringList{binaryDir() + QStringLiteral("/tools/kln2-modeldump/kln2-modeldump")} + args);
    // False only when strace did not start or outran 120 s. The tool's exit code is not looked at,
    // because a killed run is the expected outcome.
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return true;
}

// A moment of the export: just before the `nth` call of `syscall`.
struct KillPoint {
    QString syscall;
    int nth = 0;
    QString call;  // the call as the trace shows it
};

// The moments of an export worth a kill, from a trace of it: every file call of the thread that
// writes into `folder` from a few calls before its first there to a few after its last, and
// some spread over the making of the report before.
QList<KillPoint> killPoints(const QString &trace, const QString &folder) {
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Matches lines that begin with a thread id and a call name. A "<... resumed>" line does not
    // match, so a call split over two lines is counted once.
    static const QRegularExpression line(QStringLiteral(R"(^(\d+)\s+([a-z0-9_]+)\()"));
    struct Call {
        QString thread;
        QString text;
        KillPoint point;
    };
    QList<Call> calls;
    QMap<QString, int> counts;  // per thread and call
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(raw);
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        // Counted per thread and call name, so `nth` means what strace's "when" means for that
        // thread.
        const int nth = ++counts[m.captured(1) + QLatin1Char(' ') + m.captured(2)];
        // The call text is cut to 120 characters for trace messages.
        calls.append({m.captured(1), text, {m.captured(2), nth, text.left(120)}});
    }
    // The first and last calls whose text names the folder.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (calls[i].text.contains(folder)) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return {};
    // The thread of the first call in the folder is taken to be the writer.
    const QString writer = calls[first].thread;
    QList<KillPoint> points;
    QList<qsizetype> before;
    for (qsizetype i = 0; i < first; ++i)
        if (calls[i].thread == writer)
            before << i;
    // Six moments spread over the writer's earlier calls, at indexes size*k/7. With 70 earlier
    // calls they are 10, 20, ..., 60.
    for (int k = 1; k <= 6 && !before.isEmpty(); ++k)
        points << calls[before[qsizetype(before.size() * k / 7)]].point;
    // Then every call of the writer from four calls before the first in the folder to eight after
    // the last.
    for (qsizetype i = std::max<qsizetype>(0, first - 4); i < calls.size(); ++i) {
        if (calls[i].thread != writer)
            continue;
        if (i > last + 8)
            break;
        points << calls[i].point;
    }
    return points;
}

// Killed at any moment of an export over an existing file, the tool leaves the old file or the
// complete new one, never anything else. A kill in the instant between naming the new file and
// renaming it may leave that complete file under its hidden temporary name; the next export of the
// target clears it away. The moments are the tool's own file calls, where strace stops it, so
// every step of writing and placing the file is met whatever the machine's speed.
TEST_F(ModelDumpReport, KilledAtEveryStepTheTargetIsOldOrCompleteNew) {
    const QString folder = m_env.file(QStringLiteral("killed"));
    QDir().mkpath(folder);
    const struct {
        const char *format;
        std::function<bool(const QString &)> complete;
    } cases[] = {
        {"pdf",
         [](const QString &path) {
             // Complete means the title metadata matches and the text reaches parameter F049.
             return pdfInfo(path, QStringLiteral("Title")) == QStringLiteral("Parameter Settings Report (Program)") &&
                    pdfText(path).contains(QStringLiteral("F049 Maximum Starts per Hour"));
         }},
        {"xlsx",
         [](const QString &path) {
             // "unzip -tq" checks every member of the archive, and the first cell must hold the
             // title.
             return runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}).exitCode == 0 &&
                    xlsxCell(path, QStringLiteral("A1")) == QStringLiteral("Parameter Settings Report (Program)");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const QString target = folder + QStringLiteral("/report.") + QLatin1String(c.format);
        // Valid as neither format, so complete() is false for it.
        const QByteArray old = "%the previous report, not a complete one of this format%";
        put(target, old);
        const QStringList args = {QStringLiteral("report"), fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"),
                                  QStringLiteral("--format"), QLatin1String(c.format), QStringLiteral("--output"), target};
        const QString trace = m_env.file(QStringLiteral("export.trace"));
        // One untraced kill: a full run under strace, which writes a complete file and the trace
        // that kill points come from.
        ASSERT_TRUE(underStrace(args, QString(), 0, trace)) << "strace could not run the tool";
        ASSERT_TRUE(c.complete(target));
        const QList<KillPoint> points = killPoints(trace, folder);
        ASSERT_GE(points.size(), 10) << "the trace shows no writing into the target's folder";
        // Put back the old content, so every kill starts over the old file.
        put(target, old);

        int keptOld = 0, madeNew = 0;
        for (const KillPoint &point : points) {
            SCOPED_TRACE(point.call.toStdString());
            ASSERT_TRUE(underStrace(args, point.syscall, point.nth));
            const QByteArray now = bytesOf(target);
            // New counts only if the bytes changed and the file checks as complete.
            const bool isNew = now != old && c.complete(target);
            ASSERT_TRUE(now == old || isNew) << now.size() << " bytes";
            keptOld += now == old;
            madeNew += isNew;
            // Any other name must be a hidden ".<target name>.*.tmp" file, and it must itself be
            // complete.
            QStringList litter = entries(folder);
            litter.removeAll(QFileInfo(target).fileName());
            for (const QString &name : litter) {
                ASSERT_TRUE(name.startsWith(QLatin1Char('.') + QFileInfo(target).fileName() + QLatin1Char('.')) &&
                            name.endsWith(QStringLiteral(".tmp")))
                    << name.toStdString();
                EXPECT_TRUE(c.complete(folder + QLatin1Char('/') + name)) << name.toStdString();
            }
            // Put back the old file for the next kill.
            if (isNew)
                put(target, old);
        }
        // The kills fell on both sides of the moment the new file took the target's place.
        EXPECT_GT(keptOld, 0);
        EXPECT_GT(madeNew, 0);
        // One normal export afterwards must clear any leftover temporary file, leaving only the
        // target.
        ASSERT_EQ(modelDump(args).exitCode, 0);
        EXPECT_EQ(entries(folder), QStringList{QFileInfo(target).fileName()});
        QFile::remove(target);
        QFile::remove(trace);
    }
}

}  // namespace
}  // namespace kln2::test
