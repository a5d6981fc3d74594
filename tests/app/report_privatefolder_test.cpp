// The mails of the parameter, trend, monitor and status reports, made from their windows, with
// the temporary folder on a shared folder open to all where links named like the attachments
// point into the user's home: another user's folders (when the suite can stage them), the user's
// own folders left writable by all, and the user's private folder with the same entries left in
// it. A folder others could change is refused with its name and the reason, and nothing is
// written to it, through it or mailed; in the private folder each PDF is a new file of the user's
// alone, and that file is what the mail program gets. The user's home stays byte for byte.

#include "mainformfixture.h"

#include "../report/reporttools.h"

#include "diagnostics/statuswindow.h"
#include "drivemodel/driveselection.h"
#include "monitor/monitorpanel.h"
#include "parameters/reportcommands.h"
#include "support/plantedfolder.h"
#include "trend/trendrecorderwindow.h"
#include "trend/trendstate.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <functional>
#include <sys/stat.h>

namespace kln2::test {
namespace {

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReportPrivateFolder : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createWindows();
        ASSERT_TRUE(selectFirmwareAndModel(18, 4));
        // The mail program: writes down its arguments and takes a copy of each attachment, as a
        // mail program reads it.
        const QString bin = m_env.file(QStringLiteral("bin"));
        m_argv = m_env.file(QStringLiteral("argv.txt"));
        m_copies = m_env.file(QStringLiteral("copies"));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QDir().mkpath(m_copies));
        QFile stub(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write(QStringLiteral("#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" >> '%1'\n"
                                  "previous=\n"
                                  "for a in \"$@\"; do\n"
                                  "  [ \"$previous\" = --attach ] && cat -- \"$a\" > '%2'/\"$(basename -- \"$a\")\"\n"
                                  "  previous=$a\n"
                                  "done\n"
                                  "exit 0\n")
                       .arg(m_argv, m_copies)
                       .toUtf8());
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = std::make_unique<EnvOverride>("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    }
    void TearDown() override {
        m_path.reset();
        MainFormFixture::TearDown();
    }

    QString m_argv;
    QString m_copies;
    std::unique_ptr<EnvOverride> m_path;
};

TEST_F(ReportPrivateFolder, EveryMailWritesOnlyIntoAFolderOfTheUsersAlone) {
    const struct {
        const char *attachment;
        std::function<void()> mail;  // the window's "Create E-Mail"
    } mails[] = {
        {"KLN2 PROJECT Parameters.pdf", [this] { m_form->reportCommands()->createMailButton()->click(); }},
        {"KLN2 PROJECT Trend.pdf",
         [this] {
             TrendRecorderWindow w(m_program);
             w.controller().trendState().trendOffline = true;
             w.prepareToShow();
             w.onActivated();
             w.createMailButton->click();
         }},
        {"KLN2 PROJECT Monitor.pdf",
         [this] {
             MonitorPanel w(m_program);
             w.prepareToShow();
             w.createMailButton->click();
         }},
        {"KLN2 PROJECT Status.pdf",
         [this] {
             StatusWindow w(m_program);
             w.prepareToShow();
             w.createMailButton->click();
         }},
    };
    for (const auto planting : {PlantedTempFolder::AnotherUsersFolders, PlantedTempFolder::OwnFoldersOpenToAll,
                                PlantedTempFolder::OwnPrivateFolder}) {
        if (!PlantedTempFolder::canStage(planting))
            continue;
        const QString base = m_env.file(QStringLiteral("case%1").arg(int(planting)));
        PlantedTempFolder planted(base, planting);
        // What the other user planted: links to a file of the user's and to a name in the
        // user's home, a PDF open to all, and a PDF of his own.
        planted.plantLink(QStringLiteral("KLN2 PROJECT Parameters.pdf"), planted.homeFile(QStringLiteral("notes.txt")));
        planted.plantLink(QStringLiteral("KLN2 PROJECT Trend.pdf"), planted.homeFile(QStringLiteral("made-by-the-mail.pdf")));
        planted.plantFile(QStringLiteral("KLN2 PROJECT Monitor.pdf"), "%PDF-1.4 left open to all");
        planted.plantFile(QStringLiteral("KLN2 PROJECT Status.pdf"), "%PDF-1.4 the other user's report");
        programState().tempFolder = planted.folder();

        for (const auto &m : mails) {
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(PlantedTempFolder::nameOf(planting)),
                                                       QLatin1String(m.attachment))
                             .toStdString());
            const QString attachment = planted.entry(QLatin1String(m.attachment));
            const TreeSnapshot home = treeSnapshot(planted.home());
            const TreeSnapshot shared = treeSnapshot(planted.cache());
            QFile::remove(m_argv);
            prompts().clear();
            if (planted.refused())
                prompts().then(pbOk);

            m.mail();

            EXPECT_EQ(treeSnapshot(planted.home()), home);
            if (planted.refused()) {
                EXPECT_EQ(prompts().shown().size(), 1);
                const Prompt said = prompts().shown().value(0);
                EXPECT_EQ(said.kind, PromptKind::Error);
                EXPECT_TRUE(said.text.startsWith(QStringLiteral("An error occurred during export of the report !\r\r"
                                                                "The temporary folder \"%1\" cannot be used: ")
                                                     .arg(planted.folder())))
                    << said.text.toStdString();
                EXPECT_TRUE(said.text.contains(planted.reason())) << said.text.toStdString();
                EXPECT_FALSE(QFile::exists(m_argv)) << "a mail was handed over";
                EXPECT_EQ(treeSnapshot(planted.cache()), shared);
                continue;
            }
            EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(QLatin1Char('|')).toStdString();
            const QStringList argv = QString::fromUtf8(bytesOf(m_argv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_EQ(argv, (QStringList{QStringLiteral("--utf8"), QStringLiteral("--attach"), attachment}));
            struct stat st {};
            EXPECT_EQ(::lstat(QFile::encodeName(attachment).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
            EXPECT_EQ(st.st_uid, ::geteuid());
            const QByteArray pdf = bytesOf(attachment);
            EXPECT_TRUE(pdf.startsWith("%PDF-") && !pdf.contains("the other user's") && !pdf.contains("left open"));
            // The mail program read the file the report was written to.
            EXPECT_EQ(bytesOf(m_copies + QLatin1Char('/') + QLatin1String(m.attachment)), pdf);
        }
    }
}

}  // namespace
}  // namespace kln2::test
