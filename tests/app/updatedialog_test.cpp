#include "app/programinfo.h"
#include "app/tupdateavailabledialog.h"
#include "foundation/ureg.h"
#include "widgets/modalrunner.h"
#include "platform/paths.h"
#include "support/testsupport.h"
#include "support/updateserver.h"
#include "updatepagepilot.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

#include <gtest/gtest.h>

using namespace kln2;
using namespace kln2::test;

namespace {

using Dialog = TUpdateAvailableDialog;
const QString kNotification = QStringLiteral("AutomaticUpdate\\UpdateNotification");
const QString kProxy = QStringLiteral("AutomaticUpdate\\ProxySettings");
const QString kAborted = QStringLiteral("Update aborted : ");
const QString kRetry = QStringLiteral("\r\rPlease check your connection or retry at a later time.");

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class UpdateDialogTest : public IsolatedTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(certs.ok()) << certs.errorText().toStdString();
        server.requireLogin(kUpdateUserName, kUpdatePassword);
        TReg reg;
        reg.setPath(kRegSetupPath);
        reg.WriteString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("CAFILE"), certs.caFile());
    }

    // A later start: the first-start notice was closed before.
    static void notFirstStart() {
        TReg reg;
        reg.setPath(kRegSetupPath);
        reg.WriteString(kNotification, QStringLiteral("FirstTimeStartID"), kUpdateStartKey);
    }
    static void setSwitch(bool on) {
        TReg reg;
        reg.setPath(kRegSetupPath);
        reg.WriteBoolean(kNotification, QStringLiteral("UpdateNotification"), on);
    }

    void initialize(Dialog &d) {
        d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       server.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
        d.WebUpdate1().ProgramFolder = programDir.path();
        d.WebUpdate1().ProgramFile = programDir.filePath(QStringLiteral("kln2dalto"));
        d.WebUpdate1().Restarter = [this](const QString &program, const QStringList &) {
            restarted << program;
            return true;
        };
    }

    void publish(const QList<ServedFile> &files) {
        server.addFile(QStringLiteral("update/KLN2NDALTO.INF"),
                       updateControlText(QStringLiteral("1.3.0.0"), QStringLiteral("Trend recorder twice as fast.\nNew gauges."), files));
        for (const ServedFile &f : files)
            server.addFile(QStringLiteral("update/") + f.name, f.content);
    }

    QString installed(const QString &name) const { return programDir.filePath(name); }

    TestCertificates certs;
    UpdateServer server{certs};
    QTemporaryDir programDir;
    QStringList restarted;
    ModalScript windows;
};

const QList<ServedFile> kFiles = {
    {QStringLiteral("kln2dalto"), QByteArray(300000, 'p'), {}, -1},
    {QStringLiteral("kln2.htm"), QByteArray("<html>help</html>"), {}, -1},
};

