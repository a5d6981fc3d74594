#include "mainformfixture.h"

#include "widgets/programinfo.h"
#include "app/programpropertiesdialog.h"
#include "app/updatedialog.h"
#include "support/updateserver.h"
#include "update/updateinstaller.h"
#include "updatepagepilot.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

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
        createWindows();
        m_form->setLoadingWindow(std::move(loading));
        m_dialog = std::make_unique<UpdateDialog>();
        m_form->setUpdateDialog(m_dialog.get());
        if (m_checkTimeout > 0)
            m_dialog->updateClient().checkTimeout = m_checkTimeout;
        m_startupResults = QList<bool>();
        QObject::connect(m_dialog.get(), &UpdateDialog::startupCheckDone,
                         [this](bool available) { m_startupResults << available; });
        QElapsedTimer clock;
        clock.start();
        m_form->show();
        return clock.elapsed();
    }

    // Lets the start-up check finish behind the window.
    void finishStartupCheck() {
        QDeadlineTimer deadline(60000);
        while (m_dialog->updateClient().backgroundCheckRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(m_dialog->updateClient().backgroundCheckRunning());
    }

    // The program started against `server` with the start-up check on; the check found the
    // update and the status panel offers it.
    void startWithUpdateOffered(UpdateServer &server) {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        pointAt(server);
        setSwitch(true);
        startProgram();
        finishStartupCheck();
        ASSERT_FALSE(m_form->updatePanel()->isHidden());
    }

    bool checkingLineShown() const {
        return m_form && m_form->loadingWindow() && !m_form->loadingWindow()->updateCheckLabel()->isHidden();
    }
    int m_checkTimeout = 0;
    QList<bool> m_startupResults;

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
        // The window is up before the server has answered; the answer comes behind it.
        EXPECT_TRUE(m_form->isVisible());
        EXPECT_TRUE(m_form->updatePanel()->isHidden());
        EXPECT_EQ(m_dialog->updateClient().backgroundCheckRunning(), c.switchOn);
        finishStartupCheck();
        if (c.switchOn)
            EXPECT_EQ(m_startupResults, QList<bool>{c.panel});
        else
            EXPECT_TRUE(m_startupResults.isEmpty());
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

// A server that takes the connection and never answers (a firewall that swallows the request)
// holds nothing back: the main window is up while the check still waits, the user can work and
// open the update window meanwhile, and the check ends behind it without a word.
TEST_F(UpdateStartup, ASilentServerHoldsTheStartBackNotAtAllAndShowsNothing) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    pointAt(stalling);
    setSwitch(true);
    m_checkTimeout = 1500;
    startProgram();
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_TRUE(m_dialog->updateClient().backgroundCheckRunning());
    EXPECT_TRUE(m_startupResults.isEmpty());

    // The user opens the update window while the check runs, and closes it again: the check goes
    // on behind.
    m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &d) {
        auto &w = static_cast<UpdateDialog &>(d);
        EXPECT_EQ(w.currentPage(), int(UpdateDialog::CheckPage));
        w.button(UpdateDialog::CheckPage, QStringLiteral("&Cancel"))->click();
    });
    m_form->command(QStringLiteral("CheckforUpdates"))->trigger();
    EXPECT_TRUE(m_windows.scriptDone());
    EXPECT_TRUE(m_dialog->updateClient().backgroundCheckRunning());

    finishStartupCheck();
    EXPECT_EQ(m_startupResults, QList<bool>{false});
    EXPECT_TRUE(m_form->updatePanel()->isHidden());
    EXPECT_EQ(stalling.connections(), 1);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The program may end while the check still waits: nothing is said, and the connection goes with
