#include "mainformfixture.h"

#include "app/programinfo.h"
#include "app/tpsetup.h"
#include "app/tupdateavailabledialog.h"
#include "support/updateserver.h"
#include "updatepagepilot.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace kln2::test {
namespace {

const QString kNotification = QStringLiteral("AutomaticUpdate\\UpdateNotification");
const QString kControlPath = QStringLiteral("update/QS/KLN2NDALTO/KLN2NDALTO.INF");

class UpdateStartup : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        ASSERT_TRUE(certs.ok()) << certs.errorText().toStdString();
        TReg reg;
        reg.setPath(kRegSetupPath);
        reg.WriteString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("CAFILE"), certs.caFile());
        reg.WriteString(kNotification, QStringLiteral("FirstTimeStartID"), kUpdateStartKey);
    }
    void TearDown() override {
        form.reset();
        dialog.reset();
        MainFormFixture::TearDown();
    }

    static void pointAt(UpdateServer &server) {
        TReg reg;
        reg.setPath(kRegSetupPath);
        reg.WriteString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"), server.url(kControlPath));
    }
    static void setSwitch(bool on) {
        TReg reg;
        reg.setPath(kRegSetupPath);
        reg.WriteBoolean(kNotification, QStringLiteral("UpdateNotification"), on);
    }
    static void publish(UpdateServer &server, const QString &version) {
        server.requireLogin(kUpdateUserName, kUpdatePassword);
        server.addFile(kControlPath, updateControlText(version, QStringLiteral("New."),
                                                       {{QStringLiteral("kln2.htm"), "help", {}, -1}}));
        server.addFile(QStringLiteral("update/QS/KLN2NDALTO/kln2.htm"), "help");
    }

    // The program body's order: loading window, main window, the update dialog, then the show.
    // Returns how long the show took.
    qint64 startProgram() {
        auto loading = std::make_unique<TLoading>(QStringList{});
        loading->show();
        // The checking line goes up right before the check.
        CheckLineWatch watch(loading->UpdateCheckLabel());
        createWindows();
        form->setLoadingWindow(std::move(loading));
        dialog = std::make_unique<TUpdateAvailableDialog>();
        form->setUpdateDialog(dialog.get());
        dialog->WebUpdate1().OnStatus = [this, &watch, status = dialog->WebUpdate1().OnStatus](int code) {
            if (watch.clock.isValid() && checkTime < 0)
                checkTime = watch.clock.elapsed();
            status(code);
        };
        QElapsedTimer clock;
        clock.start();
        form->show();
        return clock.elapsed();
    }

    struct CheckLineWatch : QObject {
        explicit CheckLineWatch(QObject *label) { label->installEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Show && !clock.isValid())
                clock.start();
            return false;
        }
        QElapsedTimer clock;
    };
    qint64 checkTime = -1;
    bool checkingLineShown() const {
        return form && form->loadingWindow() && !form->loadingWindow()->UpdateCheckLabel()->isHidden();
    }

    TestCertificates certs;
    std::unique_ptr<TUpdateAvailableDialog> dialog;
};

TEST_F(UpdateStartup, TheFirstShowChecksExactlyWhenTheSwitchIsOn) {
    struct Case {
        bool switchOn;
        const char *offered;
        bool panel;
        bool connected;
    };
    const Case cases[] = {
        {true, "1.3.0.0", true, true}, {true, "1.2.0.3", false, true}, {false, "1.3.0.0", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.offered) + (c.switchOn ? " on" : " off"));
        UpdateServer server(certs);
        publish(server, QString::fromLatin1(c.offered));
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        pointAt(server);
        setSwitch(c.switchOn);
        startProgram();
        EXPECT_EQ(checkingLineShown(), c.switchOn);
        EXPECT_EQ(form->STATUSPANEL4()->text(), QStringLiteral("Update Available"));
        EXPECT_EQ(!form->STATUSPANEL4()->isHidden(), c.panel);
        EXPECT_EQ(server.connections() > 0, c.connected);
        EXPECT_TRUE(form->command(QStringLiteral("CheckforUpdates"))->isEnabled());
        form.reset();
        dialog.reset();
    }
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(windows.shown().isEmpty());
}