TEST_F(UpdateDialogTest, AnAvailableUpdateWalksThroughItsPagesAndRestarts) {
    publish(kFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    notFirstStart();
    Dialog d;
    initialize(d);
    PagePilot pilot(d);
    pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
    pilot.on(Dialog::FilesPage, [](Dialog &w) { click(w, Dialog::FilesPage, "&Next"); });
    pilot.on(Dialog::RestartPage, [](Dialog &w) { click(w, Dialog::RestartPage, "&Restart Now"); });
    // The program is asked to end before a single file is put in place.
    prompts().then(pbOk, QStringLiteral("End Software?"));
    QStringList filesWhenAsked;
    prompts().setObserver([&](const Prompt &, PromptButton) {
        filesWhenAsked = QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden);
    });
    QString statusAfterCheck;
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        EXPECT_EQ(d.CurrentPage(), int(Dialog::CheckPage));
        click(d, Dialog::CheckPage, "&Check Now");
        statusAfterCheck = d.StatusLine()->text();
        EXPECT_EQ(d.CurrentPage(), int(Dialog::AvailablePage));
        click(d, Dialog::AvailablePage, "&Update Now");
    });
    d.ShowUpdateDialog(QString());

    EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statusAfterCheck, QStringLiteral("Update Available"));
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(filesWhenAsked.isEmpty());
    EXPECT_EQ(pilot.pages(), (QList<int>{Dialog::CheckPage, Dialog::AvailablePage, Dialog::WhatsNewPage, Dialog::FilesPage,
                                         Dialog::DownloadPage, Dialog::RestartPage}));
    EXPECT_EQ(pilot.seen(Dialog::WhatsNewPage), QStringLiteral("Trend recorder twice as fast.\nNew gauges."));
    EXPECT_EQ(pilot.seen(Dialog::FilesPage), QStringLiteral("kln2dalto,kln2.htm|Number of files: 2"));
    EXPECT_TRUE(pilot.progress.contains(QStringLiteral("Downloading kln2dalto 300000/300000")))
        << pilot.progress.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(pilot.progress.contains(QStringLiteral("Downloading kln2.htm 17/17")))
        << pilot.progress.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), kFiles[0].content);
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2.htm"))), kFiles[1].content);
    EXPECT_EQ(restarted, QStringList{installed(QStringLiteral("kln2dalto"))});
    EXPECT_FALSE(d.isVisible());
}

TEST_F(UpdateDialogTest, UntickingEveryFileDisablesNextAndCountsNone) {
    publish(kFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    notFirstStart();
    Dialog d;
    initialize(d);
    QStringList states;
    auto state = [&d] {
        return d.FileCount()->text() + (d.Button(Dialog::FilesPage, QStringLiteral("&Next"))->isEnabled()
                                            ? QStringLiteral(" next on")
                                            : QStringLiteral(" next off"));
    };
    PagePilot pilot(d);
    pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
    pilot.on(Dialog::FilesPage, [&](Dialog &w) {
        states << state();
        w.FileList()->item(0)->setCheckState(Qt::Unchecked);
        states << state();
        w.FileList()->item(1)->setCheckState(Qt::Unchecked);
        states << state();
        w.FileList()->item(1)->setCheckState(Qt::Checked);
        states << state();
        click(w, Dialog::FilesPage, "&Cancel");
    });
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        click(d, Dialog::CheckPage, "&Check Now");
        click(d, Dialog::AvailablePage, "&Update Now");
    });
    d.ShowUpdateDialog(QString());
    EXPECT_EQ(states, (QStringList{QStringLiteral("Number of files: 2 next on"), QStringLiteral("Number of files: 1 next on"),
                                   QStringLiteral("Number of files: 0 next off"),
                                   QStringLiteral("Number of files: 1 next on")}));
    EXPECT_FALSE(pilot.pages().contains(Dialog::DownloadPage));
    EXPECT_TRUE(QDir(programDir.path()).isEmpty());
    EXPECT_FALSE(d.isVisible());
    for (const QString &request : server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /update/KLN2NDALTO.INF"))) << request.toStdString();
}

// Every way a run goes wrong ends in one message with its status text, and nothing installed.
TEST_F(UpdateDialogTest, AFailedRunReportsItsStatusAndInstallsNothing) {
    struct Case {
        const char *what;
        QList<ServedFile> files;
        QString text;
    };
    const Case cases[] = {
        {"wrong hash", {{QStringLiteral("kln2dalto"), "new", QByteArray(64, '0'), -1}},
         QStringLiteral("Signature Error #11")},
        {"file missing on the server", {{QStringLiteral("gone.htm"), "x", {}, -1}},
         QStringLiteral("Update Not Found Error #2")},
    };
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    notFirstStart();
    for (const Case &c : cases) {
        prompts().clear();
        publish(c.files);
        QFile::remove(server.root() + QStringLiteral("/update/gone.htm"));
        prompts().then(pbOk, kAborted + c.text + kRetry);
        Dialog d;
        initialize(d);
        PagePilot pilot(d);
        pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
        pilot.on(Dialog::FilesPage, [](Dialog &w) { click(w, Dialog::FilesPage, "&Next"); });
        windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            click(d, Dialog::CheckPage, "&Check Now");
            click(d, Dialog::AvailablePage, "&Update Now");
        });
        d.ShowUpdateDialog(QString());
        EXPECT_TRUE(prompts().scriptDone()) << c.what;
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << c.what << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(prompts().shownTexts().size(), 1) << c.what;
        EXPECT_FALSE(pilot.pages().contains(Dialog::RestartPage)) << c.what;
        EXPECT_TRUE(QDir(programDir.path()).isEmpty()) << c.what;
        EXPECT_TRUE(restarted.isEmpty()) << c.what;
        EXPECT_FALSE(d.isVisible()) << c.what;
    }
}

