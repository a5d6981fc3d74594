#include "mainformfixture.h"

#include "app/parametergridpage.h"
#include "app/reportcommands.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmvalues.h"
#include "platform/filedialogservice.h"
#include "report/thelp.h"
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
    void SetUp() override {
        MainFormFixture::SetUp();
        installFileDialogService(&files);
        // The help that comes with the program, as a small fixture.
        const QString help = env.file(QStringLiteral("share/help/KLN2_32"));
        QDir().mkpath(help);
        for (const char *page : {"contents", "Program_Setup"}) {
            QFile f(help + QStringLiteral("/%1.htm").arg(QString::fromLatin1(page)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("<html><body><p>Page ") + page + "</p></body></html>");
        }
        share = std::make_unique<EnvOverride>("KLN2_SHARE_DIR", env.file(QStringLiteral("share")).toLocal8Bit());
        createWindows();
        ProgramState &s = State();
        EXPECT_TRUE(SelectFirmwareAndModel(18, 4));
        s.CurrentProjectName = QStringLiteral("Conveyor 3");

        // A stand-in mail handler that counts its calls, records its arguments, can take its time.
        bin = env.file(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile stub(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\necho call >> \"$STUB_COUNT\"\n: > \"$STUB_ARGV\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_ARGV\"; done\n"
                   "[ -n \"$STUB_SLEEP\" ] && sleep \"$STUB_SLEEP\"\nexit 0\n");
        stub.close();
        stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
        argvFile = env.file(QStringLiteral("argv.txt"));
        countFile = env.file(QStringLiteral("count.txt"));
    }
    void TearDown() override {
        installFileDialogService(nullptr);
        MainFormFixture::TearDown();
        share.reset();
    }

    QAction *cmd(const char *name) const { return form->command(QString::fromLatin1(name)); }
    int mailCalls() const { return int(readLines(countFile).size()); }

    std::unique_ptr<EnvOverride> share;
    ScriptedFileDialogService files;
    QString bin;
    QString argvFile;
    QString countFile;
};

TEST_F(ReportCommandsTest, ReportCommandsAreEnabled) {
    for (const char *name : {"PrintButton", "btnPreview", "btnExport", "btnEmail", "Contents1"}) {
        ASSERT_NE(cmd(name), nullptr) << name;
        EXPECT_TRUE(cmd(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(form->Parameters()->PrintButton()->isEnabled());
    EXPECT_TRUE(form->Parameters()->PreviewButton()->isEnabled());
}

TEST_F(ReportCommandsTest, PreviewShowsTheParameterPageThenTheReport) {
    windows.then(QStringLiteral("Parameter Settings Report (Program)"), [](QDialog &d) { d.reject(); });
    cmd("btnPreview")->trigger();
    EXPECT_EQ(form->MainPageControl()->currentIndex(), int(TMainForm::ParametersPageIndex));
    EXPECT_TRUE(windows.scriptDone());

    form->Parameters()->setOverviewMode(5);
    windows.then(QStringLiteral("Modified Parameters"), [](QDialog &d) { d.reject(); });
    form->Parameters()->PreviewButton()->click();
    EXPECT_TRUE(windows.scriptDone());
}

// The report panel: "Overview" before "Export" and "E-Mail"; the overview names the report the
// grid's view gives and previews it; showing a page of the main window turns the panel back to
// its overview; the mail page is the tall one.
TEST_F(ReportCommandsTest, TheReportPanelOpensOnItsOverview) {
    cmd("btnExport")->trigger();
    TParameterReportCommands *c = form->reportCommands();
    ASSERT_NE(c, nullptr);
    QTabWidget *panel = c->ReportSelection();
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
        form->Parameters()->setOverviewMode(v.mode);
        form->ShowParameterScreen();
        EXPECT_EQ(panel->currentIndex(), 0);
        c->RefreshOverview();
        auto *title = panel->widget(0)->findChild<QLabel *>(QStringLiteral("OverviewTitle"));
        auto *count = panel->widget(0)->findChild<QLabel *>(QStringLiteral("OverviewCount"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(title->text(), QString::fromLatin1(v.title));
        EXPECT_TRUE(count->text().endsWith(QStringLiteral(" groups"))) << count->text().toStdString();
        windows.then(QString::fromLatin1(v.title), [](QDialog &d) { d.reject(); });
        panel->widget(0)->findChild<QPushButton *>(QStringLiteral("OverviewPreview"))->click();
        EXPECT_TRUE(windows.scriptDone());
    }
    panel->setCurrentIndex(2);
    EXPECT_EQ(panel->height(), 224);
    panel->setCurrentIndex(1);
    EXPECT_EQ(panel->height(), 80);
}

TEST_F(ReportCommandsTest, EachExportButtonWritesItsFile) {
    cmd("btnExport")->trigger();
    TParameterReportCommands *c = form->reportCommands();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->ReportPanel()->isHidden());
    EXPECT_EQ(c->ReportSelection()->tabText(c->ReportSelection()->currentIndex()), QStringLiteral("Export"));
    EXPECT_EQ(form->MainPageControl()->currentIndex(), int(TMainForm::ParametersPageIndex));

    const struct {
        const char *caption;
        const char *extension;
        const char *fileSays;
    } cases[] = {{"PDF", "pdf", "PDF document"},   {"XLS", "xlsx", "Excel"},
                 {"RTF", "rtf", "Rich Text Format"}, {"HTM", "html", "HTML document"},
                 {"JPG", "jpg", "JPEG image data"}, {"GIF", "gif", "GIF image data"},
                 {"BMP", "bmp", "PC bitmap"},       {"TIFF", "tiff", "TIFF image data"}};
    for (const auto &k : cases) {
        const QString path = env.file(QStringLiteral("out/report.") + QString::fromLatin1(k.extension));
        QDir().mkpath(env.file(QStringLiteral("out")));
        files.then(path);
        QPushButton *button = c->ExportButton(QString::fromLatin1(k.caption));
        ASSERT_NE(button, nullptr) << k.caption;
        button->click();
        ASSERT_TRUE(QFile::exists(path)) << k.caption;
        const ToolRun f = runTool(QStringLiteral("file"), {QStringLiteral("-b"), path});
        EXPECT_TRUE(f.out.contains(QString::fromLatin1(k.fileSays))) << k.caption << ": " << f.out.toStdString();
        ASSERT_FALSE(files.requests().isEmpty());
        EXPECT_EQ(files.requests().last().fileName,
                  QStringLiteral("KLN2 PROJECT Parameters.") + QString::fromLatin1(k.extension));
        EXPECT_TRUE(button->isEnabled());
    }
    const QString text = pdfText(env.file(QStringLiteral("out/report.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Parameter Settings Report (Program)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Conveyor 3")));
    EXPECT_EQ(xlsxCell(env.file(QStringLiteral("out/report.xlsx")), QStringLiteral("A1")),
              QStringLiteral("Parameter Settings Report (Program)"));

    c->cxButton1Click();
    EXPECT_TRUE(c->ReportPanel()->isHidden());
}

// A name typed without an extension gets the format's, as the save dialog adds it.
TEST_F(ReportCommandsTest, ATypedNameWithoutExtensionGetsTheFormats) {
    TParameterReportCommands *c = form->reportCommands();
    for (const char *caption : {"PDF", "XLS", "GIF"}) {
        files.then(env.file(QStringLiteral("typed-") + QLatin1String(caption)));
        c->ExportButton(QLatin1String(caption))->click();
    }
    EXPECT_GT(QFile(env.file(QStringLiteral("typed-PDF.pdf"))).size(), 0);
    EXPECT_GT(QFile(env.file(QStringLiteral("typed-XLS.xlsx"))).size(), 0);
    EXPECT_GT(QFile(env.file(QStringLiteral("typed-GIF.gif"))).size(), 0);
    for (const char *bare : {"typed-PDF", "typed-XLS", "typed-GIF"})
        EXPECT_FALSE(QFile::exists(env.file(QLatin1String(bare)))) << bare;
}

TEST_F(ReportCommandsTest, OnlyAFailedPdfExportIsReported) {
    cmd("btnExport")->trigger();
    TParameterReportCommands *c = form->reportCommands();
    const QString missing = env.file(QStringLiteral("no/such/folder/"));
    files.then(missing + QStringLiteral("r.xlsx"));
    c->ExportButton(QStringLiteral("XLS"))->click();
    EXPECT_TRUE(prompts().shown().isEmpty());
    // The Part's text, then the reason on a line of its own.
    const QString said = QStringLiteral("An error occurred during export of the report !\r\rNo such file or directory");
    prompts().then(pbOk, said);
    files.then(missing + QStringLiteral("r.pdf"));
    c->ExportButton(QStringLiteral("PDF"))->click();
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_EQ(prompts().shownTexts(), QStringList{said});
    // A cancelled file dialog exports nothing.
    files.thenCancel();
    c->ExportButton(QStringLiteral("RTF"))->click();
    EXPECT_TRUE(files.scriptDone());
}

TEST_F(ReportCommandsTest, MailAttachesTheReportAsPdfFromThePrivateFolder) {
    const EnvOverride path("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", argvFile.toLocal8Bit());
    const EnvOverride count("STUB_COUNT", countFile.toLocal8Bit());
    const QString attachment = TParameterReportCommands::MailAttachmentPath();
    EXPECT_TRUE(attachment.startsWith(State().TempFolder + QLatin1Char('/')));
    form->Parameters()->setOverviewMode(5);
    cmd("btnEmail")->trigger();
    EXPECT_EQ(mailCalls(), 1);
    EXPECT_EQ(readLines(argvFile), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--attach"), attachment}));
    // The attachment stays for the mail program to pick up.
    EXPECT_TRUE(pdfText(attachment).contains(QStringLiteral("Modified Parameters")));
    EXPECT_EQ(form->reportCommands()->MAILSTAT()->text(), QStringLiteral("-"));
    EXPECT_TRUE(cmd("btnEmail")->isEnabled());
    EXPECT_TRUE(form->reportCommands()->CreateMail()->isEnabled());
}

TEST_F(ReportCommandsTest, AFailedMailExportNeverMailsAnOlderFile) {
    const EnvOverride path("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", argvFile.toLocal8Bit());
    const EnvOverride count("STUB_COUNT", countFile.toLocal8Bit());
    // An older report lies in the private folder, and the new export cannot be written.
    const QString attachment = TParameterReportCommands::MailAttachmentPath();
    QFile old(attachment);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF-1.4 older report");
    old.close();
    QFile::setPermissions(attachment, QFileDevice::ReadOwner);
    State().TempFolder = env.file(QStringLiteral("gone/folder"));
    prompts().then(pbOk, QStringLiteral("An error occurred during export of the report !\r\rNo such file or directory"));
    form->reportCommands()->CreateMailClick();
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_EQ(mailCalls(), 0);
    EXPECT_TRUE(cmd("btnEmail")->isEnabled());

    // Back in its folder: the older file is replaced before the mail goes out.
    State().TempFolder = QFileInfo(attachment).path();
    QFile::setPermissions(attachment, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    form->reportCommands()->CreateMailClick();
    EXPECT_EQ(mailCalls(), 1);
    EXPECT_TRUE(pdfText(attachment).contains(QStringLiteral("Parameter Settings Report (Program)")));
}

TEST_F(ReportCommandsTest, ASecondClickDuringAMailIsIgnored) {
    const EnvOverride path("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", argvFile.toLocal8Bit());
    const EnvOverride count("STUB_COUNT", countFile.toLocal8Bit());
    const EnvOverride slow("STUB_SLEEP", "1");
    bool disabledMeanwhile = false;
    QTimer::singleShot(300, form.get(), [&] {
        disabledMeanwhile = !cmd("btnEmail")->isEnabled() && !form->reportCommands()->CreateMail()->isEnabled() &&
                            !form->reportCommands()->ExportButton(QStringLiteral("PDF"))->isEnabled();
        cmd("btnEmail")->trigger();
        form->reportCommands()->CreateMail()->click();
        form->reportCommands()->CreateMailClick();
    });
    cmd("btnEmail")->trigger();
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_EQ(mailCalls(), 1);
    EXPECT_TRUE(cmd("btnEmail")->isEnabled());
}

TEST_F(ReportCommandsTest, HelpContentsAndTopicsOpenTheirPages) {
    ASSERT_NE(form->hlpHelp(), nullptr);
    cmd("Contents1")->trigger();
    ASSERT_NE(form->hlpHelp()->Window(), nullptr);
    EXPECT_TRUE(form->hlpHelp()->Window()->Browser()->toPlainText().contains(QStringLiteral("Page contents")));
    commHost().GetHelp(QStringLiteral("Program_Setup"));
    EXPECT_TRUE(form->hlpHelp()->Window()->Browser()->toPlainText().contains(QStringLiteral("Page Program_Setup")));
    // A topic without a page changes nothing.
    commHost().GetHelp(QStringLiteral("No_Such_Topic"));
    EXPECT_TRUE(form->hlpHelp()->Window()->Browser()->toPlainText().contains(QStringLiteral("Page Program_Setup")));
}

}  // namespace
}  // namespace kln2::test