TEST_F(UpdateStartup, AStallingServerDelaysTheMainWindowAtMostTwentySecondsAndShowsNothing) {
    UpdateServer stalling(certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    pointAt(stalling);
    setSwitch(true);
    const qint64 elapsed = startProgram();
    // From "Checking for updates, please wait..." to the check giving up, which the update
    // component reports as a status the silent check keeps to itself.
    EXPECT_LT(checkTime, 20000);
    EXPECT_GT(checkTime, 15000);
    // The rest is the main window's own start, slower under the sanitizers on a loaded machine.
    EXPECT_LT(elapsed, 25000);
    EXPECT_TRUE(form->STATUSPANEL4()->isHidden());
    EXPECT_EQ(stalling.connections(), 1);
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(windows.shown().isEmpty());
}

TEST_F(UpdateStartup, TheNoticeOfAFirstStartComesBeforeTheCheck) {
    TReg reg;
    reg.setPath(kRegSetupPath);
    reg.WriteString(kNotification, QStringLiteral("FirstTimeStartID"), QString());
    UpdateServer server(certs);
    publish(server, QStringLiteral("1.3.0.0"));
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    pointAt(server);
    int connectionsDuringNotice = -1;
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &d) {
        auto &w = static_cast<TUpdateAvailableDialog &>(d);
        EXPECT_EQ(w.CurrentPage(), int(TUpdateAvailableDialog::FirstStartPage));
        connectionsDuringNotice = server.connections();
        w.Button(TUpdateAvailableDialog::FirstStartPage, QStringLiteral("&Close"))->click();
    });
    startProgram();
    EXPECT_EQ(connectionsDuringNotice, 0);
    EXPECT_FALSE(form->STATUSPANEL4()->isHidden());
    EXPECT_EQ(reg.ReadString(kNotification, QStringLiteral("FirstTimeStartID"), QString()), kUpdateStartKey);
}

TEST_F(UpdateStartup, TheCommandAndTheStatusPanelOpenTheDialog) {
    UpdateServer server(certs);
    publish(server, QStringLiteral("1.3.0.0"));
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    pointAt(server);
    setSwitch(true);
    startProgram();
    ASSERT_FALSE(form->STATUSPANEL4()->isHidden());
    QList<int> pages;
    auto notePageAndClose = [&](QDialog &d) {
        auto &w = static_cast<TUpdateAvailableDialog &>(d);
        pages << w.CurrentPage();
        w.Button(w.CurrentPage(), QStringLiteral("&Cancel"))->click();
    };
    windows.then(QStringLiteral("Check for Update"), notePageAndClose)
        .then(QStringLiteral("Check for Update"), notePageAndClose);
    form->command(QStringLiteral("CheckforUpdates"))->trigger();
    emit form->STATUSPANEL4()->clicked();
    // The start-up check found the update: the dialog opens where it can be installed.
    EXPECT_EQ(pages, (QList<int>{TUpdateAvailableDialog::AvailablePage, TUpdateAvailableDialog::AvailablePage}));
    EXPECT_TRUE(windows.scriptDone());
}

TEST_F(UpdateStartup, WithoutTheDialogTheCommandIsOffAndNothingIsChecked) {
    createAndShow();
    EXPECT_FALSE(form->command(QStringLiteral("CheckforUpdates"))->isEnabled());
    EXPECT_TRUE(form->STATUSPANEL4()->isHidden());
}

TEST_F(UpdateStartup, PropertiesShowTheSwitchAndOpenTheProxyPage) {
    setSwitch(true);
    TUpdateAvailableDialog update;
    update.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       QStringLiteral("https://127.0.0.1:1/x.INF"), kUpdateStartKey);
    TPSetup properties;
    EXPECT_FALSE(properties.URL()->isEnabled());
    properties.setUpdateDialog(&update);
    EXPECT_TRUE(properties.URL()->isEnabled());
    windows.then(QStringLiteral("Program Properties"), [&](QDialog &) {
        EXPECT_TRUE(properties.Box(QStringLiteral("L60"))->isChecked());
        windows.then(QStringLiteral("Proxy Settings - Check for Update"), [&](QDialog &) {
            update.CheckOnStartup8()->click();
            update.Button(TUpdateAvailableDialog::ProxyPage, QStringLiteral("&Accept"))->click();
        });
        properties.URLClick();
        EXPECT_FALSE(properties.Box(QStringLiteral("L60"))->isChecked());
        properties.Box(QStringLiteral("L60"))->setChecked(true);
        properties.SaveSetup()->click();
    });
    showModal(properties);
    EXPECT_TRUE(windows.scriptDone());
    EXPECT_TRUE(update.AUU_CheckForUpdateFlag());
    TReg reg;
    reg.setPath(kRegSetupPath);
    EXPECT_TRUE(reg.ReadBoolean(kNotification, QStringLiteral("UpdateNotification"), false));
}