// Runs the install as an ordinary user when the tests run as the superuser, whom no permission
// bit stops.
class OrdinaryUser {
public:
    void become() {
        if (geteuid() == 0 && seteuid(65534) == 0)
            m_switched = true;
    }
    ~OrdinaryUser() {
        if (m_switched) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }

private:
    bool m_switched = false;
};

TEST_F(UpdateDialogTest, RestartNowInAFolderThatIsNotWritableReplacesNothing) {
    publish(kFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    notFirstStart();
    {
        QFile old(installed(QStringLiteral("kln2dalto")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old program");
    }
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(programDir.path(), readOnly));
    prompts().then(pbOk, kAborted + QStringLiteral("File Replace Error #19") + kRetry);
    Dialog d;
    initialize(d);
    {
        OrdinaryUser user;
        PagePilot pilot(d);
        pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
        pilot.on(Dialog::FilesPage, [](Dialog &w) { click(w, Dialog::FilesPage, "&Next"); });
        pilot.on(Dialog::RestartPage, [&](Dialog &w) {
            user.become();
            click(w, Dialog::RestartPage, "&Restart Now");
        });
        windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            click(d, Dialog::CheckPage, "&Check Now");
            click(d, Dialog::AvailablePage, "&Update Now");
        });
        d.ShowUpdateDialog(QString());
        EXPECT_TRUE(pilot.pages().contains(Dialog::RestartPage));
    }
    QFile::setPermissions(programDir.path(), readOnly | QFileDevice::WriteOwner);
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(restarted.isEmpty());
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kln2dalto")});
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), QByteArray("old program"));
    // Not asked to end for an install that cannot happen; the files wait while the program runs.
    EXPECT_EQ(prompts().shownTexts().size(), 1);
    EXPECT_EQ(readFile(QDir(d.WebUpdate1().DownloadDirectory()).filePath(QStringLiteral("kln2dalto"))), kFiles[0].content);
}

TEST_F(UpdateDialogTest, CheckNowWithoutANewerVersionSaysSo) {
    server.addFile(QStringLiteral("update/KLN2NDALTO.INF"), updateControlText(kProgramVersion, QStringLiteral("same"), kFiles));
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    notFirstStart();
    prompts().then(pbOk, QStringLiteral("No update available, you are currently using the most recent version of this software."));
    Dialog d;
    initialize(d);
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        click(d, Dialog::CheckPage, "&Check Now");
        EXPECT_EQ(d.CurrentPage(), int(Dialog::CheckPage));
        EXPECT_EQ(d.StatusLine()->text(), QStringLiteral("Updates might be available for this software."));
        click(d, Dialog::CheckPage, "&Cancel");
    });
    d.ShowUpdateDialog(QStringLiteral("KLN2"));
    EXPECT_EQ(windows.shown(), QStringList{QStringLiteral("KLN2 - Check for Update")});
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_FALSE(d.UpdateAvailable());
}

