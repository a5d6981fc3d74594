// The five reports (parameter, monitor, trend, status, test) through their windows' own
// commands, for every export format and the mail, when the file cannot be written: the limit on
// file sizes reached half-way (as on a full disk), a folder that takes no new file, a target that
// is a directory or a named pipe. Each says "An error occurred during export of the report !"
// with the reason, whatever the format, leaves the old file (all its pages) as it was and nothing
// beside it, and mails nothing.

#include "mainformfixture.h"

#include "../report/reporttools.h"

#include "parameters/reportcommands.h"
#include "diagnostics/statuspoll.h"
#include "diagnostics/statusreport.h"
#include "diagnostics/testreport.h"
#include "diagnostics/statuswindow.h"
#include "drivemodel/driveselection.h"
#include "monitor/monitorpanel.h"
#include "platform/filedialogservice.h"
#include "platform/paths.h"
#include "report/report.h"
#include "trend/trendstate.h"
#include "trend/trendrecorderwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <functional>
#include <sys/stat.h>

namespace kln2::test {
namespace {

using report::ExportFormat;

// A button caption and the format it exports. runTable reads the format only for non-mail entries;
// the mail entry is recognised by its caption.
struct Command {
    const char *caption;  // the button's caption, or "Mail"
    ExportFormat format;
};

// The default command list of runTable. TestReport passes only the first entry, the PDF.
const Command kCommands[] = {
    {"PDF", ExportFormat::Pdf},  {"XLS", ExportFormat::Xlsx}, {"RTF", ExportFormat::Rtf},
    {"HTM", ExportFormat::Html}, {"JPG", ExportFormat::Jpeg}, {"GIF", ExportFormat::Gif},
    {"BMP", ExportFormat::Bmp},  {"TIFF", ExportFormat::Tiff}, {"Mail", ExportFormat::Pdf},
};

// The ways a write is made to fail. The first three start with old files in place; Directory and
// Pipe put something else at the target.
enum class Condition { SizeLimit, ReadOnlyFolder, ReadOnlyFile, Directory, Pipe };

// Each condition's trace label and the reason expected after the two carriage returns, e.g.
// Directory expects "An error occurred during export of the report !\r\rIs a directory".
const struct {
    Condition condition;
    const char *what;
    const char *reason;
} kConditions[] = {
    {Condition::SizeLimit, "file-size limit reached half-way", "File too large"},
    {Condition::ReadOnlyFolder, "folder takes no new file", "Permission denied"},
    {Condition::ReadOnlyFile, "target is read-only", "Permission denied"},
    {Condition::Directory, "target is a directory", "Is a directory"},
    {Condition::Pipe, "target is a named pipe", "Not a regular file"},
};

// Every export of these reports is larger than this.
constexpr rlim_t kLimit = 512;

// Gives an empty array when the file cannot be opened, so a missing old file fails the content
// check instead of stopping the test.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns only from put; the failure is still recorded for the test.
void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Hidden and system entries are listed, "." and ".." are not, so a leftover dot-file or pipe shows
// up in the before/after comparison.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class ReportFailures : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createWindows();
        ASSERT_TRUE(selectFirmwareAndModel(18, 4));
        programState().currentProjectName = QStringLiteral("Conveyor 3");
        m_exports = m_env.file(QStringLiteral("exports"));
        QDir().mkpath(m_exports);
        programState().tempFolder = m_env.file(QStringLiteral("private"));
        QDir().mkpath(programState().tempFolder);
        m_scratch = paths::privateTempFolder();
    }
    // Restores the modes runTable gives the folders, in case a fatal assertion left the loop
    // before its own restore, and does so before the base TearDown runs.
    void TearDown() override {
        ::chmod(QFile::encodeName(m_exports).constData(), 0755);
        ::chmod(QFile::encodeName(programState().tempFolder).constData(), 0700);
        MainFormFixture::TearDown();
    }

