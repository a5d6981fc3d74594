// The main window's trend recorder command and its opening of trend files.

#include "mainformfixture.h"

#include "app/trendcommand.h"
#include "platform/filedialogservice.h"
#include "trend/trendstate.h"
#include "trend/ttrender.h"

#include <QAction>
#include <QFile>

namespace kln2::test {
namespace {

class TrendCommand : public MainFormFixture {
protected:
    ScriptedFileDialogService dialogs;
    FileDialogServiceGuard dialogGuard{&dialogs};
};

// A trend file of a firmware the program does not know, opened from the main window: the
// recorder is shown and says so.
TEST_F(TrendCommand, AnUnknownFirmwaresTrendFileOpenedFromTheMainWindowIsReported) {
    createAndShow();
    QFile in(sourceDir() + QStringLiteral("/tests/trend/data/recorded-three-sweeps.KLN2O"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    text.replace("\r\n401\r\n", "\r\n999\r\n");
    const QString file = env.file(QStringLiteral("odd.KLN2O"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();

    QString shownWhileOpen;
    windows.then(QString(), [&](QDialog &d) {
        shownWhileOpen = prompts().shownTexts().join(QLatin1Char('|'));
        d.close();
    });
    prompts().then(pbOk, QStringLiteral("Firmware Version not supported by program."));
    dialogs.then(file);
    form->command(QStringLiteral("OpenButton"))->trigger();
    EXPECT_EQ(shownWhileOpen, QStringLiteral("Firmware Version not supported by program."));
    ASSERT_NE(TrendRecorder(), nullptr);
    EXPECT_FALSE(TrendRecorder()->controller().trendState().TrendFileShown);
    EXPECT_TRUE(TrendRecorder()->m_strFileToLoad.isEmpty());
    EXPECT_TRUE(windows.scriptDone());
}

// A trend file of another drive, opened from the main window: the program takes the file's
// firmware and model, and the main window's status bar says so while the recorder shows the file.
TEST_F(TrendCommand, TheStatusBarFollowsTheDriveOfAPlayedTrendFile) {
    createAndShow();
    ASSERT_NE(form->StatusPanel2()->text(), QStringLiteral(" KLN2-150"));
    QString modelWhileOpen;
    QString firmwareWhileOpen;
    windows.then(QString(), [&](QDialog &d) {
        modelWhileOpen = form->StatusPanel2()->text();
        firmwareWhileOpen = form->StatusPanel3()->text();
        d.close();
    });
    dialogs.then(sourceDir() + QStringLiteral("/tests/trend/data/recorded-three-sweeps.KLN2O"));
    form->command(QStringLiteral("OpenButton"))->trigger();
    ASSERT_NE(TrendRecorder(), nullptr);
    EXPECT_TRUE(TrendRecorder()->controller().trendState().TrendFileShown);
    EXPECT_EQ(modelWhileOpen, QStringLiteral(" KLN2-150"));
    EXPECT_EQ(firmwareWhileOpen, QStringLiteral(" Firmware: 4.01"));
    EXPECT_TRUE(windows.scriptDone());
}

TEST_F(TrendCommand, TheCommandShowsTheRecorderForPlaybackWhenOffline) {
    createAndShow();
    QAction *command = form->command(QStringLiteral("TrendRecorder"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    bool offline = false;
    windows.then(QString(), [&](QDialog &d) {
        offline = TrendRecorder()->controller().trendState().TrendOffline;
        d.close();
    });
    State().CommOnline = false;
    command->trigger();
    EXPECT_TRUE(offline);
    EXPECT_TRUE(windows.scriptDone());
}

}  // namespace
}  // namespace kln2::test