TEST_F(UpdateDialogTest, AbortUpdateAsksFirstAndStopsTheDownload) {
    publish({{QStringLiteral("big.bin"), QByteArray(64 * 1024 * 1024, 'b'), {}, -1}});
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    notFirstStart();
    prompts().then(pbCancel, QStringLiteral("Abort update process?")).then(pbYes, QStringLiteral("Abort update process?"));
    Dialog d;
    initialize(d);
    bool stillRunningAfterCancel = false;
    PagePilot pilot(d);
    pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
    pilot.on(Dialog::FilesPage, [](Dialog &w) { click(w, Dialog::FilesPage, "&Next"); });
    pilot.on(Dialog::DownloadPage, [&](Dialog &w) {
        click(w, Dialog::DownloadPage, "&Abort Update");  // answered Cancel: goes on
        stillRunningAfterCancel = w.isVisible() && !w.WebUpdate1().Cancelled();
        click(w, Dialog::DownloadPage, "&Abort Update");  // answered Yes
    });
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        click(d, Dialog::CheckPage, "&Check Now");
        click(d, Dialog::AvailablePage, "&Update Now");
    });
    d.ShowUpdateDialog(QString());
    EXPECT_TRUE(stillRunningAfterCancel);
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_EQ(prompts().shownTexts().size(), 2);  // no error after the abort
    EXPECT_FALSE(QFileInfo::exists(QDir(paths::privateTempFolder()).filePath(QStringLiteral("big.bin"))));
    EXPECT_FALSE(pilot.pages().contains(Dialog::RestartPage));
}

TEST_F(UpdateDialogTest, CheckNowCannotBeStartedTwice) {
    UpdateServer stalling(certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    notFirstStart();
    prompts().then(pbOk, kAborted + QStringLiteral("Access Error #1") + kRetry);
    Dialog d;
    d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                   stalling.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
    d.WebUpdate1().CheckTimeout = 1500;
    QStringList duringCheck;
    QTimer secondClick;
    secondClick.setSingleShot(true);
    QObject::connect(&secondClick, &QTimer::timeout, [&] {
        duringCheck << d.StatusLine()->text();
        duringCheck << (d.Button(Dialog::CheckPage, QStringLiteral("&Check Now"))->isEnabled() ? QStringLiteral("enabled")
                                                                                                 : QStringLiteral("disabled"));
        d.btnCheckNowClick();
    });
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        secondClick.start(300);
        click(d, Dialog::CheckPage, "&Check Now");
    });
    d.ShowUpdateDialog(QString());
    EXPECT_EQ(duringCheck, (QStringList{QStringLiteral("Checking for updates..."), QStringLiteral("disabled")}));
    EXPECT_EQ(stalling.connections(), 1);
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_EQ(prompts().shownTexts().size(), 1);
}

TEST_F(UpdateDialogTest, StatusCodesOutsideTheListNeitherAbortNorReport) {
    const struct {
        int code;
        const char *text;
    } cases[] = {{3, nullptr}, {0, nullptr}, {254, nullptr}, {8, "CAB Error #8"}, {255, "Automatic Update Error Code: #255"}};
    notFirstStart();
    for (const auto &c : cases) {
        prompts().clear();
        if (c.text)
            prompts().then(pbOk, kAborted + QString::fromLatin1(c.text) + kRetry);
        Dialog d;
        initialize(d);
        d.WebUpdate1().OnStatus(c.code);
        EXPECT_TRUE(prompts().scriptDone()) << c.code;
        EXPECT_EQ(prompts().shownTexts().size(), c.text ? 1 : 0) << c.code;
        EXPECT_EQ(d.WebUpdate1().Cancelled(), c.text != nullptr) << c.code;
    }
}