// "Restart Now" ends the program the way Exit does before a single file is put in place. Cancel at
// "End Software?" leaves exactly one program: this one, open, with its old files, and no new one
// started. OK: the window has closed before the files are installed and the new program started.
TEST_F(UpdateStartup, RestartNowEndsTheProgramFirstAndCancelThereLeavesOneProgram) {
    struct Case {
        PromptButton answer;
        bool ended;
    };
    const Case cases[] = {{pbCancel, false}, {pbOk, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(promptButtonName(c.answer).toStdString());
        UpdateServer server(certs);
        publish(server, QStringLiteral("1.3.0.0"));
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        pointAt(server);
        setSwitch(true);
        startProgram();
        ASSERT_FALSE(form->STATUSPANEL4()->isHidden());

        QTemporaryDir programDir;
        const QString program = programDir.filePath(QStringLiteral("kln2dalto"));
        {
            QFile old(programDir.filePath(QStringLiteral("kln2.htm")));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old help");
        }
        dialog->WebUpdate1().ProgramFolder = programDir.path();
        dialog->WebUpdate1().ProgramFile = program;
        QStringList started;
        bool windowOpenAtStart = true;
        QByteArray helpAtStart;
        dialog->WebUpdate1().Restarter = [&](const QString &p, const QStringList &) {
            started << p;
            windowOpenAtStart = form->isVisible();
            QFile help(programDir.filePath(QStringLiteral("kln2.htm")));
            helpAtStart = help.open(QIODevice::ReadOnly) ? help.readAll() : QByteArray();
            return true;
        };
        QByteArray helpWhenAsked;
        prompts().then(c.answer, QStringLiteral("End Software?"));
        prompts().setObserver([&](const Prompt &, PromptButton) {
            QFile help(programDir.filePath(QStringLiteral("kln2.htm")));
            helpWhenAsked = help.open(QIODevice::ReadOnly) ? help.readAll() : QByteArray();
        });

        PagePilot pilot(*dialog);
        pilot.on(TUpdateAvailableDialog::WhatsNewPage, [](TUpdateAvailableDialog &w) {
            click(w, TUpdateAvailableDialog::WhatsNewPage, "&Next");
        });
        pilot.on(TUpdateAvailableDialog::FilesPage, [](TUpdateAvailableDialog &w) {
            click(w, TUpdateAvailableDialog::FilesPage, "&Next");
        });
        pilot.on(TUpdateAvailableDialog::RestartPage, [](TUpdateAvailableDialog &w) {
            click(w, TUpdateAvailableDialog::RestartPage, "&Restart Now");
        });
        windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            click(*dialog, TUpdateAvailableDialog::AvailablePage, "&Update Now");
        });
        emit form->STATUSPANEL4()->clicked();
        prompts().setObserver({});

        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_TRUE(pilot.pages().contains(TUpdateAvailableDialog::RestartPage));
        EXPECT_EQ(helpWhenAsked, QByteArray("old help"));
        EXPECT_FALSE(dialog->isVisible());
        if (c.ended) {
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(started, QStringList{program});
            EXPECT_FALSE(windowOpenAtStart);
            EXPECT_EQ(helpAtStart, QByteArray("help"));
        } else {
            // One program: this one, still open, its files as they were; none started.
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(started.isEmpty());
            QFile help(programDir.filePath(QStringLiteral("kln2.htm")));
            ASSERT_TRUE(help.open(QIODevice::ReadOnly));
            EXPECT_EQ(help.readAll(), QByteArray("old help"));
            EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("kln2.htm")});
        }
        form.reset();
        dialog.reset();
        prompts().clear();
    }
}

}  // namespace
}  // namespace kln2::test
