// The export commands that the report windows share: while an export waits for its file the
// window's export and mail buttons rest, so a second click starts nothing; they come back however
// the export ends; the report is made once, and the file carries the proposed name.

#include "report/exportcommands.h"

#include "platform/filedialogservice.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace kln2::report {
namespace {

// A file dialog that runs `during` while it is open, as a user clicking around it would.
class ClickedAroundDialog : public FileDialogService {
public:
    std::function<void()> during;
    std::optional<QString> answer;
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
        QWidget window;
        auto *pdf = new QPushButton(QStringLiteral("PDF"), &window);
        auto *mail = new QPushButton(QStringLiteral("Create E-Mail"), &window);
        auto *status = new QLabel(QStringLiteral("-"), &window);
        ExportCommands commands;
        commands.window = &window;
        commands.buttons = {pdf, mail};
        commands.baseName = QStringLiteral("KLN2 PROJECT Monitor");
        commands.mailFolder = env.file(QStringLiteral("private"));
        commands.mailStatus = status;
        int builds = 0;
        const auto build = [&] {
            ++builds;
            Report r;
            r.documentTitle = QStringLiteral("Monitor Report");
            r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Monitor Report"), ItemStyle::Heading}});
            return r;
        };
        QObject::connect(pdf, &QPushButton::clicked, [&] { runReportCommand(commands, QStringLiteral("PDF"), build); });
        QObject::connect(mail, &QPushButton::clicked, [&] { runReportCommand(commands, QStringLiteral("Mail"), build); });

        ClickedAroundDialog dialog;
        const QString path = env.file(QStringLiteral("export-%1").arg(QLatin1String(c.fileName)));
        if (c.chosen)
            dialog.answer = path;
        bool restedWhileOpen = false;
        dialog.during = [&] {
            restedWhileOpen = !pdf->isEnabled() && !mail->isEnabled();
            pdf->click();
            mail->click();
        };
        FileDialogServiceGuard guard(&dialog);
        const std::optional<ExportResult> result = runReportCommand(commands, QLatin1String(c.command), build);

        EXPECT_TRUE(restedWhileOpen);
        ASSERT_EQ(dialog.requests.size(), 1) << "the clicks during the dialog started another export";
        EXPECT_EQ(dialog.requests.first().fileName, QLatin1String(c.fileName));
        EXPECT_EQ(builds, 1);
        EXPECT_TRUE(pdf->isEnabled());
        EXPECT_TRUE(mail->isEnabled());
        EXPECT_EQ(status->text(), QStringLiteral("-"));
        EXPECT_EQ(result.has_value(), c.chosen);
        if (c.chosen) {
            EXPECT_TRUE(result->ok) << result->error.toStdString();
            EXPECT_GT(QFile(path).size(), 0);
        }
    }
}

// A button that was already off stays off after the command: the routine gives back only what
// it took.
TEST_F(ExportCommandsTest, AButtonThatWasOffStaysOff) {
    QWidget window;
    auto *pdf = new QPushButton(QStringLiteral("PDF"), &window);
    auto *mail = new QPushButton(QStringLiteral("Create E-Mail"), &window);
    mail->setEnabled(false);
    ExportCommands commands;
    commands.buttons = {pdf, mail};
    commands.baseName = QStringLiteral("KLN2 PROJECT Status");
    ClickedAroundDialog dialog;
    FileDialogServiceGuard guard(&dialog);
    EXPECT_FALSE(runReportCommand(commands, QStringLiteral("HTM"), [] { return Report(); }).has_value());
    EXPECT_EQ(dialog.requests.size(), 1);
    EXPECT_TRUE(pdf->isEnabled());
    EXPECT_FALSE(mail->isEnabled());
    EXPECT_FALSE(runReportCommand(commands, QStringLiteral("DOC"), [] { return Report(); }).has_value());
    EXPECT_EQ(dialog.requests.size(), 1) << "an unknown command asks for no file";
}

}  // namespace
}  // namespace kln2::report