TEST_F(UpdateDialogTest, FirstStartShowsTheNoticeOnceAndStoresTheChoice) {
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    {
        Dialog d;
        initialize(d);
        EXPECT_TRUE(d.AuFirstTimeStart());
        windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            EXPECT_EQ(d.CurrentPage(), int(Dialog::FirstStartPage));
            EXPECT_TRUE(d.YesRadio()->isChecked());
            d.NoRadio()->click();
            EXPECT_FALSE(d.CheckOnStartup1()->isChecked());
            EXPECT_FALSE(d.CheckOnStartup8()->isChecked());
            click(d, Dialog::FirstStartPage, "&Close");
        });
        EXPECT_FALSE(d.CheckForUpdateAuto(true));
        EXPECT_FALSE(d.AUU_CheckForUpdateFlag());
    }
    TReg reg;
    reg.setPath(kRegSetupPath);
    EXPECT_FALSE(reg.ReadBoolean(kNotification, QStringLiteral("UpdateNotification"), true));
    EXPECT_EQ(reg.ReadString(kNotification, QStringLiteral("FirstTimeStartID"), QString()), kUpdateStartKey);
    // The switch went off on the notice: the server never heard of us.
    EXPECT_EQ(server.connections(), 0);

    Dialog again;
    initialize(again);
    EXPECT_FALSE(again.AuFirstTimeStart());
    EXPECT_FALSE(again.CheckForUpdateAuto(true));
    EXPECT_EQ(windows.shown().size(), 1);
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(UpdateDialogTest, StartUpCheckFollowsTheSwitch) {
    struct Case {
        bool switchOn;
        bool newer;
        bool result;
        int connections;
    };
    const Case cases[] = {{true, true, true, 1}, {true, false, false, 1}, {false, true, false, 0}};
    notFirstStart();
    for (const Case &c : cases) {
        UpdateServer s(certs);
        s.requireLogin(kUpdateUserName, kUpdatePassword);
        s.addFile(QStringLiteral("update/KLN2NDALTO.INF"),
                  updateControlText(c.newer ? QStringLiteral("9.0") : kProgramVersion, QStringLiteral("x"), kFiles));
        ASSERT_TRUE(s.start()) << s.errorText().toStdString();
        setSwitch(c.switchOn);
        Dialog d;
        d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       s.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
        EXPECT_EQ(d.CheckForUpdateAuto(true), c.result) << c.switchOn << c.newer;
        EXPECT_EQ(s.connections(), c.connections) << c.switchOn << c.newer;
    }
    EXPECT_TRUE(windows.shown().isEmpty());
}

TEST_F(UpdateDialogTest, EveryEntryPointNeedsTheSixValues) {
    Dialog d;
    d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, QString(), QStringLiteral("https://x/y.INF"),
                   kUpdateStartKey);
    EXPECT_FALSE(d.AuInitialized());
    for (int i = 0; i < 4; ++i)
        prompts().then(pbOk, QStringLiteral("Automatic Update Not Initialized!"));
    EXPECT_FALSE(d.CheckForUpdateAuto(true));
    d.ShowUpdateDialog(QString());
    d.ShowProxySettingDialog();
    d.btnCheckNowClick();
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(windows.shown().isEmpty());
}

