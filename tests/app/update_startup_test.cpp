#include "mainformfixture.h"

#include "app/programinfo.h"
#include "app/programpropertiesdialog.h"
#include "app/updatedialog.h"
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
        ASSERT_TRUE(m_certs.ok()) << m_certs.errorText().toStdString();
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("CAFILE"), m_certs.caFile());
        reg.writeString(kNotification, QStringLiteral("FirstTimeStartID"), kUpdateStartKey);
    }
    void TearDown() override {
        m_form.reset();
        m_dialog.reset();
        MainFormFixture::TearDown();
    }

    static void pointAt(UpdateServer &server) {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"), server.url(kControlPath));
    }
    static void setSwitch(bool on) {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        reg.writeBoolean(kNotification, QStringLiteral("UpdateNotification"), on);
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
        auto loading = std::make_unique<LoadingWindow>(programState(), QStringList{});
        loading->show();
        // The checking line goes up right before the check.
        CheckLineWatch watch(loading->updateCheckLabel());
        createWindows();
        m_form->setLoadingWindow(std::move(loading));
        m_dialog = std::make_unique<UpdateDialog>();
        m_form->setUpdateDialog(m_dialog.get());
        m_dialog->updateClient().onStatus = [this, &watch, status = m_dialog->updateClient().onStatus](int code) {
            if (watch.clock.isValid() && m_checkTime < 0)
                m_checkTime = watch.clock.elapsed();
            status(code);
        };
        QElapsedTimer clock;
        clock.start();
        m_form->show();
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
    qint64 m_checkTime = -1;
    bool checkingLineShown() const {
        return m_form && m_form->loadingWindow() && !m_form->loadingWindow()->updateCheckLabel()->isHidden();
    }

    TestCertificates m_certs;
    std::unique_ptr<UpdateDialog> m_dialog;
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
        UpdateServer server(m_certs);
        publish(server, QString::fromLatin1(c.offered));
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        pointAt(server);
        setSwitch(c.switchOn);
        startProgram();
        EXPECT_EQ(checkingLineShown(), c.switchOn);
        EXPECT_EQ(m_form->updatePanel()->text(), QStringLiteral("Update Available"));
        EXPECT_EQ(!m_form->updatePanel()->isHidden(), c.panel);
        EXPECT_EQ(server.connections() > 0, c.connected);
        EXPECT_TRUE(m_form->command(QStringLiteral("CheckforUpdates"))->isEnabled());
        m_form.reset();
        m_dialog.reset();
    }
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(m_windows.shown().isEmpty());
}

TEST_F(UpdateStartup, AStallingServerDelaysTheMainWindowAtMostTwentySecondsAndShowsNothing) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    pointAt(stalling);
    setSwitch(true);
    const qint64 elapsed = startProgram();
    // From "Checking for updates, please wait..." to the check giving up, which the update
    // component reports as a status the silent check keeps to itself.
    EXPECT_LT(m_checkTime, 20000);
    EXPECT_GT(m_checkTime, 15000);
    // The rest is the main window's own start, slower under the sanitizers on a loaded machine.
    EXPECT_LT(elapsed, 25000);
    EXPECT_TRUE(m_form->updatePanel()->isHidden());
    EXPECT_EQ(stalling.connections(), 1);
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(m_windows.shown().isEmpty());
}

TEST_F(UpdateStartup, TheNoticeOfAFirstStartComesBeforeTheCheck) {
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeString(kNotification, QStringLiteral("FirstTimeStartID"), QString());
    UpdateServer server(m_certs);
    publish(server, QStringLiteral("1.3.0.0"));
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    pointAt(server);
    int connectionsDuringNotice = -1;
    m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &d) {
        auto &w = static_cast<UpdateDialog &>(d);
        EXPECT_EQ(w.currentPage(), int(UpdateDialog::FirstStartPage));
        connectionsDuringNotice = server.connections();
        w.button(UpdateDialog::FirstStartPage, QStringLiteral("&Close"))->click();
    });
    startProgram();
    EXPECT_EQ(connectionsDuringNotice, 0);
    EXPECT_FALSE(m_form->updatePanel()->isHidden());
    EXPECT_EQ(reg.readString(kNotification, QStringLiteral("FirstTimeStartID"), QString()), kUpdateStartKey);
}

TEST_F(UpdateStartup, TheCommandAndTheStatusPanelOpenTheDialog) {
    UpdateServer server(m_certs);
    publish(server, QStringLiteral("1.3.0.0"));
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    pointAt(server);
    setSwitch(true);
    startProgram();
    ASSERT_FALSE(m_form->updatePanel()->isHidden());
    QList<int> pages;
    auto notePageAndClose = [&](QDialog &d) {
        auto &w = static_cast<UpdateDialog &>(d);
        pages << w.currentPage();
        w.button(w.currentPage(), QStringLiteral("&Cancel"))->click();
    };
    m_windows.then(QStringLiteral("Check for Update"), notePageAndClose)
        .then(QStringLiteral("Check for Update"), notePageAndClose);
    m_form->command(QStringLiteral("CheckforUpdates"))->trigger();
    emit m_form->updatePanel()->clicked();
    // The start-up check found the update: the dialog opens where it can be installed.
    EXPECT_EQ(pages, (QList<int>{UpdateDialog::AvailablePage, UpdateDialog::AvailablePage}));
    EXPECT_TRUE(m_windows.scriptDone());
}

