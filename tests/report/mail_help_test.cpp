/*
 * Tests sending mail through a script named xdg-email placed first on PATH. The script writes its
 * arguments to the file named by STUB_ARGV and exits with STUB_EXIT, so sendMapiMail's result, its
 * prompts and its arguments can be checked. It also tests the text for each error code. It then
 * tests HelpViewer against pages written under share/help/KLN2_32 and found through
 * KLN2_SHARE_DIR. Last, it checks the help pages shipped with the program, validating them with
 * xmllint and their links on disk.
 */
#include "report/mapimail.h"
#include "report/helpviewer.h"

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

// The function returns void because gtest's ASSERT macros can only be used in functions returning
// void. The parent folder is made first, so nested paths can be written.
void writeFile(const QString &path, const QByteArray &data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// A missing file yields an empty list. The empty piece after a trailing newline is dropped, so
// "a\nb\n" gives [a, b].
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
    // The script's ": >" empties the argument file on each run. printf writes one line per
    // argument, so an argument holding a newline spans several lines.
    void SetUp() override {
        m_bin = m_env.file(QStringLiteral("bin"));
        m_argvFile = m_env.file(QStringLiteral("argv.txt"));
        // A stand-in mail handler: records each argument on a line and ends with the code asked for.
        writeFile(m_bin + QStringLiteral("/xdg-email"),
                  "#!/bin/sh\n: > \"$STUB_ARGV\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_ARGV\"; done\n"
                  "exit \"$STUB_EXIT\"\n",
                  true);
    }
    QString m_bin;
    QString m_argvFile;
};

TEST_F(Mail, ExitCodesOfTheMailProgramAndWhatTheUserIsShown) {
    // result is what sendMapiMail returns for each exit code. Some codes pass through, e.g. 18
    // stays 18, while 2 becomes 11 and 5 becomes 12.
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
    // The script folder comes first on PATH, so it is found before any system xdg-email.
    const EnvOverride path("PATH", (m_bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", m_argvFile.toLocal8Bit());
    const QString attachment = m_env.file(QStringLiteral("KLN2 PROJECT Parameters.pdf"));
    writeFile(attachment, "%PDF-1.6\n");
    for (const auto &c : cases) {
        const EnvOverride code("STUB_EXIT", QByteArray::number(c.exitCode));
        // The argument file is removed, so a run that never starts the script leaves nothing from
        // the previous case to read.
        QFile::remove(m_argvFile);
        prompts().clear();
        // One OK is queued for whatever prompt may appear; it is cleared below when none does.
        prompts().then(pbOk);
        const int result = sendMapiMail(QString(), QString(), attachment, QString(), QString(), QString(), QString());
        EXPECT_EQ(result, c.result) << "exit " << c.exitCode;
        const QStringList shown = prompts().shownTexts();
        // The test looks at the first character: an empty string means no prompt is expected.
        if (*c.shown) {
            EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.shown)}) << "exit " << c.exitCode;
        } else {
            EXPECT_TRUE(shown.isEmpty()) << "exit " << c.exitCode << ": " << shown.join(QLatin1Char('|')).toStdString();
            prompts().clear();  // the queued answer was not needed
        }
        // An attachment only: no subject, body or recipient, the file by its full path.
        EXPECT_EQ(readLines(m_argvFile), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--attach"), attachment}));
    }
}

TEST_F(Mail, SubjectBodyAndRecipientAreSeparateArguments) {
    const EnvOverride path("PATH", (m_bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    const EnvOverride argv("STUB_ARGV", m_argvFile.toLocal8Bit());
    const EnvOverride code("STUB_EXIT", "0");
    // The shell characters come back unchanged as one recorded argument, so nothing expands them
    // on the way.
    const QString subject = QStringLiteral("Report; rm -rf ~ \"$(x)\"");
    EXPECT_EQ(sendMapiMail(subject, QStringLiteral("two\nlines"), QString(), QStringLiteral("Me"),
                           QStringLiteral("me@example.org"), QStringLiteral("Service"), QStringLiteral("svc@example.org")),
              0);
    // The body shows as two lines because the script writes one line per argument. Only the last
    // address is passed; both names and the first address are absent.
    EXPECT_EQ(readLines(m_argvFile), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                                                QStringLiteral("--body"), QStringLiteral("two"), QStringLiteral("lines"),
                                                QStringLiteral("svc@example.org")}));
    // An address that reads as an option is not passed on.
    EXPECT_EQ(mailProgramArguments(QString(), QString(), QString(), QStringLiteral("--attach=/etc/passwd")),
              QStringList{QStringLiteral("--utf8")});
}

