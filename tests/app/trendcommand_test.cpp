// The main window's trend recorder command and its opening of trend files.

#include "mainformfixture.h"

#include "drive/trendcommand.h"
#include "platform/filedialogservice.h"
#include "trend/trendstate.h"
#include "trend/trendrecorderwindow.h"

#include <QAction>
#include <QFile>

namespace kln2::test {
namespace {

class TrendCommand : public MainFormFixture {
protected:
    ScriptedFileDialogService m_dialogs;
    FileDialogServiceGuard m_dialogGuard{&m_dialogs};
};

// A trend file of a firmware the program does not know, opened from the main window: the
// recorder is shown and says so.
TEST_F(TrendCommand, AnUnknownFirmwaresTrendFileOpenedFromTheMainWindowIsReported) {
    createAndShow();
    QFile in(sourceDir() + QStringLiteral("/tests/trend/data/recorded-three-sweeps.KLN2O"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    text.replace("\r\n401\r\n", "\r\n999\r\n");
    const QString file = m_env.file(QStringLiteral("odd.KLN2O"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();

    QString shownWhileOpen;
    m_windows.then(QString(), [&](QDialog &d) {
        shownWhileOpen = prompts().shownTexts().join(QLatin1Char('|'));
        d.close();
    });
    prompts().then(pbOk, QStringLiteral("Firmware Version not supported by program."));
    m_dialogs.then(file);
    m_form->command(QStringLiteral("OpenButton"))->trigger();
    EXPECT_EQ(shownWhileOpen, QStringLiteral("Firmware Version not supported by program."));
    ASSERT_NE(trendRecorder(), nullptr);
    EXPECT_FALSE(trendRecorder()->controller().trendState().trendFileShown);
    EXPECT_TRUE(trendRecorder()->m_strFileToLoad.isEmpty());
    EXPECT_TRUE(m_windows.scriptDone());
}

// A trend file of another drive, opened from the main window: the program takes the file's
// firmware and model, and the main window's status bar says so while the recorder shows the file.
TEST_F(TrendCommand, TheStatusBarFollowsTheDriveOfAPlayedTrendFile) {
    createAndShow();
    ASSERT_NE(m_form->modelPanel()->text(), QStringLiteral(" KLN2-150"));
    QString modelWhileOpen;
    QString firmwareWhileOpen;
    m_windows.then(QString(), [&](QDialog &d) {
        modelWhileOpen = m_form->modelPanel()->text();
        firmwareWhileOpen = m_form->firmwarePanel()->text();
        d.close();
    });
    m_dialogs.then(sourceDir() + QStringLiteral("/tests/trend/data/recorded-three-sweeps.KLN2O"));
    m_form->command(QStringLiteral("OpenButton"))->trigger();
    ASSERT_NE(trendRecorder(), nullptr);
    EXPECT_TRUE(trendRecorder()->controller().trendState().trendFileShown);
    EXPECT_EQ(modelWhileOpen, QStringLiteral(" KLN2-150"));
    EXPECT_EQ(firmwareWhileOpen, QStringLiteral(" Firmware: 4.01"));
    EXPECT_TRUE(m_windows.scriptDone());
}

TEST_F(TrendCommand, TheCommandShowsTheRecorderForPlaybackWhenOffline) {
    createAndShow();
    QAction *command = m_form->command(QStringLiteral("TrendRecorder"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    bool offline = false;
    m_windows.then(QString(), [&](QDialog &d) {
        offline = trendRecorder()->controller().trendState().trendOffline;
        d.close();
    });
    programState().commOnline = false;
    command->trigger();
    EXPECT_TRUE(offline);
    EXPECT_TRUE(m_windows.scriptDone());
}

}  // namespace
}  // namespace kln2::test