TEST_F(UpdateStartup, WithoutTheDialogTheCommandIsOffAndNothingIsChecked) {
    createAndShow();
    EXPECT_FALSE(m_form->command(QStringLiteral("CheckforUpdates"))->isEnabled());
    EXPECT_TRUE(m_form->updatePanel()->isHidden());
}

TEST_F(UpdateStartup, PropertiesShowTheSwitchAndOpenTheProxyPage) {
    setSwitch(true);
    UpdateDialog update;
    update.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       QStringLiteral("https://127.0.0.1:1/x.INF"), kUpdateStartKey);
    ProgramPropertiesDialog properties(m_program);
    EXPECT_FALSE(properties.proxySettingsLink()->isEnabled());
    properties.setUpdateDialog(&update);
    EXPECT_TRUE(properties.proxySettingsLink()->isEnabled());
    m_windows.then(QStringLiteral("Program Properties"), [&](QDialog &) {
        EXPECT_TRUE(properties.box(QStringLiteral("L60"))->isChecked());
        m_windows.then(QStringLiteral("Proxy Settings - Check for Update"), [&](QDialog &) {
            update.proxyPageStartupCheckBox()->click();
            update.button(UpdateDialog::ProxyPage, QStringLiteral("&Accept"))->click();
        });
        properties.showProxySettings();
        EXPECT_FALSE(properties.box(QStringLiteral("L60"))->isChecked());
        properties.box(QStringLiteral("L60"))->setChecked(true);
        properties.saveButton()->click();
    });
    showModal(properties);
    EXPECT_TRUE(m_windows.scriptDone());
    EXPECT_TRUE(update.auuCheckForUpdateFlag());
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    EXPECT_TRUE(reg.readBoolean(kNotification, QStringLiteral("UpdateNotification"), false));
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
        UpdateServer server(m_certs);
        publish(server, QStringLiteral("1.3.0.0"));
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        pointAt(server);
        setSwitch(true);
        startProgram();
        ASSERT_FALSE(m_form->updatePanel()->isHidden());

        QTemporaryDir programDir;
        const QString program = programDir.filePath(QStringLiteral("kln2dalto"));
        {
            QFile old(programDir.filePath(QStringLiteral("kln2.htm")));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old help");
        }
        m_dialog->updateClient().programFolder = programDir.path();
        m_dialog->updateClient().programFile = program;
        QStringList started;
        bool windowOpenAtStart = true;
        QByteArray helpAtStart;
        m_dialog->updateClient().restarter = [&](const QString &p, const QStringList &) {
            started << p;
            windowOpenAtStart = m_form->isVisible();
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

        PagePilot pilot(*m_dialog);
        pilot.on(UpdateDialog::WhatsNewPage, [](UpdateDialog &w) {
            click(w, UpdateDialog::WhatsNewPage, "&Next");
        });
        pilot.on(UpdateDialog::FilesPage, [](UpdateDialog &w) {
            click(w, UpdateDialog::FilesPage, "&Next");
        });
        pilot.on(UpdateDialog::RestartPage, [](UpdateDialog &w) {
            click(w, UpdateDialog::RestartPage, "&Restart Now");
        });
        m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            click(*m_dialog, UpdateDialog::AvailablePage, "&Update Now");
        });
        emit m_form->updatePanel()->clicked();
        prompts().setObserver({});

        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_TRUE(pilot.pages().contains(UpdateDialog::RestartPage));
        EXPECT_EQ(helpWhenAsked, QByteArray("old help"));
        EXPECT_FALSE(m_dialog->isVisible());
        if (c.ended) {
            EXPECT_FALSE(m_form->isVisible());
            EXPECT_EQ(started, QStringList{program});
            EXPECT_FALSE(windowOpenAtStart);
            EXPECT_EQ(helpAtStart, QByteArray("help"));
        } else {
            // One program: this one, still open, its files as they were; none started.
            EXPECT_TRUE(m_form->isVisible());
            EXPECT_TRUE(started.isEmpty());
            QFile help(programDir.filePath(QStringLiteral("kln2.htm")));
            ASSERT_TRUE(help.open(QIODevice::ReadOnly));
            EXPECT_EQ(help.readAll(), QByteArray("old help"));
            EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("kln2.htm")});
        }
        m_form.reset();
        m_dialog.reset();
        prompts().clear();
    }
}

}  // namespace
}  // namespace kln2::test
