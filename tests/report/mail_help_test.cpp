#include "report/mapimail.h"
#include "report/thelp.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

using test::EnvOverride;

void writeFile(const QString &path, const QByteArray &data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

QStringList readLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class Mail : public test::IsolatedTest {
protected:
    void SetUp() override {
        bin = env.file(QStringLiteral("bin"));
        argvFile = env.file(QStringLiteral("argv.txt"));
        // A stand-in mail handler: records each argument on a line and ends with the code asked for.
        writeFile(bin + QStringLiteral("/xdg-email"),
                  "#!/bin/sh\n: > \"$STUB_ARGV\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_ARGV\"; done\n"
                  "exit \"$STUB_EXIT\"\n",
                  true);
    }
    QString bin;
    QString argvFile;
};

TEST_F(Mail, ExitCodesOfTheMailProgramAndWhatTheUserIsShown) {
    const struct {
        int exitCode;
        int result;
        const char *shown;  // empty: nothing shown
    } cases[] = {
        {0, 0, ""},
        {1, 1, ""},
        {2, 11, "Error detected while sending mail [ATTACHMENT NOT FOUND]"},
        {3, 1, "E-Mail function [MAPI] is not available."},
        {4, 2, ""},
        {18, 18, "Error detected while sending mail [MESSAGE TOO BIG]"},
        // The mail program could not read the file: the attachment's own text, not a memory shortage.
        {5, 12, "Error detected while sending mail [ATTACHMENT OPEN FAILURE]"},
    };
    const EnvOverride path("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", argvFile.toLocal8Bit());
    const QString attachment = env.file(QStringLiteral("KLN2 PROJECT Parameters.pdf"));
    writeFile(attachment, "%PDF-1.6\n");
    for (const auto &c : cases) {
        const EnvOverride code("STUB_EXIT", QByteArray::number(c.exitCode));
        QFile::remove(argvFile);
        prompts().clear();
        prompts().then(pbOk);
        const int result = SendMapiMail(QString(), QString(), attachment, QString(), QString(), QString(), QString());
        EXPECT_EQ(result, c.result) << "exit " << c.exitCode;
        const QStringList shown = prompts().shownTexts();
        if (*c.shown) {
            EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.shown)}) << "exit " << c.exitCode;
        } else {
            EXPECT_TRUE(shown.isEmpty()) << "exit " << c.exitCode << ": " << shown.join(QLatin1Char('|')).toStdString();
            prompts().clear();  // the queued answer was not needed
        }
        // An attachment only: no subject, body or recipient, the file by its full path.
        EXPECT_EQ(readLines(argvFile), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--attach"), attachment}));
    }
}

TEST_F(Mail, SubjectBodyAndRecipientAreSeparateArguments) {
    const EnvOverride path("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", argvFile.toLocal8Bit());
    const EnvOverride code("STUB_EXIT", "0");
    const QString subject = QStringLiteral("Report; rm -rf ~ \"$(x)\"");
    EXPECT_EQ(SendMapiMail(subject, QStringLiteral("two\nlines"), QString(), QStringLiteral("Me"),
                           QStringLiteral("me@example.org"), QStringLiteral("Service"), QStringLiteral("svc@example.org")),
              0);
    EXPECT_EQ(readLines(argvFile), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                                                QStringLiteral("--body"), QStringLiteral("two"), QStringLiteral("lines"),
                                                QStringLiteral("svc@example.org")}));
    // An address that reads as an option is not passed on.
    EXPECT_EQ(MailProgramArguments(QString(), QString(), QString(), QStringLiteral("--attach=/etc/passwd")),
              QStringList{QStringLiteral("--utf8")});
}