TEST_F(UpdateDialogTest, ProxyValuesAreStoredAndReloaded) {
    notFirstStart();
    {
        Dialog d;
        initialize(d);
        EXPECT_EQ(d.ProxyPort()->text(), QStringLiteral("8080"));
        windows.then(QStringLiteral("Proxy Settings - Check for Update"), [&](QDialog &) {
            EXPECT_EQ(d.CurrentPage(), int(Dialog::ProxyPage));
            d.UseProxy()->setChecked(true);
            d.ProxyAddress()->setText(QStringLiteral("proxy.plant.example"));
            d.ProxyPort()->setText(QStringLiteral("3128"));
            d.ProxyUserName()->setText(QStringLiteral("tech"));
            d.ProxyPassword()->setText(QStringLiteral("s3cret"));
            click(d, Dialog::ProxyPage, "&Accept");
        });
        d.ShowProxySettingDialog();
        EXPECT_EQ(d.WebUpdate1().ProxyAddress, QStringLiteral("proxy.plant.example"));
        EXPECT_EQ(d.WebUpdate1().ProxyPort, 3128);
    }
    Dialog again;
    initialize(again);
    EXPECT_TRUE(again.UseProxy()->isChecked());
    EXPECT_EQ(again.ProxyAddress()->text(), QStringLiteral("proxy.plant.example"));
    EXPECT_EQ(again.ProxyPort()->text(), QStringLiteral("3128"));
    EXPECT_EQ(again.ProxyUserName()->text(), QStringLiteral("tech"));
    EXPECT_EQ(again.ProxyPassword()->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(again.WebUpdate1().ProxyUserName, QStringLiteral("tech"));
    EXPECT_EQ(again.WebUpdate1().ProxyPassword, QStringLiteral("s3cret"));

    // A port that is no number keeps the stored one; unticking the box drops the proxy.
    windows.then(QString(), [&](QDialog &) {
        again.ProxyPort()->setText(QStringLiteral("31x8"));
        again.UseProxy()->setChecked(false);
        click(again, Dialog::ProxyPage, "&Accept");
    });
    again.ShowProxySettingDialog();
    EXPECT_TRUE(again.WebUpdate1().ProxyAddress.isEmpty());
    TReg reg;
    reg.setPath(kRegSetupPath);
    EXPECT_EQ(reg.ReadInteger(kProxy, QStringLiteral("PORT"), 0), 3128);
    EXPECT_FALSE(reg.ReadBoolean(kProxy, QStringLiteral("USE"), true));
    EXPECT_EQ(again.ProxyPort()->text(), QStringLiteral("3128"));
}

TEST_F(UpdateDialogTest, ProxyPageReturnsToThePageItWasOpenedFrom) {
    notFirstStart();
    Dialog d;
    initialize(d);
    QList<int> pages;
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        click(d, Dialog::CheckPage, "&Proxy Settings");
        pages << d.CurrentPage();
        click(d, Dialog::ProxyPage, "&Cancel");
        pages << d.CurrentPage();
        // The two start-up boxes are one switch.
        d.CheckOnStartup1()->click();
        pages << int(d.CheckOnStartup8()->isChecked()) << int(d.AUU_CheckForUpdateFlag());
        click(d, Dialog::CheckPage, "&Cancel");
    });
    d.ShowUpdateDialog(QString());
    EXPECT_EQ(pages, (QList<int>{Dialog::ProxyPage, Dialog::CheckPage, 0, 0}));
    TReg reg;
    reg.setPath(kRegSetupPath);
    EXPECT_FALSE(reg.ReadBoolean(kNotification, QStringLiteral("UpdateNotification"), true));
}

// Cancel, Esc and the close box are one action during a check: the request is aborted at once
// (the server sees the connection closed), the window closes, and nothing is said, then or later.
TEST_F(UpdateDialogTest, CancelEscAndTheCloseBoxDuringACheckAbortItQuietly) {
    struct Case {
        const char *what;
        std::function<void(Dialog &)> act;
    };
    const Case cases[] = {
        {"Esc",
         [](Dialog &w) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&w, &esc);
         }},
        {"Cancel", [](Dialog &w) { w.Button(Dialog::CheckPage, QStringLiteral("&Cancel"))->click(); }},
        {"the close box", [](Dialog &w) { w.close(); }},
    };
    notFirstStart();
    for (const Case &c : cases) {
        UpdateServer stalling(certs, UpdateServer::Mode::Stall);
        ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
        Dialog d;
        d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       stalling.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
        // The program's own time-out: should the user's action not end the check, the time-out
        // would, and would be reported.
        d.WebUpdate1().CheckTimeout = 20000;
        QString statusWhenActing;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (stalling.connections() == 0 || !d.isVisible())
                return;
            user.stop();
            statusWhenActing = d.StatusLine()->text();
            c.act(d);
        });
        windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            user.start(20);
            click(d, Dialog::CheckPage, "&Check Now");
        });
        d.ShowUpdateDialog(QString());
        EXPECT_EQ(statusWhenActing, QStringLiteral("Checking for updates...")) << c.what;
        EXPECT_FALSE(d.isVisible()) << c.what;
        EXPECT_TRUE(d.WebUpdate1().Cancelled()) << c.what;
        QDeadlineTimer deadline(30000);
        while (stalling.closedConnections() < 1 && !deadline.hasExpired())
            QCoreApplication::processEvents();
        EXPECT_EQ(stalling.closedConnections(), 1) << c.what;
        EXPECT_TRUE(prompts().shown().isEmpty()) << c.what << prompts().shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(d.UpdateAvailable()) << c.what;
        // Opened again, the window can check again.
        EXPECT_TRUE(d.Button(Dialog::CheckPage, QStringLiteral("&Check Now"))->isEnabled()) << c.what;
    }
    EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join(QLatin1Char('\n')).toStdString();
}