// the program.
TEST_F(UpdateStartup, TheProgramCanEndWhileTheCheckWaits) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    pointAt(stalling);
    setSwitch(true);
    startProgram();
    QDeadlineTimer deadline(30000);
    while (stalling.connections() < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(m_dialog->updateClient().backgroundCheckRunning());
    prompts().then(pbOk, QStringLiteral("End Software?"));
    EXPECT_TRUE(m_form->close());
    m_form.reset();
    m_dialog.reset();
    deadline.setRemainingTime(30000);
    while (stalling.closedConnections() < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(stalling.closedConnections(), 1);
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(m_startupResults.isEmpty());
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
    finishStartupCheck();
    EXPECT_EQ(connectionsDuringNotice, 0);
    EXPECT_FALSE(m_form->updatePanel()->isHidden());
    EXPECT_EQ(reg.readString(kNotification, QStringLiteral("FirstTimeStartID"), QString()), kUpdateStartKey);
}

TEST_F(UpdateStartup, TheCommandAndTheStatusPanelOpenTheDialog) {
    UpdateServer server(m_certs);
    publish(server, QStringLiteral("1.3.0.0"));
    ASSERT_NO_FATAL_FAILURE(startWithUpdateOffered(server));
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
        ASSERT_NO_FATAL_FAILURE(startWithUpdateOffered(server));

        QTemporaryDir programDir;
        const QString program = programDir.filePath(QStringLiteral("kln2dalto"));
        {
            QFile old(programDir.filePath(QStringLiteral("kln2.htm")));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old help");
        }
        m_dialog->updateClient().programFolder = programDir.path();
        m_dialog->updateClient().programFile = program;
        m_dialog->updateClient().runningProgram = program;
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

// After "End Software?" -> OK the user always sees how the update went, with the program's event
// loop still running: the new program started, or the error of the update, the old program's
// files back and the old program started again. Then this program ends, and one program runs.
TEST_F(UpdateStartup, AfterEndSoftwareTheUserSeesTheOutcomeAndOneProgramRuns) {
    const QString aborted = QStringLiteral("Update aborted : ");
    const QString retry = QStringLiteral("\r\rPlease check your connection or retry at a later time.");
    // Both programs keep running a while, as a program does; their output goes nowhere, so that
    // no pipe of the tests stays open. The new one first takes over the backup list the install
    // left, as the program does when it starts.
    const QByteArray newProgram =
        "#!/bin/sh\necho new >> \"$1\"\nrm -f \"$2\"\nexec sleep 20 >/dev/null 2>&1 </dev/null\n";
    const QByteArray oldProgram = "#!/bin/sh\necho old >> \"$1\"\nexec sleep 20 >/dev/null 2>&1 </dev/null\n";
    struct Case {
        const char *what;
        QByteArray servedProgram;
        bool folderAppears;  // a folder takes the help file's place while "End Software?" is asked
        QString error;       // empty: none
        QByteArray started;  // what the program running in the end wrote
    };
    const Case cases[] = {
        {"the update works", newProgram, false, QString(), "new\n"},
        {"a folder in the way", newProgram, true, aborted + QStringLiteral("File Replace Error #19") + retry, "old\n"},
        {"a program that cannot start", "not a program", false, aborted + QStringLiteral("Spawning Error #9") + retry,
         "old\n"},
        {"a program that ends at once", "#!/bin/sh\nexit 1\n", false,
         aborted + QStringLiteral("Spawning Error #9") + retry, "old\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateServer server(m_certs);
        server.requireLogin(kUpdateUserName, kUpdatePassword);
        const QList<ServedFile> files = {{QStringLiteral("kln2dalto"), c.servedProgram, {}, -1},
                                         {QStringLiteral("kln2.htm"), "help", {}, -1}};
        server.addFile(kControlPath, updateControlText(QStringLiteral("1.3.0.0"), QStringLiteral("New."), files));
        for (const ServedFile &f : files)
            server.addFile(QStringLiteral("update/QS/KLN2NDALTO/") + f.name, f.content);
        ASSERT_NO_FATAL_FAILURE(startWithUpdateOffered(server));

        QTemporaryDir programDir;
        QTemporaryDir markers;
        const QString program = programDir.filePath(QStringLiteral("kln2dalto"));
        const QString marker = markers.filePath(QStringLiteral("started"));
        {
            QFile old(program);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(oldProgram);
        }
        ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        UpdateClient &web = m_dialog->updateClient();
        web.programFolder = programDir.path();
        web.programFile = program;
        web.runningProgram = program;
        web.programArguments = {marker, UpdateInstaller::backupListFile(web.tempDirectory)};
        // Programs really started; what each was when it started.
        QList<QByteArray> running;
        // Long enough for a program that ends at once to have ended on a busy machine.
        web.startSettleMs = 5000;
        web.restarter = [&running, &web](const QString &p, const QStringList &arguments) {
            QFile f(p);
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            if (!web.startProgram(p, arguments))
                return false;
            running << bytes;
            return true;
        };
        prompts().then(pbOk, QStringLiteral("End Software?"));
        if (!c.error.isEmpty())
            prompts().then(pbOk, c.error);
        prompts().setObserver([&](const Prompt &p, PromptButton) {
            if (c.folderAppears && p.text == QStringLiteral("End Software?"))
                QDir().mkpath(programDir.filePath(QStringLiteral("kln2.htm")));
        });
        PagePilot pilot(*m_dialog);
        pilot.on(UpdateDialog::WhatsNewPage, [](UpdateDialog &w) { click(w, UpdateDialog::WhatsNewPage, "&Next"); });
        pilot.on(UpdateDialog::FilesPage, [](UpdateDialog &w) { click(w, UpdateDialog::FilesPage, "&Next"); });
        pilot.on(UpdateDialog::RestartPage, [](UpdateDialog &w) { click(w, UpdateDialog::RestartPage, "&Restart Now"); });
        m_windows.then(QStringLiteral("Check for Update"),
                       [&](QDialog &) { click(*m_dialog, UpdateDialog::AvailablePage, "&Update Now"); });

        // The program's own event loop, which the end of the program ends.
        QTimer::singleShot(0, m_form.get(), [this] { emit m_form->updatePanel()->clicked(); });
        bool hung = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            hung = true;
            QCoreApplication::quit();
        });
        watchdog.start(120000);
        QApplication::exec();
        watchdog.stop();
        prompts().setObserver({});
        ASSERT_FALSE(hung) << "the program did not end";

        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_EQ(prompts().shownTexts().size(), c.error.isEmpty() ? 1 : 2);
        EXPECT_FALSE(m_form->isVisible());
        EXPECT_FALSE(m_dialog->isVisible());
        QFile installed(program);
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        EXPECT_EQ(installed.readAll(), c.error.isEmpty() ? newProgram : oldProgram);
        // One program runs: the one that was started last, and only it.
        EXPECT_EQ(running, QList<QByteArray>{c.error.isEmpty() ? newProgram : oldProgram});
        QDeadlineTimer deadline(30000);
        while (!QFileInfo::exists(marker) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile started(marker);
        ASSERT_TRUE(started.open(QIODevice::ReadOnly));
        EXPECT_EQ(started.readAll(), c.started);
        m_form.reset();
        m_dialog.reset();
        prompts().clear();
        EXPECT_TRUE(m_windows.scriptDone());
    }
}

}  // namespace
}  // namespace kln2::test