TEST_F(Mail, NoMailProgramIsSilent) {
    const EnvOverride path("PATH", env.file(QStringLiteral("empty")).toLocal8Bit());
    EXPECT_EQ(SendMapiMail(QString(), QString(), QString(), QString(), QString(), QString(), QString()), -1);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST(MailText, ErrorTexts) {
    const struct {
        int code;
        const char *text;
    } cases[] = {{0, "SUCCESS"},          {1, "USER_ABORT"},           {3, "LOGON FAILURE"},
                 {7, "UNKNOWN"},          {11, "ATTACHMENT NOT FOUND"}, {15, "NO MESSAGES / BAD RECIPIENT"},
                 {16, "NO MESSAGES / BAD RECIPIENT"}, {18, "MESSAGE TOO BIG"}, {26, "NO SUPPORTED"},
                 {27, "UNKNOWN"},         {-1, "UNKNOWN"}};
    for (const auto &c : cases)
        EXPECT_EQ(MapiErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

class Help : public test::IsolatedTest {
protected:
    void SetUp() override {
        share = env.file(QStringLiteral("share"));
        folder = share + QStringLiteral("/help/KLN2_32");
        writeFile(folder + QStringLiteral("/Program_Setup.htm"),
                  "<html><head><title>Program setup</title></head><body><p>Setup page</p>"
                  "<a href=\"Monitor_Panel.htm\">monitor</a></body></html>");
        writeFile(folder + QStringLiteral("/Monitor_Panel.htm"),
                  "<html><head><title>Monitor</title></head><body><p>Monitor page</p></body></html>");
        writeFile(folder + QStringLiteral("/contents.htm"),
                  "<html><head><title>Contents</title></head><body><p>Contents page</p></body></html>");
    }
    static QString shownFile(THelp &help) {
        return help.Window() ? help.Window()->Browser()->source().toLocalFile() : QString();
    }
    QString share;
    QString folder;
};

TEST_F(Help, TopicsOpenTheirPages) {
    const EnvOverride dir("KLN2_SHARE_DIR", share.toLocal8Bit());
    THelp help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    EXPECT_EQ(help.ChmFile(), QDir::cleanPath(folder));
    const struct {
        const char *topic;
        int result;
        const char *page;  // empty: nothing opens
    } cases[] = {
        {"Program_Setup", 1, "Program_Setup.htm"},
        {"Monitor_Panel.chm", 1, "Monitor_Panel.htm"},  // the extension is replaced
        {"program_setup.HTML", 1, "Program_Setup.htm"},
        {"contents", 1, "contents.htm"},
        {"Trend_Recorder", 0, ""},
        {"../../share/help/KLN2_32/Program_Setup", 1, "Program_Setup.htm"},  // only the name counts
        {"..", 0, ""},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        if (help.Window())
            help.Window()->Browser()->clear();
        const QString before = shownFile(help);
        EXPECT_EQ(help.HelpTopic(QString::fromUtf8(c.topic)), c.result) << c.topic;
        if (*c.page)
            EXPECT_EQ(shownFile(help), folder + QLatin1Char('/') + QString::fromUtf8(c.page)) << c.topic;
        else
            EXPECT_EQ(shownFile(help), before) << c.topic;
    }
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_TRUE(help.Window()->isVisible());
}

TEST_F(Help, BackForwardAndContents) {
    const EnvOverride dir("KLN2_SHARE_DIR", share.toLocal8Bit());
    THelp help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    ASSERT_EQ(help.HelpTopic(QStringLiteral("Program_Setup")), 1);
    THelpWindow *w = help.Window();
    EXPECT_FALSE(w->BackButton()->isEnabled());
    EXPECT_TRUE(w->Browser()->toPlainText().contains(QStringLiteral("Setup page")));
    ASSERT_EQ(help.HelpTopic(QStringLiteral("Monitor_Panel")), 1);
    EXPECT_TRUE(w->BackButton()->isEnabled());
    w->BackButton()->click();
    EXPECT_TRUE(w->Browser()->toPlainText().contains(QStringLiteral("Setup page")));
    EXPECT_TRUE(w->ForwardButton()->isEnabled());
    w->ForwardButton()->click();
    EXPECT_TRUE(w->Browser()->toPlainText().contains(QStringLiteral("Monitor page")));
    w->ContentsButton()->click();
    EXPECT_TRUE(w->Browser()->toPlainText().contains(QStringLiteral("Contents page")));
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Contents")));
}

TEST_F(Help, WithoutAHelpFolderNothingHappens) {
    const QString empty = env.file(QStringLiteral("emptyshare"));
    QDir().mkpath(empty);
    const EnvOverride dir("KLN2_SHARE_DIR", empty.toLocal8Bit());
    THelp help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    EXPECT_TRUE(help.ChmFile().isEmpty());
    EXPECT_EQ(help.HelpTopic(QStringLiteral("Program_Setup")), 0);
    EXPECT_EQ(help.Window(), nullptr);
}

TEST_F(Help, ANameWithoutHelpKeepsTheHelpFoundBefore) {
    const EnvOverride dir("KLN2_SHARE_DIR", share.toLocal8Bit());
    THelp help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    help.setChmFile(QStringLiteral("Other.hlp"));
    EXPECT_EQ(help.ChmFile(), QDir::cleanPath(folder));
    EXPECT_EQ(help.HelpTopic(QStringLiteral("Program_Setup")), 1);
}

// The pages that come with the program: one for every topic the program's windows ask for,
// each a valid page whose links lead to pages that exist.
TEST(ShippedHelp, EveryTopicHasAPage) {
    const bool had = qEnvironmentVariableIsSet("KLN2_SHARE_DIR");
    const QByteArray old = qgetenv("KLN2_SHARE_DIR");
    qunsetenv("KLN2_SHARE_DIR");
    THelp help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    if (had)
        qputenv("KLN2_SHARE_DIR", old);
    ASSERT_FALSE(help.ChmFile().isEmpty()) << "no help found beside " << QCoreApplication::applicationDirPath().toStdString();
    for (const char *topic : {"contents", "Program_Setup", "Selecting_Device_Type", "Edit_Parameters", "QuickSetup",
                              "Establish_Communication", "Monitor_Panel", "Trend_Recorder", "Diagnostics_Panel"}) {
        const QString file = help.TopicFile(QString::fromLatin1(topic));
        ASSERT_FALSE(file.isEmpty()) << topic;
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), file});
        ASSERT_TRUE(lint.waitForFinished());
        EXPECT_EQ(lint.exitCode(), 0) << topic;
        EXPECT_TRUE(lint.readAllStandardError().isEmpty()) << topic;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)\""));
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            EXPECT_TRUE(QFile::exists(QDir(help.ChmFile()).filePath(target))) << topic << " links to " << target.toStdString();
        }
    }
}

}  // namespace
}  // namespace kln2