    // Runs `command` (which clicks the window's button) under each condition for every format and
    // the mail, `mailName` being the mail's PDF in the private folder ("" for a report without
    // mail), `formats` the commands the window has.
    // `askedFirst` scripts the questions the command asks before it writes.
    void runTable(const QString &report, const QString &mailName, const std::function<void(const Command &)> &command,
                  const QList<Command> &commands = QList<Command>(std::begin(kCommands), std::end(kCommands)),
                  const std::function<void()> &askedFirst = {}) {
        // Checked once, after every command and condition has run.
        const ProgramStub mailer(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-email"));
        for (const Command &c : commands) {
            const bool mail = QLatin1String(c.caption) == QLatin1String("Mail");
            // A report with no mail name (the test report) skips the mail entry.
            if (mail && mailName.isEmpty())
                continue;
            // Each condition builds its own target and removes everything at the end of the round,
            // so nothing carries over to the next condition.
            for (const auto &k : kConditions) {
                SCOPED_TRACE(QStringLiteral("%1 report, %2, %3").arg(report, QLatin1String(c.caption), QLatin1String(k.what)).toStdString());
                const QString folder = mail ? programState().tempFolder : m_exports;
                const QString target =
                    mail ? QDir(folder).filePath(mailName)
                         : QDir(folder).filePath(QStringLiteral("report.") + report::formatExtension(c.format));
                // Image exports write a file per page: an old second page stays too.
                const QStringList oldFiles = {target, report::pageFileNames(target, 2).last()};
                // These three conditions leave a regular file at the target; Directory and Pipe
                // put a directory or a pipe there instead.
                const bool old = k.condition == Condition::SizeLimit || k.condition == Condition::ReadOnlyFolder ||
                                 k.condition == Condition::ReadOnlyFile;
                if (old) {
                    for (const QString &f : oldFiles)
                        put(f, "old " + QFile::encodeName(QFileInfo(f).fileName()));
                    // Only the target is made read-only; the old second page keeps its mode.
                    if (k.condition == Condition::ReadOnlyFile)
                        ::chmod(QFile::encodeName(target).constData(), 0444);
                } else if (k.condition == Condition::Directory) {
                    QDir().mkpath(target);
                } else {
                    // A fatal failure here returns from runTable, skipping the remaining
                    // conditions and commands.
                    ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
                }
                // Only exports ask for a file name; the mail is given no answer to use.
                if (!mail)
                    m_files.then(target);
                // Queued before the error box's answer, because that question is asked before the
                // write.
                if (askedFirst)
                    askedFirst();
                const QString message =
                    QStringLiteral("An error occurred during export of the report !\r\r") + QLatin1String(k.reason);
                prompts().then(pbOk, message);
                // The listings and the prompt count are taken after setup, so only what the
                // command itself adds or shows is compared.
                const QStringList before = entries(folder);
                const QStringList scratchBefore = entries(m_scratch);
                const qsizetype shownBefore = prompts().shown().size();

                if (k.condition == Condition::SizeLimit) {
                    // The limit object exists only for the command call, so the restore and checks
                    // below run without it.
                    FileSizeLimit limit(kLimit);
                    command(c);
                } else if (k.condition == Condition::ReadOnlyFolder) {
                    ::chmod(QFile::encodeName(folder).constData(), 0555);
                    // The folder is made 0555 just before the command; obey lives only for that
                    // call.
                    ObeyFilePermissions obey;
                    command(c);
                } else {
                    command(c);
                }
                ::chmod(QFile::encodeName(folder).constData(), mail ? 0700 : 0755);
                // The kept file must still be 0444 after the export.
                if (k.condition == Condition::ReadOnlyFile) {
                    struct stat st {};
                    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, mode_t(0444)) << "the file the user kept was made writable";
                }

                // Every queued answer was used: the OK, and any question scripted by askedFirst.
                EXPECT_TRUE(prompts().scriptDone());
                // The export's own message, once, as an error box with the system's reason.
                const QList<Prompt> shown = prompts().shown().mid(shownBefore);
                QList<Prompt> errors;
                for (const Prompt &p : shown)
                    if (p.text.contains(QStringLiteral("An error occurred during export")))
                        errors << p;
                // If the count is wrong, every text shown during this round is printed, joined by
                // '|'.
                ASSERT_EQ(errors.size(), 1) << prompts().shownTexts().mid(shownBefore).join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(errors.first().text, message);
                EXPECT_EQ(errors.first().kind, PromptKind::Error);
                EXPECT_TRUE(m_files.scriptDone());
                // Both folders must list exactly as before: no temporary or partial file beside
                // the target or in the private folder.
                EXPECT_EQ(entries(folder), before) << "something left beside the target";
                EXPECT_EQ(entries(m_scratch), scratchBefore) << "something left in the private folder";
                if (old) {
                    for (const QString &f : oldFiles)
                        EXPECT_EQ(bytesOf(f), "old " + QFile::encodeName(QFileInfo(f).fileName())) << f.toStdString();
                } else if (k.condition == Condition::Directory) {
                    EXPECT_TRUE(QFileInfo(target).isDir());
                } else {
                    struct stat st {};
                    // lstat examines the pipe entry itself.
                    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
                    EXPECT_TRUE(S_ISFIFO(st.st_mode));
                }
                // Removes the directory of the Directory case; the loop below removes the old
                // files and the pipe.
                QDir(target).removeRecursively();
                for (const QString &f : oldFiles)
                    QFile::remove(f);
            }
        }
        EXPECT_FALSE(mailer.called()) << "a mail was handed over";
    }

