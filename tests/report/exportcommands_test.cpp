// The export commands that the report windows share: while an export waits for its file the
// window's export and mail buttons rest, so a second click starts nothing; they come back however
// the export ends; the report is made once, and the file carries the proposed name.

#include "report/exportcommands.h"

#include "platform/filedialogservice.h"
#include "reporttools.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace kln2::report {
namespace {

// A file dialog that runs `during` while it is open, as a user clicking around it would.
class ClickedAroundDialog : public FileDialogService {
public:
    // Runs inside choose before the answer is returned, so a test can look at the buttons and
    // click them while the export is waiting for its file.
    std::function<void()> during;
    // Left empty, it makes choose report a cancelled dialog.
    std::optional<QString> answer;
    // Every request is recorded before during runs, so a nested export started from during shows
    // up as a second entry.
    QList<FileDialogRequest> requests;

    std::optional<QString> choose(const FileDialogRequest &request) override {
        requests << request;
        if (during)
            during();
        return answer;
    }
};

class ExportCommandsTest : public test::IsolatedTest {};

TEST_F(ExportCommandsTest, ButtonsRestWhileAnExportRunsAndComeBackAfter) {
    // fileName is the name the dialog must be offered: baseName plus the format's extension. For
    // example, XLS proposes "KLN2 PROJECT Monitor.xlsx" even in the case where the dialog is then
    // cancelled.
    const struct {
        const char *name;
        const char *command;
        bool chosen;
        const char *fileName;
    } cases[] = {
        {"PDF written", "PDF", true, "KLN2 PROJECT Monitor.pdf"},
        {"RTF written", "RTF", true, "KLN2 PROJECT Monitor.rtf"},
        {"dialog cancelled", "XLS", false, "KLN2 PROJECT Monitor.xlsx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own window, so every case starts with both buttons enabled.
        QWidget window;
        auto *pdf = new QPushButton(QStringLiteral("PDF"), &window);
        auto *mail = new QPushButton(QStringLiteral("Create E-Mail"), &window);
        auto *status = new QLabel(QStringLiteral("-"), &window);
        ExportCommands commands;
        commands.window = &window;
        // These are the buttons the command must disable while it waits and give back afterwards.
        commands.buttons = {pdf, mail};
        commands.baseName = QStringLiteral("KLN2 PROJECT Monitor");
        commands.mailFolder = m_env.file(QStringLiteral("private"));
        commands.mailStatus = status;
        // The count must end at one for the cancelled case too, so the report is built once
        // whether or not a file is chosen.
        int builds = 0;
        const auto build = [&] {
            ++builds;
            Report r;
            r.documentTitle = QStringLiteral("Monitor Report");
            r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Monitor Report"), ItemStyle::Heading}});
            return r;
        };
        // QAbstractButton::click does nothing on a disabled button, so these handlers start a
        // second export only if the command left the buttons enabled.
        QObject::connect(pdf, &QPushButton::clicked, [&] { runReportCommand(commands, QStringLiteral("PDF"), build); });
        QObject::connect(mail, &QPushButton::clicked, [&] { runReportCommand(commands, QStringLiteral("Mail"), build); });

        ClickedAroundDialog dialog;
        // The answered path carries an "export-" prefix, so it differs from the proposed name that
        // is checked on the request.
        const QString path = m_env.file(QStringLiteral("export-%1").arg(QLatin1String(c.fileName)));
        if (c.chosen)
            dialog.answer = path;
        bool restedWhileOpen = false;
        dialog.during = [&] {
            // The state is taken at the moment the dialog is open, before the clicks below.
            restedWhileOpen = !pdf->isEnabled() && !mail->isEnabled();
            pdf->click();
            mail->click();
        };
        // While guard lives, the command asks this dialog for the file, as the request count below
        // confirms.
        FileDialogServiceGuard guard(&dialog);
        const std::optional<ExportResult> result = runReportCommand(commands, QLatin1String(c.command), build);

        EXPECT_TRUE(restedWhileOpen);
        // ASSERT stops the case here, so first() is never read from a list of the wrong size.
        ASSERT_EQ(dialog.requests.size(), 1) << "the clicks during the dialog started another export";
        EXPECT_EQ(dialog.requests.first().fileName, QLatin1String(c.fileName));
        EXPECT_EQ(builds, 1);
        EXPECT_TRUE(pdf->isEnabled());
        EXPECT_TRUE(mail->isEnabled());
        // No mail ran, so the status label keeps its initial text.
        EXPECT_EQ(status->text(), QStringLiteral("-"));
        // A cancelled dialog yields no result at all, not a failed one.
        EXPECT_EQ(result.has_value(), c.chosen);
        if (c.chosen) {
            EXPECT_TRUE(result->ok) << result->error.toStdString();
            // A non-empty file shows the report was actually written to the chosen path.
            EXPECT_GT(QFile(path).size(), 0);
        }
    }
}

// A button that was already off stays off after the command: the routine gives back only what
// it took.
TEST_F(ExportCommandsTest, AButtonThatWasOffStaysOff) {
    // The buttons must be given back as they were, not simply switched on.
    QWidget window;
    auto *pdf = new QPushButton(QStringLiteral("PDF"), &window);
    auto *mail = new QPushButton(QStringLiteral("Create E-Mail"), &window);
    mail->setEnabled(false);
    // There is no window and no mail folder; this test's commands never write a file, because the
    // dialog has no answer.
    ExportCommands commands;
    commands.buttons = {pdf, mail};
    commands.baseName = QStringLiteral("KLN2 PROJECT Status");
    ClickedAroundDialog dialog;
    FileDialogServiceGuard guard(&dialog);
    // HTM is a known command, so the dialog is asked once. Its empty answer gives no result.
    EXPECT_FALSE(runReportCommand(commands, QStringLiteral("HTM"), [] { return Report(); }).has_value());
    EXPECT_EQ(dialog.requests.size(), 1);
    EXPECT_TRUE(pdf->isEnabled());
    EXPECT_FALSE(mail->isEnabled());
    // The count stays at one, so an unknown command returns empty before reaching the dialog.
    EXPECT_FALSE(runReportCommand(commands, QStringLiteral("DOC"), [] { return Report(); }).has_value());
    EXPECT_EQ(dialog.requests.size(), 1) << "an unknown command asks for no file";
}

// A small report and a window with a PDF and a mail button, as the report windows have them.
struct ReportWindow {
    // The window is declared first, so it exists before the buttons that use it as parent. It is
    // also destroyed after commands, and it deletes the buttons as its children.
    QWidget window;
    QPushButton *pdf = new QPushButton(QStringLiteral("PDF"), &window);
    QPushButton *mail = new QPushButton(QStringLiteral("Create E-Mail"), &window);
    QLabel *status = new QLabel(QStringLiteral("-"), &window);
    ExportCommands commands;

    explicit ReportWindow(const QString &mailFolder) {
        commands.window = &window;
        commands.buttons = {pdf, mail};
        commands.baseName = QStringLiteral("KLN2 PROJECT Status");
        commands.mailFolder = mailFolder;
        commands.mailStatus = status;
    }
    // The function is static, so it can be passed as a plain function pointer to runReportCommand.
    static Report build() {
        Report r;
        r.documentTitle = QStringLiteral("Status Report");
        r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Status Report"), ItemStyle::Heading}});
        return r;
    }
    std::optional<ExportResult> run(const QString &command) { return runReportCommand(commands, command, &ReportWindow::build); }
};

// Waits, letting events through, until the stub has recorded `lines` lines.
QStringList waitForCalls(const test::ProgramStub &stub, int lines) {
    QElapsedTimer timer;
    timer.start();
    while (stub.arguments().size() < lines && timer.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return stub.arguments();
}

// Cases: a name typed without an extension gets the format's extension, e.g. TIFF turns "typed"
// into "typed.tiff". A name that already has one is kept as typed, even upper-case "kept.RTF".
TEST_F(ExportCommandsTest, ATypedNameWithoutExtensionGetsTheFormats) {
    const struct {
        const char *command;
        const char *typed;
        const char *written;
    } cases[] = {
        {"PDF", "typed", "typed.pdf"},
        {"XLS", "typed", "typed.xlsx"},
        {"HTM", "typed", "typed.html"},
        {"TIFF", "typed", "typed.tiff"},
        {"RTF", "kept.RTF", "kept.RTF"},
    };
    for (const auto &c : cases) {
        // A fresh window for each case keeps button state and mail folder from carrying over.
        ReportWindow w(m_env.file(QStringLiteral("private")));
        ScriptedFileDialogService dialog;
        FileDialogServiceGuard guard(&dialog);
        // One queued answer per case, used by the single dialog the export opens.
        dialog.then(m_env.file(QString::fromUtf8(c.typed)));
        const std::optional<ExportResult> result = w.run(QString::fromUtf8(c.command));
        ASSERT_TRUE(result.has_value()) << c.command;
        ASSERT_TRUE(result->ok) << c.command << ": " << result->error.toStdString();
        EXPECT_EQ(result->files.first(), m_env.file(QString::fromUtf8(c.written)));
        EXPECT_GT(QFile(m_env.file(QString::fromUtf8(c.written))).size(), 0) << c.command;
        // When an extension was added, no file may appear under the bare typed name.
        if (QLatin1String(c.typed) != QLatin1String(c.written)) {
            EXPECT_FALSE(QFile::exists(m_env.file(QString::fromUtf8(c.typed)))) << c.command;
        }
        QFile::remove(m_env.file(QString::fromUtf8(c.written)));
    }
}

// An export of any format, or a mail, that cannot write its file says so with the reason, as an
// error box; a mail whose PDF failed calls no mail program.
TEST_F(ExportCommandsTest, EveryFailedExportOrMailIsReportedAndNothingIsMailed) {
    const test::ProgramStub mailer(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-email"));
    const QString mailFolder = m_env.file(QStringLiteral("private"));
    // A directory stands at exactly the path the mail's PDF would take in the mail folder, so the
    // Mail case fails to write it.
    QDir().mkpath(mailFolder + QStringLiteral("/KLN2 PROJECT Status.pdf"));
    const QString blocked = m_env.file(QStringLiteral("blocked"));
    const struct {
        const char *command;
        const char *target;  // under "blocked", a directory
    } cases[] = {
        {"PDF", "r.pdf"}, {"XLS", "r.xlsx"}, {"RTF", "r.rtf"}, {"HTM", "r.html"}, {"JPG", "r.jpg"},
        {"GIF", "r.gif"}, {"BMP", "r.bmp"},  {"TIFF", "r.tiff"}, {"Mail", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        ReportWindow w(mailFolder);
        ScriptedFileDialogService dialog;
        FileDialogServiceGuard guard(&dialog);
        // Mail queues no dialog answer; its file goes to the mail folder, where the directory made
        // above stands.
        if (c.target) {
            // Turning the target into a directory makes writing it fail with the reason "Is a
            // directory".
            QDir().mkpath(blocked + QLatin1Char('/') + QLatin1String(c.target));
            dialog.then(blocked + QLatin1Char('/') + QLatin1String(c.target));
        }
        prompts().clear();
        // One OK answer is scripted for the expected error box. Its text is the fixed sentence,
        // "\r\r", then the reason.
        prompts().then(pbOk, QStringLiteral("An error occurred during export of the report !\r\rIs a directory"));
        const std::optional<ExportResult> result = w.run(QString::fromUtf8(c.command));
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->error, QStringLiteral("Is a directory"));
        ASSERT_EQ(prompts().shown().size(), 1) << prompts().shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompts().shown().first().text,
                  QStringLiteral("An error occurred during export of the report !\r\rIs a directory"));
        EXPECT_EQ(prompts().shown().first().kind, PromptKind::Error);
        // The scripted answer was consumed, so exactly the expected box was answered.
        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_TRUE(w.pdf->isEnabled());
        EXPECT_TRUE(w.mail->isEnabled());
        EXPECT_EQ(w.status->text(), QStringLiteral("-"));
    }
    // This is checked after all cases, so neither the failed Mail nor any export reached the mail
    // program.
    EXPECT_FALSE(mailer.called());
}

// Once a mail was made from a window, its PDF exports open their files (only PDFs, only where
// the window asks for it); a mail that failed counts too.
TEST_F(ExportCommandsTest, AfterAMailThePdfExportsOpenTheirFiles) {
    const test::ProgramStub mailer(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-email"));
    const test::ProgramStub opener(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-open"));
    const QString mailFolder = m_env.file(QStringLiteral("private"));
    QDir().mkpath(mailFolder);
    ScriptedFileDialogService dialog;
    FileDialogServiceGuard guard(&dialog);

    // Both windows share one mail folder; only opening sets openPdfOnceMailed.
    ReportWindow plain(mailFolder);  // a window that does not open its exports
    ReportWindow opening(mailFolder);
    opening.commands.openPdfOnceMailed = true;

    dialog.then(m_env.file(QStringLiteral("before.pdf")));
    // This PDF comes before any mail from opening, so it must not be opened.
    ASSERT_TRUE(opening.run(QStringLiteral("PDF"))->ok);
    ASSERT_TRUE(plain.run(QStringLiteral("Mail"))->ok);
    dialog.then(m_env.file(QStringLiteral("plain.pdf")));
    // plain has mailed, but its flag is off, so this PDF must not be opened either.
    ASSERT_TRUE(plain.run(QStringLiteral("PDF"))->ok);
    ASSERT_TRUE(opening.run(QStringLiteral("Mail"))->ok);
    // Each mail records "--utf8", "--attach" and the path. Waiting for six lines makes sure both
    // mails ran before the opener is checked.
    EXPECT_EQ(waitForCalls(mailer, 6).size(), 6) << "two mails, three arguments each";
    dialog.then(m_env.file(QStringLiteral("after.xlsx")));
    ASSERT_TRUE(opening.run(QStringLiteral("XLS"))->ok);
    dialog.then(m_env.file(QStringLiteral("after.pdf")));
    ASSERT_TRUE(opening.run(QStringLiteral("PDF"))->ok);
    // The list must hold only after.pdf: before.pdf, plain.pdf and after.xlsx must not have been
    // opened.
    EXPECT_EQ(waitForCalls(opener, 1), QStringList{QUrl::fromLocalFile(m_env.file(QStringLiteral("after.pdf"))).toString()});

    // A window whose mail failed opens its PDFs from then on as well.
    opener.forget();
    // A file stands where its folder would be made.
    ASSERT_TRUE(QFile(m_env.file(QStringLiteral("not-a-folder"))).open(QIODevice::WriteOnly));
    ReportWindow failing(m_env.file(QStringLiteral("not-a-folder/private")));
    failing.commands.openPdfOnceMailed = true;
    // One OK answers the error box shown when the mail fails.
    prompts().then(pbOk);
    EXPECT_FALSE(failing.run(QStringLiteral("Mail"))->ok);
    dialog.then(m_env.file(QStringLiteral("failing.pdf")));
    ASSERT_TRUE(failing.run(QStringLiteral("PDF"))->ok);
    EXPECT_EQ(waitForCalls(opener, 1), QStringList{QUrl::fromLocalFile(m_env.file(QStringLiteral("failing.pdf"))).toString()});
    // Every queued file answer was used; none was left for a dialog that never opened.
    EXPECT_TRUE(dialog.scriptDone());
}

}  // namespace
}  // namespace kln2::report