// A check that fails is reported once as aborted, never as "no update".
TEST_F(UpdateDialogTest, AFailedCheckIsNeverReportedAsNoUpdate) {
    UpdateServer stalling(certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    notFirstStart();
    Dialog d;
    d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                   stalling.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
    d.WebUpdate1().CheckTimeout = 300;
    prompts().then(pbOk, kAborted + QStringLiteral("Access Error #1") + kRetry);
    windows.then(QStringLiteral("Check for Update"), [&](QDialog &) { click(d, Dialog::CheckPage, "&Check Now"); });
    d.ShowUpdateDialog(QString());
    EXPECT_EQ(prompts().shownTexts(), QStringList{kAborted + QStringLiteral("Access Error #1") + kRetry});
    EXPECT_FALSE(d.isVisible());
}

// "Restart Now" asks "End Software?" first. Cancel there: the old files stay, no second program
// is started, the window closes and nothing more is said.
TEST_F(UpdateDialogTest, RestartNowAsksToEndFirstAndCancelThereLeavesTheOldProgram) {
    struct Case {
        PromptButton answer;
        bool installed;
    };
    const Case cases[] = {{pbCancel, false}, {pbOk, true}};
    publish(kFiles);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    notFirstStart();
    for (const Case &c : cases) {
        prompts().clear();
        restarted.clear();
        QDir(programDir.path()).removeRecursively();
        QDir().mkpath(programDir.path());
        {
            QFile old(installed(QStringLiteral("kln2dalto")));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old program");
        }
        prompts().then(c.answer, QStringLiteral("End Software?"));
        QByteArray programWhenAsked;
        prompts().setObserver([&](const Prompt &, PromptButton) { programWhenAsked = readFile(installed(QStringLiteral("kln2dalto"))); });
        Dialog d;
        initialize(d);
        PagePilot pilot(d);
        pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
        pilot.on(Dialog::FilesPage, [](Dialog &w) { click(w, Dialog::FilesPage, "&Next"); });
        pilot.on(Dialog::RestartPage, [](Dialog &w) { click(w, Dialog::RestartPage, "&Restart Now"); });
        windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            click(d, Dialog::CheckPage, "&Check Now");
            click(d, Dialog::AvailablePage, "&Update Now");
        });
        d.ShowUpdateDialog(QString());
        prompts().setObserver({});
        EXPECT_TRUE(prompts().scriptDone()) << c.answer;
        EXPECT_EQ(prompts().shown().size(), 1) << c.answer;
        EXPECT_EQ(programWhenAsked, QByteArray("old program")) << c.answer;
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), c.installed ? kFiles[0].content : QByteArray("old program"))
            << c.answer;
        EXPECT_EQ(QFileInfo::exists(installed(QStringLiteral("kln2.htm"))), c.installed) << c.answer;
        EXPECT_EQ(restarted, c.installed ? QStringList{installed(QStringLiteral("kln2dalto"))} : QStringList{}) << c.answer;
        EXPECT_FALSE(d.isVisible()) << c.answer;
    }
    EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