    ScriptedFileDialogService m_files;
    // Declared after m_files, so it is built after m_files and destroyed before it.
    FileDialogServiceGuard m_filesGuard{&m_files};
    QString m_exports;
    QString m_scratch;
};

TEST_F(ReportFailures, ParameterReport) {
    ParameterReportCommands *commands = m_form->reportCommands();
    ASSERT_NE(commands, nullptr);
    runTable(QStringLiteral("parameter"), QStringLiteral("KLN2 PROJECT Parameters.pdf"), [&](const Command &c) {
        if (QLatin1String(c.caption) == QLatin1String("Mail"))
            commands->createMailButton()->click();
        else
            commands->exportButton(QLatin1String(c.caption))->click();
    });
}

TEST_F(ReportFailures, MonitorReport) {
    MonitorPanel w(m_program);
    w.prepareToShow();
    runTable(QStringLiteral("monitor"), QStringLiteral("KLN2 PROJECT Monitor.pdf"), [&](const Command &c) {
        if (QLatin1String(c.caption) == QLatin1String("Mail"))
            w.createMailButton->click();
        else
            w.exportButtons.value(QLatin1String(c.caption))->click();
    });
}

TEST_F(ReportFailures, TrendReport) {
    TrendRecorderWindow w(m_program);
    // The trend state is set offline before prepareToShow() and onActivated() run.
    w.controller().trendState().trendOffline = true;
    w.prepareToShow();
    w.onActivated();
    runTable(QStringLiteral("trend"), QStringLiteral("KLN2 PROJECT Trend.pdf"), [&](const Command &c) {
        if (QLatin1String(c.caption) == QLatin1String("Mail")) {
            w.createMailButton->click();
            return;
        }
        // Clicks every button whose text matches the caption; if none matches, nothing is clicked.
        for (QPushButton *b : w.exportButtons)
            if (b->text() == QLatin1String(c.caption))
                b->click();
    });
}

TEST_F(ReportFailures, StatusReport) {
    StatusWindow w(m_program);
    w.prepareToShow();
    runTable(QStringLiteral("status"), QStringLiteral("KLN2 PROJECT Status.pdf"), [&](const Command &c) {
        if (QLatin1String(c.caption) == QLatin1String("Mail"))
            w.createMailButton->click();
        else
            w.exportButtons.value(QLatin1String(c.caption))->click();
    });
}

// The test report is saved as a PDF only; the save dialog asks before an existing name is used.
TEST_F(ReportFailures, TestReport) {
    TestReportData data;
    data.model = QStringLiteral("KLN2-1250");
    data.serial = QStringLiteral("A1234");
    data.tech = QStringLiteral("J. Doe");
    // The command ignores its entry and expects saveTestReport to fail. The overwrite question is
    // queued for every condition, so scriptDone() requires it to be asked even when the target is
    // a directory or a pipe.
    runTable(
        QStringLiteral("test"), QString(), [&](const Command &) { EXPECT_FALSE(saveTestReport(data)); }, {kCommands[0]},
        [&] { prompts().then(pbYes, QStringLiteral("File Already Exists!, Overwrite")); });
}

}  // namespace
}  // namespace kln2::test