// PATH points to a folder with no mail program: the result is -1 and no prompt appears.
TEST_F(Mail, NoMailProgramIsSilent) {
    const EnvOverride path("PATH", m_env.file(QStringLiteral("empty")).toLocal8Bit());
    EXPECT_EQ(sendMapiMail(QString(), QString(), QString(), QString(), QString(), QString(), QString()), -1);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// Codes missing from the table, here 7, 27 and -1, give "UNKNOWN"; 15 and 16 share one text.
TEST(MailText, ErrorTexts) {
    const struct {
        int code;
        const char *text;
    } cases[] = {{0, "SUCCESS"},          {1, "USER_ABORT"},           {3, "LOGON FAILURE"},
                 {7, "UNKNOWN"},          {11, "ATTACHMENT NOT FOUND"}, {15, "NO MESSAGES / BAD RECIPIENT"},
                 {16, "NO MESSAGES / BAD RECIPIENT"}, {18, "MESSAGE TOO BIG"}, {26, "NO SUPPORTED"},
                 {27, "UNKNOWN"},         {-1, "UNKNOWN"}};
    for (const auto &c : cases)
        EXPECT_EQ(mapiErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

// Three pages are written into the help folder; Program_Setup links to Monitor_Panel by a relative
// name.
class Help : public test::IsolatedTest {
protected:
    void SetUp() override {
        m_share = m_env.file(QStringLiteral("share"));
        m_folder = m_share + QStringLiteral("/help/KLN2_32");
        writeFile(m_folder + QStringLiteral("/Program_Setup.htm"),
                  "<html><head><title>Program setup</title></head><body><p>Setup page</p>"
                  "<a href=\"Monitor_Panel.htm\">monitor</a></body></html>");
        writeFile(m_folder + QStringLiteral("/Monitor_Panel.htm"),
                  "<html><head><title>Monitor</title></head><body><p>Monitor page</p></body></html>");
        writeFile(m_folder + QStringLiteral("/contents.htm"),
                  "<html><head><title>Contents</title></head><body><p>Contents page</p></body></html>");
    }
    // Returns an empty string until a help window exists; otherwise the local file the browser
    // shows.
    static QString shownFile(HelpViewer &help) {
        return help.window() ? help.window()->browser()->source().toLocalFile() : QString();
    }
    QString m_share;
    QString m_folder;
};

// "KLN2_32.hlp" resolves to the folder share/help/KLN2_32, named after the file without its
// extension.
TEST_F(Help, TopicsOpenTheirPages) {
    const EnvOverride dir("KLN2_SHARE_DIR", m_share.toLocal8Bit());
    HelpViewer help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    EXPECT_EQ(help.chmFile(), QDir::cleanPath(m_folder));
    // A topic matches a page by its base name regardless of case. "..", an empty topic and an
    // unknown name return 0 and leave the page unchanged.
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
        // before is read after clearing, so a topic that fails is checked against that state.
        if (help.window())
            help.window()->browser()->clear();
        const QString before = shownFile(help);
        EXPECT_EQ(help.helpTopic(QString::fromUtf8(c.topic)), c.result) << c.topic;
        if (*c.page)
            EXPECT_EQ(shownFile(help), m_folder + QLatin1Char('/') + QString::fromUtf8(c.page)) << c.topic;
        else
            EXPECT_EQ(shownFile(help), before) << c.topic;
    }
    // The successful topics created the window and showed it.
    ASSERT_NE(help.window(), nullptr);
    EXPECT_TRUE(help.window()->isVisible());
}

TEST_F(Help, BackForwardAndContents) {
    const EnvOverride dir("KLN2_SHARE_DIR", m_share.toLocal8Bit());
    HelpViewer help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    ASSERT_EQ(help.helpTopic(QStringLiteral("Program_Setup")), 1);
    HelpWindow *w = help.window();
    // The first page leaves no history, so back starts disabled.
    EXPECT_FALSE(w->backButton()->isEnabled());
    EXPECT_TRUE(w->browser()->toPlainText().contains(QStringLiteral("Setup page")));
    ASSERT_EQ(help.helpTopic(QStringLiteral("Monitor_Panel")), 1);
    EXPECT_TRUE(w->backButton()->isEnabled());
    w->backButton()->click();
    EXPECT_TRUE(w->browser()->toPlainText().contains(QStringLiteral("Setup page")));
    EXPECT_TRUE(w->forwardButton()->isEnabled());
    w->forwardButton()->click();
    EXPECT_TRUE(w->browser()->toPlainText().contains(QStringLiteral("Monitor page")));
    // Contents loads contents.htm, and the window title takes on that page's title.
    w->contentsButton()->click();
    EXPECT_TRUE(w->browser()->toPlainText().contains(QStringLiteral("Contents page")));
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Contents")));
}

// With no help folder, chmFile stays empty, topics return 0 and no window is created.
TEST_F(Help, WithoutAHelpFolderNothingHappens) {
    const QString empty = m_env.file(QStringLiteral("emptyshare"));
    QDir().mkpath(empty);
    const EnvOverride dir("KLN2_SHARE_DIR", empty.toLocal8Bit());
    HelpViewer help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    EXPECT_TRUE(help.chmFile().isEmpty());
    EXPECT_EQ(help.helpTopic(QStringLiteral("Program_Setup")), 0);
    EXPECT_EQ(help.window(), nullptr);
}

TEST_F(Help, ANameWithoutHelpKeepsTheHelpFoundBefore) {
    const EnvOverride dir("KLN2_SHARE_DIR", m_share.toLocal8Bit());
    HelpViewer help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    // "Other.hlp" has no folder, so the folder found before is kept.
    help.setChmFile(QStringLiteral("Other.hlp"));
    EXPECT_EQ(help.chmFile(), QDir::cleanPath(m_folder));
    EXPECT_EQ(help.helpTopic(QStringLiteral("Program_Setup")), 1);
}

// The pages that come with the program: one for every topic the program's windows ask for,
// each a valid page whose links lead to pages that exist.
TEST(ShippedHelp, EveryTopicHasAPage) {
    // The variable is cleared only while setChmFile runs, so the shipped help is looked up in its
    // default place. It is put back only if it had been set.
    const bool had = qEnvironmentVariableIsSet("KLN2_SHARE_DIR");
    const QByteArray old = qgetenv("KLN2_SHARE_DIR");
    qunsetenv("KLN2_SHARE_DIR");
    HelpViewer help;
    help.setChmFile(QStringLiteral("KLN2_32.hlp"));
    if (had)
        qputenv("KLN2_SHARE_DIR", old);
    ASSERT_FALSE(help.chmFile().isEmpty()) << "no help found beside " << QCoreApplication::applicationDirPath().toStdString();
    for (const char *topic : {"contents", "Program_Setup", "Selecting_Device_Type", "Edit_Parameters", "QuickSetup",
                              "Establish_Communication", "Monitor_Panel", "Trend_Recorder", "Diagnostics_Panel"}) {
        const QString file = help.topicFile(QString::fromLatin1(topic));
        ASSERT_FALSE(file.isEmpty()) << topic;
        QProcess lint;
        // xmllint must be installed. Exit code 0 and empty stderr mean the page parsed as HTML
        // with no warnings.
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), file});
        ASSERT_TRUE(lint.waitForFinished());
        EXPECT_EQ(lint.exitCode(), 0) << topic;
        EXPECT_TRUE(lint.readAllStandardError().isEmpty()) << topic;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        // Links containing a "#", e.g. page.htm#x, do not match and are not checked.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)\""));
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            // Each target is resolved relative to the help folder.
            EXPECT_TRUE(QFile::exists(QDir(help.chmFile()).filePath(target))) << topic << " links to " << target.toStdString();
        }
    }
}

}  // namespace
}  // namespace kln2
