/*
 * Tests the parameter report's commands on the main window. They check which actions are enabled,
 * that the preview dialogs open (each is rejected through m_windows), the report panel's tabs and
 * overview, and that each export format writes a file whose type the `file` tool recognises. They
 * also check that bare names get an extension, that failed and cancelled exports are reported
 * correctly, and that the mail is handed to an xdg-email script placed first on PATH. The fixture
 * writes a small help tree and points KLN2_SHARE_DIR at it, and installs the scripted file dialog
 * before the windows exist. Mail tests set PATH, STUB_ARGV and STUB_COUNT through scoped
 * overrides, so the script records calls only within that test.
 */
#include "mainformfixture.h"

#include "parameters/parametergridpage.h"
#include "parameters/reportcommands.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parametervalues.h"
#include "platform/filedialogservice.h"
#include "platform/privatefolder.h"
#include "report/helpviewer.h"
#include "reporttools.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

namespace kln2::test {
namespace {

// Returns an empty list when the file cannot be opened, so mailCalls() is 0 before the script
// first runs. It drops the empty piece after a trailing newline, e.g. "call\ncall\n" gives two
// lines, not three.
QStringList readLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class ReportCommandsTest : public MainFormFixture {
protected:
    // The file dialog service is installed, the help pages are written and KLN2_SHARE_DIR is set
    // before createWindows(), so the windows are built with all three in place.
    void SetUp() override {
        MainFormFixture::SetUp();
        installFileDialogService(&m_files);
        // The help that comes with the program, as a small fixture.
        const QString help = m_env.file(QStringLiteral("share/help/KLN2_32"));
        QDir().mkpath(help);
        // Each page reads "Page contents" or "Page Program_Setup" as plain text; the help test
        // looks for exactly these strings.
        for (const char *page : {"contents", "Program_Setup"}) {
            QFile f(help + QStringLiteral("/%1.htm").arg(QString::fromLatin1(page)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("<html><body><p>Page ") + page + "</p></body></html>");
        }
        m_share = std::make_unique<EnvOverride>("KLN2_SHARE_DIR", m_env.file(QStringLiteral("share")).toLocal8Bit());
        createWindows();
        ProgramState &s = programState();
        // EXPECT rather than ASSERT: a failed selection is recorded, but the rest of the setup
        // (the script and its files) still runs.
        EXPECT_TRUE(selectFirmwareAndModel(18, 4));
        s.currentProjectName = QStringLiteral("Conveyor 3");

        // A stand-in mail handler that counts its calls, records its arguments, and can be held
        // until a file appears (for at most 30 s).
        m_bin = m_env.file(QStringLiteral("bin"));
        QDir().mkpath(m_bin);
        QFile stub(m_bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // STUB_COUNT is appended to, so its line count is the number of calls; STUB_ARGV is
        // truncated first, so it holds only the last call's arguments, one per line.
        stub.write("#!/bin/sh\necho call >> \"$STUB_COUNT\"\n: > \"$STUB_ARGV\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_ARGV\"; done\n"
                   "n=0; while [ -n \"$STUB_HOLD\" ] && [ ! -e \"$STUB_HOLD\" ] && [ $n -lt 3000 ]; do\n"
                   "  sleep 0.01; n=$((n + 1)); done\nexit 0\n");
        stub.close();
        // The executable bit is added to the permissions the file already has, so the script can
        // be run when found on PATH.
        stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
        m_argvFile = m_env.file(QStringLiteral("argv.txt"));
        m_countFile = m_env.file(QStringLiteral("count.txt"));
    }
    // The dialog service is removed before the base TearDown, and KLN2_SHARE_DIR is restored only
    // after it.
    void TearDown() override {
        installFileDialogService(nullptr);
        MainFormFixture::TearDown();
        m_share.reset();
    }

    // Returns null for an unknown name; ReportCommandsAreEnabled asserts non-null before using it.
    QAction *cmd(const char *name) const { return m_form->command(QString::fromLatin1(name)); }
    int mailCalls() const { return int(readLines(m_countFile).size()); }

    std::unique_ptr<EnvOverride> m_share;
    ScriptedFileDialogService m_files;
    QString m_bin;
    QString m_argvFile;
    QString m_countFile;
};

TEST_F(ReportCommandsTest, ReportCommandsAreEnabled) {
    for (const char *name : {"PrintButton", "btnPreview", "btnExport", "btnEmail", "Contents1"}) {
        ASSERT_NE(cmd(name), nullptr) << name;
        EXPECT_TRUE(cmd(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(m_form->parameters()->printButton()->isEnabled());
    EXPECT_TRUE(m_form->parameters()->previewButton()->isEnabled());
}

// Each then() queues the expected dialog title and rejects that dialog. The toolbar preview must
// also switch the main window to the parameters page. Overview mode 5 gives the "Modified
// Parameters" title instead of the program report's.
TEST_F(ReportCommandsTest, PreviewShowsTheParameterPageThenTheReport) {
    m_windows.then(QStringLiteral("Parameter Settings Report (Program)"), [](QDialog &d) { d.reject(); });
    cmd("btnPreview")->trigger();
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::ParametersPageIndex));
    EXPECT_TRUE(m_windows.scriptDone());

    m_form->parameters()->setOverviewMode(5);
    m_windows.then(QStringLiteral("Modified Parameters"), [](QDialog &d) { d.reject(); });
    m_form->parameters()->previewButton()->click();
    EXPECT_TRUE(m_windows.scriptDone());
}

// The report panel: "Overview" before "Export" and "E-Mail"; the overview names the report the
// grid's view gives and previews it; showing a page of the main window turns the panel back to
// its overview; the mail page is the tall one.
TEST_F(ReportCommandsTest, TheReportPanelOpensOnItsOverview) {
    cmd("btnExport")->trigger();
    ParameterReportCommands *c = m_form->reportCommands();
    ASSERT_NE(c, nullptr);
    QTabWidget *panel = c->reportSelection();
    QStringList tabs;
    for (int i = 0; i < panel->count(); ++i)
        tabs << panel->tabText(i);
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Overview"), QStringLiteral("Export"), QStringLiteral("E-Mail")}));

    const struct {
        quint8 mode;
        const char *title;
    } views[] = {{0, "Parameter Settings Report (Program)"}, {5, "Modified Parameters"}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.mode);
        m_form->parameters()->setOverviewMode(v.mode);
        m_form->showParameterScreen();
        // showParameterScreen() must have turned the panel back to its overview tab, index 0, even
        // though btnExport opened it on another tab.
        EXPECT_EQ(panel->currentIndex(), 0);
        c->refreshOverview();
        auto *title = panel->widget(0)->findChild<QLabel *>(QStringLiteral("OverviewTitle"));
        auto *count = panel->widget(0)->findChild<QLabel *>(QStringLiteral("OverviewCount"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(title->text(), QString::fromLatin1(v.title));
        EXPECT_TRUE(count->text().endsWith(QStringLiteral(" groups"))) << count->text().toStdString();
        m_windows.then(QString::fromLatin1(v.title), [](QDialog &d) { d.reject(); });
        panel->widget(0)->findChild<QPushButton *>(QStringLiteral("OverviewPreview"))->click();
        EXPECT_TRUE(m_windows.scriptDone());
    }
    // The panel's height follows its tab: 224 on the mail page, 80 on the export page.
    panel->setCurrentIndex(2);
    EXPECT_EQ(panel->height(), 224);
    panel->setCurrentIndex(1);
    EXPECT_EQ(panel->height(), 80);
}

TEST_F(ReportCommandsTest, EachExportButtonWritesItsFile) {
    cmd("btnExport")->trigger();
    ParameterReportCommands *c = m_form->reportCommands();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->reportPanel()->isHidden());
    EXPECT_EQ(c->reportSelection()->tabText(c->reportSelection()->currentIndex()), QStringLiteral("Export"));
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::ParametersPageIndex));

    const struct {
        const char *caption;
        const char *extension;
        const char *fileSays;
    } cases[] = {{"PDF", "pdf", "PDF document"},   {"XLS", "xlsx", "Excel"},
                 {"RTF", "rtf", "Rich Text Format"}, {"HTM", "html", "HTML document"},
                 {"JPG", "jpg", "JPEG image data"}, {"GIF", "gif", "GIF image data"},
                 {"BMP", "bmp", "PC bitmap"},       {"TIFF", "tiff", "TIFF image data"}};
    // For each case the dialog answers with out/report.<extension>. The test checks that the file
    // exists, that `file -b` names its type, that the dialog proposed "KLN2 PROJECT
    // Parameters.<extension>", and that the button is enabled again afterwards.
    for (const auto &k : cases) {
        const QString path = m_env.file(QStringLiteral("out/report.") + QString::fromLatin1(k.extension));
        QDir().mkpath(m_env.file(QStringLiteral("out")));
        m_files.then(path);
        QPushButton *button = c->exportButton(QString::fromLatin1(k.caption));
        ASSERT_NE(button, nullptr) << k.caption;
        button->click();
        ASSERT_TRUE(QFile::exists(path)) << k.caption;
        const ToolRun f = runTool(QStringLiteral("file"), {QStringLiteral("-b"), path});
        EXPECT_TRUE(f.out.contains(QString::fromLatin1(k.fileSays))) << k.caption << ": " << f.out.toStdString();
        ASSERT_FALSE(m_files.requests().isEmpty());
        EXPECT_EQ(m_files.requests().last().fileName,
                  QStringLiteral("KLN2 PROJECT Parameters.") + QString::fromLatin1(k.extension));
        EXPECT_TRUE(button->isEnabled());
    }
    // Runs after the loop, so the PDF and XLSX checked here are the files written in its first two
    // rounds.
    const QString text = pdfText(m_env.file(QStringLiteral("out/report.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Parameter Settings Report (Program)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Conveyor 3")));
    EXPECT_EQ(xlsxCell(m_env.file(QStringLiteral("out/report.xlsx")), QStringLiteral("A1")),
              QStringLiteral("Parameter Settings Report (Program)"));

    c->hideReportPanel();
    EXPECT_TRUE(c->reportPanel()->isHidden());
}

// A name typed without an extension gets the format's, as the save dialog adds it.
TEST_F(ReportCommandsTest, ATypedNameWithoutExtensionGetsTheFormats) {
    ParameterReportCommands *c = m_form->reportCommands();
    for (const char *caption : {"PDF", "XLS", "GIF"}) {
        // The answer has no extension; e.g. "typed-XLS" must come out as typed-XLS.xlsx, and the
        // bare name must not exist as a file.
        m_files.then(m_env.file(QStringLiteral("typed-") + QLatin1String(caption)));
        c->exportButton(QLatin1String(caption))->click();
    }
    EXPECT_GT(QFile(m_env.file(QStringLiteral("typed-PDF.pdf"))).size(), 0);
    EXPECT_GT(QFile(m_env.file(QStringLiteral("typed-XLS.xlsx"))).size(), 0);
    EXPECT_GT(QFile(m_env.file(QStringLiteral("typed-GIF.gif"))).size(), 0);
    for (const char *bare : {"typed-PDF", "typed-XLS", "typed-GIF"})
        EXPECT_FALSE(QFile::exists(m_env.file(QLatin1String(bare)))) << bare;
}

// Whatever the format, an export that cannot be written says so: the text, then the reason on a
// line of its own, in an error box.
TEST_F(ReportCommandsTest, EveryFailedExportIsReported) {
    cmd("btnExport")->trigger();
    ParameterReportCommands *c = m_form->reportCommands();
    const QString missing = m_env.file(QStringLiteral("no/such/folder/"));
    const QString said = QStringLiteral("An error occurred during export of the report !\r\rNo such file or directory");
    // Each round clears the prompts so shown() holds only this export's box. The answer names a
    // file in a folder that does not exist, so the reason is "No such file or directory".
    for (const char *format : {"XLS", "HTM", "JPG", "PDF"}) {
        SCOPED_TRACE(format);
        prompts().clear();
        prompts().then(pbOk, said);
        m_files.then(missing + QStringLiteral("r"));
        c->exportButton(QString::fromLatin1(format))->click();
        EXPECT_TRUE(prompts().scriptDone());
        ASSERT_EQ(prompts().shown().size(), 1);
        EXPECT_EQ(prompts().shown().first().text, said);
        EXPECT_EQ(prompts().shown().first().kind, PromptKind::Error);
        EXPECT_TRUE(c->exportButton(QString::fromLatin1(format))->isEnabled());
    }
    // A cancelled file dialog exports nothing and says nothing.
    prompts().clear();
    // The cancelled dialog must still be consumed (scriptDone) while no prompt appears.
    m_files.thenCancel();
    c->exportButton(QStringLiteral("RTF"))->click();
    EXPECT_TRUE(m_files.scriptDone());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(ReportCommandsTest, MailAttachesTheReportAsPdfFromThePrivateFolder) {
    // PATH starts with m_bin, so the xdg-email script written in SetUp is found first; the
    // override lasts only for this test.
    const EnvOverride path("PATH", (m_bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", m_argvFile.toLocal8Bit());
    const EnvOverride count("STUB_COUNT", m_countFile.toLocal8Bit());
    const QString attachment = m_form->reportCommands()->mailAttachmentPath();
    EXPECT_TRUE(attachment.startsWith(programState().tempFolder + QLatin1Char('/')));
    // Mode 5 makes the attachment a "Modified Parameters" report, which is checked in the PDF text
    // below.
    m_form->parameters()->setOverviewMode(5);
    cmd("btnEmail")->trigger();
    EXPECT_EQ(mailCalls(), 1);
    // Exactly three arguments, and the attachment is the path the commands reported before the
    // mail was made.
    EXPECT_EQ(readLines(m_argvFile), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--attach"), attachment}));
    // The attachment stays for the mail program to pick up.
    EXPECT_TRUE(pdfText(attachment).contains(QStringLiteral("Modified Parameters")));
    EXPECT_EQ(m_form->reportCommands()->mailStatusLabel()->text(), QStringLiteral("-"));
    EXPECT_TRUE(cmd("btnEmail")->isEnabled());
    EXPECT_TRUE(m_form->reportCommands()->createMailButton()->isEnabled());
}

TEST_F(ReportCommandsTest, AFailedMailExportNeverMailsAnOlderFile) {
    const EnvOverride path("PATH", (m_bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", m_argvFile.toLocal8Bit());
    const EnvOverride count("STUB_COUNT", m_countFile.toLocal8Bit());
    // An older report lies in the private folder, and the new export cannot be written.
    const QString attachment = m_form->reportCommands()->mailAttachmentPath();
    QFile old(attachment);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF-1.4 older report");
    old.close();
    // The older file is left owner-read-only for the failing attempt; write is given back before
    // the second createMail so that export can replace it.
    QFile::setPermissions(attachment, QFileDevice::ReadOwner);
    // A file stands where the folder would be made again.
    const QString blocker = m_env.file(QStringLiteral("gone"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    // A folder inside a regular file can never be created, so the export fails on the folder. The
    // expected message is built with privateFolderRefusal and the reason "<blocker> is not a
    // folder".
    programState().tempFolder = blocker + QStringLiteral("/folder");
    prompts().then(pbOk);
    m_form->reportCommands()->createMail();
    EXPECT_TRUE(prompts().scriptDone());
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(prompts().shown().first().text, QStringLiteral("An error occurred during export of the report !\r\r") +
                                                  privateFolderRefusal(programState().tempFolder,
                                                                       blocker + QStringLiteral(" is not a folder")));
    EXPECT_EQ(mailCalls(), 0);
    EXPECT_TRUE(cmd("btnEmail")->isEnabled());

    // Back in its folder: the older file is replaced before the mail goes out.
    programState().tempFolder = QFileInfo(attachment).path();
    QFile::setPermissions(attachment, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // With the folder usable again, exactly one mail goes out, and the attachment now holds the
    // default program report, not the older bytes.
    m_form->reportCommands()->createMail();
    EXPECT_EQ(mailCalls(), 1);
    EXPECT_TRUE(pdfText(attachment).contains(QStringLiteral("Parameter Settings Report (Program)")));
}

TEST_F(ReportCommandsTest, ASecondClickDuringAMailIsIgnored) {
    const EnvOverride path("PATH", (m_bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", m_argvFile.toLocal8Bit());
    const EnvOverride count("STUB_COUNT", m_countFile.toLocal8Bit());
    const QString release = m_env.file(QStringLiteral("release"));
    // With STUB_HOLD set, the script keeps waiting until the release file exists, so the first
    // mail stays in progress.
    const EnvOverride hold("STUB_HOLD", release.toLocal8Bit());
    // The second clicks come once the mail handler runs, and then it is let go.
    bool clickedMeanwhile = false;
    bool disabledMeanwhile = false;
    QTimer watch;
    watch.setInterval(10);
    // The slot runs every 10 ms and acts once, after the script has counted its call.
    // clickedMeanwhile being expected true means it ran before the first trigger() returned. It
    // records whether the mail action, the mail button and the PDF button were all disabled,
    // requests the mail three more ways, then creates the release file.
    QObject::connect(&watch, &QTimer::timeout, m_form.get(), [&] {
        if (clickedMeanwhile || mailCalls() < 1)
            return;
        clickedMeanwhile = true;
        disabledMeanwhile = !cmd("btnEmail")->isEnabled() && !m_form->reportCommands()->createMailButton()->isEnabled() &&
                            !m_form->reportCommands()->exportButton(QStringLiteral("PDF"))->isEnabled();
        cmd("btnEmail")->trigger();
        m_form->reportCommands()->createMailButton()->click();
        m_form->reportCommands()->createMail();
        // Opening the file for writing creates it, which lets the waiting script exit.
        QFile go(release);
        EXPECT_TRUE(go.open(QIODevice::WriteOnly));
    });
    watch.start();
    cmd("btnEmail")->trigger();
    watch.stop();
    EXPECT_TRUE(clickedMeanwhile);
    EXPECT_TRUE(disabledMeanwhile);
    // Still one call: none of the three requests made during the mail reached the script.
    EXPECT_EQ(mailCalls(), 1);
    EXPECT_TRUE(cmd("btnEmail")->isEnabled());
}

TEST_F(ReportCommandsTest, HelpContentsAndTopicsOpenTheirPages) {
    ASSERT_NE(m_form->helpViewer(), nullptr);
    cmd("Contents1")->trigger();
    ASSERT_NE(m_form->helpViewer()->window(), nullptr);
    EXPECT_TRUE(m_form->helpViewer()->window()->browser()->toPlainText().contains(QStringLiteral("Page contents")));
    commHost().getHelp(QStringLiteral("Program_Setup"));
    EXPECT_TRUE(m_form->helpViewer()->window()->browser()->toPlainText().contains(QStringLiteral("Page Program_Setup")));
    // A topic without a page changes nothing.
    commHost().getHelp(QStringLiteral("No_Such_Topic"));
    EXPECT_TRUE(m_form->helpViewer()->window()->browser()->toPlainText().contains(QStringLiteral("Page Program_Setup")));
}

}  // namespace
}  // namespace kln2::test
