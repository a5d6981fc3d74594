/*
 * Tests the update dialog against a local HTTPS update server that the fixture starts with test
 * certificates and a required login. Each test publishes a control file, which names a version, a
 * what's-new text and the files, and serves those files under the same "update/" folder.
 * `initialize` points the dialog's update client at a temporary program folder and swaps the
 * restarter for a lambda that only records the path, so nothing really starts. Modal windows are
 * driven by `m_windows`, whose scripts run once a window with a matching title opens. Prompts
 * answer from `prompts()` scripts, and `PagePilot` runs a handler whenever a page comes up. Most
 * checks compare the prompt texts, the pages visited, the program folder's contents and the
 * server's connection counts.
 */
#include "widgets/programinfo.h"
#include "app/updatedialog.h"
#include "foundation/settingsstore.h"
#include "widgets/modalrunner.h"
#include "platform/paths.h"
#include "support/testsupport.h"
#include "support/updateserver.h"
#include "support/treesnapshot.h"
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

#include <unistd.h>

#include <gtest/gtest.h>

using namespace kln2;
using namespace kln2::test;

namespace {

using Dialog = UpdateDialog;
// Settings section that holds both the start-up switch ("UpdateNotification") and
// "FirstTimeStartID", which decides whether the first-start notice appears.
const QString kNotification = QStringLiteral("AutomaticUpdate\\UpdateNotification");
// Settings section where the proxy page stores its values; the proxy test reads "PORT" and "USE"
// from it directly.
const QString kProxy = QStringLiteral("AutomaticUpdate\\ProxySettings");
// Every error prompt is this prefix, then the status text such as "Signature Error #11", then
// `kRetry`; the two carriage returns must match exactly.
const QString kAborted = QStringLiteral("Update aborted : ");
const QString kRetry = QStringLiteral("\r\rPlease check your connection or retry at a later time.");

// A file that cannot be opened yields "<missing>" instead of an empty array, so comparing it with
// real or empty content fails visibly.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// "Next" on the what's-new page and on the files page.
void nextThroughFiles(PagePilot &pilot) {
    // Only registers the handlers; they run later, each time the pilot sees that page come up.
    pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
    pilot.on(Dialog::FilesPage, [](Dialog &w) { click(w, Dialog::FilesPage, "&Next"); });
}

// The fixture owns the server, the certificates and the program folder, so each test starts with
// an empty folder and no restarts recorded.
class UpdateDialogTest : public IsolatedTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_certs.ok()) << m_certs.errorText().toStdString();
        // Same user name and password that `initialize` passes to `initializeAU`.
        m_server.requireLogin(kUpdateUserName, kUpdatePassword);
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        // Writes the path of the test CA file under the server section of `kRegSetupPath`, where
        // the dialog's settings live, so the client can check the test server's certificate.
        reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("CAFILE"), m_certs.caFile());
    }

    // A later start: the first-start notice was closed before.
    static void notFirstStart() {
        // Stores the same key that `initializeAU` receives last. The first-start test shows that
        // without it `auFirstTimeStart` is true and the dialog opens on the notice page instead of
        // the check page.
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        reg.writeString(kNotification, QStringLiteral("FirstTimeStartID"), kUpdateStartKey);
    }
    static void setSwitch(bool on) {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        // Writes the start-up switch. `StartUpCheckFollowsTheSwitch` shows that with it off,
        // `checkForUpdateAuto(true)` opens no connection.
        reg.writeBoolean(kNotification, QStringLiteral("UpdateNotification"), on);
    }

    void initialize(Dialog &d) {
        d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       m_server.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
        // Install target is the temporary folder. `programFile` and `runningProgram` start out
        // equal; the link test sets them apart.
        d.updateClient().programFolder = m_programDir.path();
        d.updateClient().programFile = m_programDir.filePath(QStringLiteral("kln2dalto"));
        d.updateClient().runningProgram = d.updateClient().programFile;
        // Returns true so the client takes the restart as done, while recording the path it was
        // asked to start for comparison later.
        d.updateClient().restarter = [this](const QString &program, const QStringList &) {
            m_restarted << program;
            return true;
        };
    }

    // The control file and every listed file share the "update/" folder; a test that needs a
    // listed file to be absent removes it after publishing.
    void publish(const QList<ServedFile> &files) {
        m_server.addFile(QStringLiteral("update/KLN2NDALTO.INF"),
                       updateControlText(QStringLiteral("1.3.0.0"), QStringLiteral("Trend recorder twice as fast.\nNew gauges."), files));
        for (const ServedFile &f : files)
            m_server.addFile(QStringLiteral("update/") + f.name, f.content);
    }

    // Builds the path only, whether or not the file exists.
    QString installed(const QString &name) const { return m_programDir.filePath(name); }

    // The program folder holds the running program's file under `name`.
    void putOldProgram(const QString &name) {
        // The ASSERT here ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        QFile old(installed(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old program");
    }

    // Opens the dialog, where "Check Now" finds the update and "Update Now" starts it; the pages
    // after that are the pilot's.
    void checkAndUpdateNow(Dialog &d) {
        // The second click needs "Check Now" to have moved the dialog to AvailablePage by the time
        // it returns, as the first test checks by hand.
        m_windows.then(QStringLiteral("Check for Update"), [&d](QDialog &) {
            click(d, Dialog::CheckPage, "&Check Now");
            click(d, Dialog::AvailablePage, "&Update Now");
        });
        // The window is modal, so this returns only after a script or a failure has closed it; the
        // tests then check `isVisible()` is false.
        d.showUpdateDialog(QString());
    }

    // Declared before `m_server`, which is built from it, so the certificates exist first.
    TestCertificates m_certs;
    UpdateServer m_server{m_certs};
    // Removed with its contents when the fixture is destroyed; the unwritable-folder test gives
    // the owner write back before that.
    QTemporaryDir m_programDir;
    QStringList m_restarted;
    // Scripts modal windows by title, in order; `mismatches()` lists any window that did not match
    // the next script entry.
    ModalScript m_windows;
};

// Sizes are checked in progress text: 300000 bytes for the program and 17 for "<html>help</html>",
// as in "Downloading kln2.htm 17/17".
const QList<ServedFile> kFiles = {
    {QStringLiteral("kln2dalto"), QByteArray(300000, 'p'), {}, -1},
    {QStringLiteral("kln2.htm"), QByteArray("<html>help</html>"), {}, -1},
};

TEST_F(UpdateDialogTest, AnAvailableUpdateWalksThroughItsPagesAndRestarts) {
    publish(kFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    Dialog d;
    initialize(d);
    PagePilot pilot(d);
    nextThroughFiles(pilot);
    pilot.on(Dialog::RestartPage, [](Dialog &w) { click(w, Dialog::RestartPage, "&Restart Now"); });
    // The program is asked to end before a single file is put in place.
    prompts().then(pbOk, QStringLiteral("End Software?"));
    // The observer runs when the prompt is answered, so this listing is the folder at the moment
    // "End Software?" is asked. The folder starts empty here, so any entry would be a file
    // installed too early.
    QStringList filesWhenAsked;
    prompts().setObserver([&](const Prompt &, PromptButton) {
        filesWhenAsked = QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden);
    });
    // Read inside the script because the status line changes once later pages take over.
    QString statusAfterCheck;
    m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        EXPECT_EQ(d.currentPage(), int(Dialog::CheckPage));
        click(d, Dialog::CheckPage, "&Check Now");
        statusAfterCheck = d.statusLine()->text();
        EXPECT_EQ(d.currentPage(), int(Dialog::AvailablePage));
        click(d, Dialog::AvailablePage, "&Update Now");
    });
    d.showUpdateDialog(QString());

    EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statusAfterCheck, QStringLiteral("Update Available"));
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(filesWhenAsked.isEmpty());
    // The pilot records every page that came up, including those without a handler such as
    // CheckPage, AvailablePage and DownloadPage.
    EXPECT_EQ(pilot.pages(), (QList<int>{Dialog::CheckPage, Dialog::AvailablePage, Dialog::WhatsNewPage, Dialog::FilesPage,
                                         Dialog::DownloadPage, Dialog::RestartPage}));
    EXPECT_EQ(pilot.seen(Dialog::WhatsNewPage), QStringLiteral("Trend recorder twice as fast.\nNew gauges."));
    // The pilot's summary of the files page: the names in the order served, then the count label.
    EXPECT_EQ(pilot.seen(Dialog::FilesPage), QStringLiteral("kln2dalto,kln2.htm|Number of files: 2"));
    EXPECT_TRUE(pilot.progress.contains(QStringLiteral("Downloading kln2dalto 300000/300000")))
        << pilot.progress.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(pilot.progress.contains(QStringLiteral("Downloading kln2.htm 17/17")))
        << pilot.progress.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), kFiles[0].content);
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2.htm"))), kFiles[1].content);
    // The restarter receives `programFile`, the program's path in the install folder.
    EXPECT_EQ(m_restarted, QStringList{installed(QStringLiteral("kln2dalto"))});
    EXPECT_FALSE(d.isVisible());
}

TEST_F(UpdateDialogTest, UntickingEveryFileDisablesNextAndCountsNone) {
    publish(kFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    Dialog d;
    initialize(d);
    QStringList states;
    // Joins the count label with the state of the files page's Next button, so one string captures
    // both after each tick change.
    auto state = [&d] {
        return d.fileCount()->text() + (d.button(Dialog::FilesPage, QStringLiteral("&Next"))->isEnabled()
                                            ? QStringLiteral(" next on")
                                            : QStringLiteral(" next off"));
    };
    PagePilot pilot(d);
    pilot.on(Dialog::WhatsNewPage, [](Dialog &w) { click(w, Dialog::WhatsNewPage, "&Next"); });
    pilot.on(Dialog::FilesPage, [&](Dialog &w) {
        states << state();
        // Unticking both files gives 0 files and disables Next; ticking one again brings back 1
        // and enables Next.
        w.fileList()->item(0)->setCheckState(Qt::Unchecked);
        states << state();
        w.fileList()->item(1)->setCheckState(Qt::Unchecked);
        states << state();
        w.fileList()->item(1)->setCheckState(Qt::Checked);
        states << state();
        // Cancel on the files page ends the run before any download, so no DownloadPage and an
        // empty folder follow.
        click(w, Dialog::FilesPage, "&Cancel");
    });
    checkAndUpdateNow(d);
    EXPECT_EQ(states, (QStringList{QStringLiteral("Number of files: 2 next on"), QStringLiteral("Number of files: 1 next on"),
                                   QStringLiteral("Number of files: 0 next off"),
                                   QStringLiteral("Number of files: 1 next on")}));
    EXPECT_FALSE(pilot.pages().contains(Dialog::DownloadPage));
    EXPECT_TRUE(QDir(m_programDir.path()).isEmpty());
    EXPECT_FALSE(d.isVisible());
    // Every request the server saw must be for the control file, which shows that no listed file
    // was fetched.
    for (const QString &request : m_server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET /update/KLN2NDALTO.INF"))) << request.toStdString();
}

// Every way a run goes wrong ends in one message with its status text, and nothing installed.
TEST_F(UpdateDialogTest, AFailedRunReportsItsStatusAndInstallsNothing) {
    struct Case {
        const char *what;
        QList<ServedFile> files;
        QString text;
    };
    // One case serves a file whose hash field does not match its content; the other lists a file
    // the server cannot serve.
    const Case cases[] = {
        {"wrong hash", {{QStringLiteral("kln2dalto"), "new", QByteArray(64, '0'), -1}},
         QStringLiteral("Signature Error #11")},
        {"file missing on the server", {{QStringLiteral("gone.htm"), "x", {}, -1}},
         QStringLiteral("Update Not Found Error #2")},
    };
    // The server is started once; `publish` in the loop adds files to it while it runs.
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    for (const Case &c : cases) {
        // Cleared each case so the scripted answers and shown texts of one case cannot satisfy the
        // next.
        prompts().clear();
        publish(c.files);
        // `publish` put "gone.htm" under the server root; removing it leaves the control file
        // listing a file that answers with not found.
        QFile::remove(m_server.root() + QStringLiteral("/update/gone.htm"));
        prompts().then(pbOk, kAborted + c.text + kRetry);
        Dialog d;
        initialize(d);
        PagePilot pilot(d);
        nextThroughFiles(pilot);
        checkAndUpdateNow(d);
        EXPECT_TRUE(prompts().scriptDone()) << c.what;
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << c.what << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        // Exactly one prompt, the scripted error; no "End Software?" came before it.
        EXPECT_EQ(prompts().shownTexts().size(), 1) << c.what;
        EXPECT_FALSE(pilot.pages().contains(Dialog::RestartPage)) << c.what;
        EXPECT_TRUE(QDir(m_programDir.path()).isEmpty()) << c.what;
        EXPECT_TRUE(m_restarted.isEmpty()) << c.what;
        EXPECT_FALSE(d.isVisible()) << c.what;
    }
}

// Runs the install as an ordinary user when the tests run as the superuser, whom no permission
// bit stops.
class OrdinaryUser {
public:
    // Acts only when the effective user id is 0. It switches to a fixed non-root id so the
    // folder's missing write bit has an effect; if `seteuid` fails, the test stays superuser and
    // `m_switched` stays false.
    void become() {
        if (geteuid() == 0 && seteuid(65534) == 0)
            m_switched = true;
    }
    // Gives back superuser rights at scope end, and only if they were dropped, so later code in
    // the test runs with the original rights.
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
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    ASSERT_NO_FATAL_FAILURE(putOldProgram(QStringLiteral("kln2dalto")));
    // The owner has read and search but no write, so nothing in the folder can be created, renamed
    // or removed.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(m_programDir.path(), readOnly));
    // The only prompt expected is the replace error; no "End Software?" is asked for an install
    // that cannot happen.
    prompts().then(pbOk, kAborted + QStringLiteral("File Replace Error #19") + kRetry);
    Dialog d;
    initialize(d);
    {
        // Scoped so the user id is restored after the modal window returns and before permissions
        // are changed back.
        OrdinaryUser user;
        PagePilot pilot(d);
        nextThroughFiles(pilot);
        pilot.on(Dialog::RestartPage, [&](Dialog &w) {
            // Switching only when RestartPage comes up lets the check and the download run with
            // the test's own rights.
            user.become();
            click(w, Dialog::RestartPage, "&Restart Now");
        });
        checkAndUpdateNow(d);
        EXPECT_TRUE(pilot.pages().contains(Dialog::RestartPage));
    }
    // Owner write returns so the temporary directory can be deleted at the end.
    QFile::setPermissions(m_programDir.path(), readOnly | QFileDevice::WriteOwner);
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(m_restarted.isEmpty());
    // Only the old program remains: no partly installed file, temporary name or backup was left
    // behind.
    EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kln2dalto")});
    EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), QByteArray("old program"));
    // Not asked to end for an install that cannot happen; the files wait while the program runs.
    EXPECT_EQ(prompts().shownTexts().size(), 1);
    // The download itself succeeded and stays in the client's download folder; only the replace
    // step was refused.
    EXPECT_EQ(readFile(QDir(d.updateClient().downloadDirectory()).filePath(QStringLiteral("kln2dalto"))), kFiles[0].content);
}

TEST_F(UpdateDialogTest, CheckNowWithoutANewerVersionSaysSo) {
    // The control file offers the running program's own version, so the check finds nothing newer.
    m_server.addFile(QStringLiteral("update/KLN2NDALTO.INF"), updateControlText(kProgramVersion, QStringLiteral("same"), kFiles));
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    prompts().then(pbOk, QStringLiteral("No update available, you are currently using the most recent version of this software."));
    Dialog d;
    initialize(d);
    m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        click(d, Dialog::CheckPage, "&Check Now");
        // After "Check Now" finds nothing, the dialog stays on CheckPage and the status line keeps
        // its generic text.
        EXPECT_EQ(d.currentPage(), int(Dialog::CheckPage));
        EXPECT_EQ(d.statusLine()->text(), QStringLiteral("Updates might be available for this software."));
        click(d, Dialog::CheckPage, "&Cancel");
    });
    d.showUpdateDialog(QStringLiteral("KLN2"));
    // The title argument prefixes the window title, as shown by "KLN2 - Check for Update".
    EXPECT_EQ(m_windows.shown(), QStringList{QStringLiteral("KLN2 - Check for Update")});
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_FALSE(d.updateAvailable());
}

TEST_F(UpdateDialogTest, AbortUpdateAsksFirstAndStopsTheDownload) {
    // A 64 MiB file keeps the download running long enough for both abort clicks to land during
    // it.
    publish({{QStringLiteral("big.bin"), QByteArray(64 * 1024 * 1024, 'b'), {}, -1}});
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    // The same question is answered twice: Cancel first, which lets the download continue, then
    // Yes.
    prompts().then(pbCancel, QStringLiteral("Abort update process?")).then(pbYes, QStringLiteral("Abort update process?"));
    Dialog d;
    initialize(d);
    bool stillRunningAfterCancel = false;
    PagePilot pilot(d);
    nextThroughFiles(pilot);
    pilot.on(Dialog::DownloadPage, [&](Dialog &w) {
        click(w, Dialog::DownloadPage, "&Abort Update");  // answered Cancel: goes on
        // Taken between the two clicks: after Cancel the window is still open and the client is
        // not cancelled.
        stillRunningAfterCancel = w.isVisible() && !w.updateClient().cancelled();
        click(w, Dialog::DownloadPage, "&Abort Update");  // answered Yes
    });
    checkAndUpdateNow(d);
    EXPECT_TRUE(stillRunningAfterCancel);
    EXPECT_TRUE(prompts().scriptDone());
    // The two prompts are the two abort questions; the abort itself raises no error message.
    EXPECT_EQ(prompts().shownTexts().size(), 2);  // no error after the abort
    // The aborted download leaves no partial copy in the private temporary folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(paths::privateTempFolder()).filePath(QStringLiteral("big.bin"))));
    EXPECT_FALSE(pilot.pages().contains(Dialog::RestartPage));
}

TEST_F(UpdateDialogTest, CheckNowCannotBeStartedTwice) {
    // This server accepts the connection and never answers, so the check stays in progress until
    // the time-out.
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    notFirstStart();
    prompts().then(pbOk, kAborted + QStringLiteral("Access Error #1") + kRetry);
    Dialog d;
    d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                   stalling.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
    // With the server silent, the check ends only through this time-out, which produces the one
    // "Access Error #1" prompt.
    d.updateClient().checkTimeout = 1500;
    QStringList duringCheck;
    QTimer secondClick;
    secondClick.setSingleShot(true);
    // Fires while the first check is waiting. It records the status line and the button state,
    // then calls `checkNow()` directly, bypassing the disabled button; one connection on the
    // server shows this second call started nothing.
    QObject::connect(&secondClick, &QTimer::timeout, [&] {
        duringCheck << d.statusLine()->text();
        duringCheck << (d.button(Dialog::CheckPage, QStringLiteral("&Check Now"))->isEnabled() ? QStringLiteral("enabled")
                                                                                                 : QStringLiteral("disabled"));
        d.checkNow();
    });
    m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        // Started before the click so the timer fires while the check is under way.
        secondClick.start(300);
        click(d, Dialog::CheckPage, "&Check Now");
    });
    d.showUpdateDialog(QString());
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
        // Fed straight to the client without any server, so only the mapping from code to outcome
        // is tested.
        d.updateClient().onStatus(c.code);
        EXPECT_TRUE(prompts().scriptDone()) << c.code;
        EXPECT_EQ(prompts().shownTexts().size(), c.text ? 1 : 0) << c.code;
        // The run is cancelled exactly when a message was shown.
        EXPECT_EQ(d.updateClient().cancelled(), c.text != nullptr) << c.code;
    }
}

TEST_F(UpdateDialogTest, FirstStartShowsTheNoticeOnceAndStoresTheChoice) {
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    {
        Dialog d;
        initialize(d);
        // FirstTimeStartID was never written in this test, so the notice is due.
        EXPECT_TRUE(d.auFirstTimeStart());
        m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            EXPECT_EQ(d.currentPage(), int(Dialog::FirstStartPage));
            EXPECT_TRUE(d.yesRadio()->isChecked());
            // Choosing No clears both start-up boxes; the proxy page's box mirrors the same
            // switch.
            d.noRadio()->click();
            EXPECT_FALSE(d.startupCheckBox()->isChecked());
            EXPECT_FALSE(d.proxyPageStartupCheckBox()->isChecked());
            click(d, Dialog::FirstStartPage, "&Close");
        });
        // On a first start this opens the notice instead of checking. After No, no background
        // check starts and the stored switch is off.
        d.checkForUpdateAuto(true);
        EXPECT_FALSE(d.updateClient().backgroundCheckRunning());
        EXPECT_FALSE(d.auuCheckForUpdateFlag());
    }
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    // The default is true, so false must have been stored.
    EXPECT_FALSE(reg.readBoolean(kNotification, QStringLiteral("UpdateNotification"), true));
    // Closing the notice stores the start key, which keeps the notice from appearing again.
    EXPECT_EQ(reg.readString(kNotification, QStringLiteral("FirstTimeStartID"), QString()), kUpdateStartKey);
    // The switch went off on the notice: the server never heard of us.
    EXPECT_EQ(m_server.connections(), 0);

    Dialog again;
    initialize(again);
    // The stored key is now found, so the second dialog shows no notice, and with the switch off
    // it does not check either.
    EXPECT_FALSE(again.auFirstTimeStart());
    again.checkForUpdateAuto(true);
    EXPECT_FALSE(again.updateClient().backgroundCheckRunning());
    EXPECT_EQ(m_windows.shown().size(), 1);
    EXPECT_EQ(m_server.connections(), 0);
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
        UpdateServer s(m_certs);
        s.requireLogin(kUpdateUserName, kUpdatePassword);
        s.addFile(QStringLiteral("update/KLN2NDALTO.INF"),
                  updateControlText(c.newer ? QStringLiteral("9.0") : kProgramVersion, QStringLiteral("x"), kFiles));
        ASSERT_TRUE(s.start()) << s.errorText().toStdString();
        setSwitch(c.switchOn);
        Dialog d;
        d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       s.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
        QList<bool> results;
        QObject::connect(&d, &Dialog::startupCheckDone, [&](bool available) { results << available; });
        d.checkForUpdateAuto(true);
        // The answer comes from the event loop, never from inside the call.
        EXPECT_TRUE(results.isEmpty());
        EXPECT_EQ(d.updateClient().backgroundCheckRunning(), c.switchOn);
        QDeadlineTimer deadline(30000);
        // Polls until the background check ends or 30 s pass.
        while (d.updateClient().backgroundCheckRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass delivers a `startupCheckDone` signal queued as the check finished.
        QCoreApplication::processEvents();
        if (c.switchOn)
            EXPECT_EQ(results, QList<bool>{c.result}) << c.newer;
        else
            EXPECT_TRUE(results.isEmpty()) << c.newer;
        // An update is recorded only when the switch was on and the server offered a newer
        // version.
        EXPECT_EQ(d.updateAvailable(), c.switchOn && c.newer) << c.switchOn << c.newer;
        EXPECT_EQ(s.connections(), c.connections) << c.switchOn << c.newer;
    }
    // A start-up check opens no window, whatever it finds.
    EXPECT_TRUE(m_windows.shown().isEmpty());
}

TEST_F(UpdateDialogTest, EveryEntryPointNeedsTheSixValues) {
    Dialog d;
    d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, QString(), QStringLiteral("https://x/y.INF"),
                   kUpdateStartKey);
    // With the password left out, the dialog does not count as initialized.
    EXPECT_FALSE(d.auInitialized());
    // Each of the four entry points below answers with this same prompt and opens no window.
    for (int i = 0; i < 4; ++i)
        prompts().then(pbOk, QStringLiteral("Automatic Update Not Initialized!"));
    d.checkForUpdateAuto(true);
    d.showUpdateDialog(QString());
    d.showProxySettingDialog();
    d.checkNow();
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(m_windows.shown().isEmpty());
}

TEST_F(UpdateDialogTest, ProxyValuesAreStoredAndReloaded) {
    notFirstStart();
    {
        Dialog d;
        initialize(d);
        // The default port shown before any proxy value has been stored.
        EXPECT_EQ(d.proxyPort()->text(), QStringLiteral("8080"));
        m_windows.then(QStringLiteral("Proxy Settings - Check for Update"), [&](QDialog &) {
            EXPECT_EQ(d.currentPage(), int(Dialog::ProxyPage));
            d.useProxy()->setChecked(true);
            d.proxyAddress()->setText(QStringLiteral("proxy.plant.example"));
            d.proxyPort()->setText(QStringLiteral("3128"));
            d.proxyUserName()->setText(QStringLiteral("tech"));
            d.proxyPassword()->setText(QStringLiteral("s3cret"));
            click(d, Dialog::ProxyPage, "&Accept");
        });
        d.showProxySettingDialog();
        // Accept hands the values to the client at once, not only to the settings.
        EXPECT_EQ(d.updateClient().proxyAddress, QStringLiteral("proxy.plant.example"));
        EXPECT_EQ(d.updateClient().proxyPort, 3128);
    }
    // A fresh dialog reloads every proxy field, and the client values, from the settings.
    Dialog again;
    initialize(again);
    EXPECT_TRUE(again.useProxy()->isChecked());
    EXPECT_EQ(again.proxyAddress()->text(), QStringLiteral("proxy.plant.example"));
    EXPECT_EQ(again.proxyPort()->text(), QStringLiteral("3128"));
    EXPECT_EQ(again.proxyUserName()->text(), QStringLiteral("tech"));
    EXPECT_EQ(again.proxyPassword()->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(again.updateClient().proxyUserName, QStringLiteral("tech"));
    EXPECT_EQ(again.updateClient().proxyPassword, QStringLiteral("s3cret"));

    // A port that is no number keeps the stored one; unticking the box drops the proxy.
    m_windows.then(QString(), [&](QDialog &) {
        // "31x8" is not a number, so the stored port 3128 stays and the field shows 3128 again.
        // Unticking the box empties the client's proxy address and stores "USE" as false.
        again.proxyPort()->setText(QStringLiteral("31x8"));
        again.useProxy()->setChecked(false);
        click(again, Dialog::ProxyPage, "&Accept");
    });
    again.showProxySettingDialog();
    EXPECT_TRUE(again.updateClient().proxyAddress.isEmpty());
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    // The fallback is 0, so 3128 must come from the store.
    EXPECT_EQ(reg.readInteger(kProxy, QStringLiteral("PORT"), 0), 3128);
    EXPECT_FALSE(reg.readBoolean(kProxy, QStringLiteral("USE"), true));
    EXPECT_EQ(again.proxyPort()->text(), QStringLiteral("3128"));
}

TEST_F(UpdateDialogTest, ProxyPageReturnsToThePageItWasOpenedFrom) {
    notFirstStart();
    Dialog d;
    initialize(d);
    QList<int> pages;
    m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
        // "Proxy Settings" opens ProxyPage, and Cancel there returns to CheckPage, the page it
        // came from.
        click(d, Dialog::CheckPage, "&Proxy Settings");
        pages << d.currentPage();
        click(d, Dialog::ProxyPage, "&Cancel");
        pages << d.currentPage();
        // The two start-up boxes are one switch.
        d.startupCheckBox()->click();
        // After the click, the proxy page's box and the flag are both off, and 1017 shows the
        // switch stored off as well.
        pages << int(d.proxyPageStartupCheckBox()->isChecked()) << int(d.auuCheckForUpdateFlag());
        click(d, Dialog::CheckPage, "&Cancel");
    });
    d.showUpdateDialog(QString());
    EXPECT_EQ(pages, (QList<int>{Dialog::ProxyPage, Dialog::CheckPage, 0, 0}));
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    // The fallback is true, so false must have been written.
    EXPECT_FALSE(reg.readBoolean(kNotification, QStringLiteral("UpdateNotification"), true));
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
             // A real Escape key press sent to the dialog, to take the same path a user's key
             // would.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&w, &esc);
         }},
        {"Cancel", [](Dialog &w) { w.button(Dialog::CheckPage, QStringLiteral("&Cancel"))->click(); }},
        {"the close box", [](Dialog &w) { w.close(); }},
    };
    notFirstStart();
    for (const Case &c : cases) {
        UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
        ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
        Dialog d;
        d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                       stalling.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
        // The program's own time-out: should the user's action not end the check, the time-out
        // would, and would be reported.
        d.updateClient().checkTimeout = 20000;
        QString statusWhenActing;
        QTimer user;
        // Polls every 20 ms until the server holds a connection and the window is open, then acts
        // once. This puts the action inside the stalled request.
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (stalling.connections() == 0 || !d.isVisible())
                return;
            user.stop();
            statusWhenActing = d.statusLine()->text();
            c.act(d);
        });
        m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) {
            // Started inside the script, before the click that begins the check.
            user.start(20);
            click(d, Dialog::CheckPage, "&Check Now");
        });
        d.showUpdateDialog(QString());
        EXPECT_EQ(statusWhenActing, QStringLiteral("Checking for updates...")) << c.what;
        EXPECT_FALSE(d.isVisible()) << c.what;
        // Each of the three actions marks the client cancelled.
        EXPECT_TRUE(d.updateClient().cancelled()) << c.what;
        QDeadlineTimer deadline(30000);
        // The server counting a closed connection shows the request was aborted, not left to time
        // out.
        while (stalling.closedConnections() < 1 && !deadline.hasExpired())
            QCoreApplication::processEvents();
        EXPECT_EQ(stalling.closedConnections(), 1) << c.what;
        EXPECT_TRUE(prompts().shown().isEmpty()) << c.what << prompts().shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(d.updateAvailable()) << c.what;
        // Opened again, the window can check again.
        EXPECT_TRUE(d.button(Dialog::CheckPage, QStringLiteral("&Check Now"))->isEnabled()) << c.what;
    }
    EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
}

// A check that fails is reported once as aborted, never as "no update".
TEST_F(UpdateDialogTest, AFailedCheckIsNeverReportedAsNoUpdate) {
    UpdateServer stalling(m_certs, UpdateServer::Mode::Stall);
    ASSERT_TRUE(stalling.start()) << stalling.errorText().toStdString();
    notFirstStart();
    Dialog d;
    d.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                   stalling.url(QStringLiteral("update/KLN2NDALTO.INF")), kUpdateStartKey);
    // A short time-out turns the silent server into an "Access Error #1" after 300.
    d.updateClient().checkTimeout = 300;
    prompts().then(pbOk, kAborted + QStringLiteral("Access Error #1") + kRetry);
    m_windows.then(QStringLiteral("Check for Update"), [&](QDialog &) { click(d, Dialog::CheckPage, "&Check Now"); });
    d.showUpdateDialog(QString());
    // Exactly this one prompt; "No update available" never appears.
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
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    for (const Case &c : cases) {
        prompts().clear();
        m_restarted.clear();
        // The folder is emptied and rebuilt each case, because the OK case installs files into it.
        QDir(m_programDir.path()).removeRecursively();
        QDir().mkpath(m_programDir.path());
        ASSERT_NO_FATAL_FAILURE(putOldProgram(QStringLiteral("kln2dalto")));
        prompts().then(c.answer, QStringLiteral("End Software?"));
        QByteArray programWhenAsked;
        // Reads the program at the moment of the question, which shows nothing was replaced before
        // the answer.
        prompts().setObserver([&](const Prompt &, PromptButton) { programWhenAsked = readFile(installed(QStringLiteral("kln2dalto"))); });
        Dialog d;
        initialize(d);
        PagePilot pilot(d);
        nextThroughFiles(pilot);
        pilot.on(Dialog::RestartPage, [](Dialog &w) { click(w, Dialog::RestartPage, "&Restart Now"); });
        checkAndUpdateNow(d);
        prompts().setObserver({});
        EXPECT_TRUE(prompts().scriptDone()) << c.answer;
        // One prompt in both cases: "End Software?" and nothing after it.
        EXPECT_EQ(prompts().shown().size(), 1) << c.answer;
        EXPECT_EQ(programWhenAsked, QByteArray("old program")) << c.answer;
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), c.installed ? kFiles[0].content : QByteArray("old program"))
            << c.answer;
        // The help file exists only in the installing case; with Cancel nothing new lands in the
        // folder.
        EXPECT_EQ(QFileInfo::exists(installed(QStringLiteral("kln2.htm"))), c.installed) << c.answer;
        EXPECT_EQ(m_restarted, c.installed ? QStringList{installed(QStringLiteral("kln2dalto"))} : QStringList{}) << c.answer;
        EXPECT_FALSE(d.isVisible()) << c.answer;
    }
    EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
}

// The program folder keeps the program's name as a link to a versioned file. Started through the
// link, "Restart Now" replaces the link by the served program and starts that, by the link's name.
// Started by the versioned file, which the update leaves as it is, the restart would start the old
// program again: the update is refused before the program is asked to end or anything is moved.
TEST_F(UpdateDialogTest, WithTheProgramALinkToAVersionedFileTheNewProgramStartsOrNothingMoves) {
    struct Case {
        const char *what;
        QString startedAs;
        QString prompt;
        bool installed;
    };
    const Case cases[] = {
        {"started through the link", QStringLiteral("kln2dalto"), QStringLiteral("End Software?"), true},
        {"started by the versioned file", QStringLiteral("kln2dalto.real"),
         kAborted + QStringLiteral("Spawning Error #9") + kRetry, false},
    };
    publish(kFiles);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    notFirstStart();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompts().clear();
        m_restarted.clear();
        QDir(m_programDir.path()).removeRecursively();
        QDir().mkpath(m_programDir.path());
        // The old content goes in the versioned file, and the program's name becomes a relative
        // symbolic link to it.
        ASSERT_NO_FATAL_FAILURE(putOldProgram(QStringLiteral("kln2dalto.real")));
        ASSERT_EQ(::symlink("kln2dalto.real", QFile::encodeName(installed(QStringLiteral("kln2dalto"))).constData()), 0);
        // Taken before the run so the refused case can show that not one entry changed.
        const TreeSnapshot before = treeSnapshot(m_programDir.path());
        prompts().then(pbOk, c.prompt);
        Dialog d;
        initialize(d);
        // Only the start path differs between cases; the running program always resolves to the
        // versioned file.
        d.updateClient().programFile = installed(c.startedAs);
        d.updateClient().runningProgram = installed(QStringLiteral("kln2dalto.real"));
        PagePilot pilot(d);
        nextThroughFiles(pilot);
        pilot.on(Dialog::RestartPage, [](Dialog &w) { click(w, Dialog::RestartPage, "&Restart Now"); });
        checkAndUpdateNow(d);
        EXPECT_TRUE(prompts().scriptDone());
        // In the refused case the spawning error is the only prompt, so "End Software?" was never
        // asked.
        EXPECT_EQ(prompts().shownTexts(), QStringList{c.prompt});
        EXPECT_TRUE(pilot.pages().contains(Dialog::RestartPage));
        EXPECT_FALSE(d.isVisible());
        if (!c.installed) {
            EXPECT_TRUE(m_restarted.isEmpty());
            EXPECT_EQ(treeSnapshot(m_programDir.path()), before);
            continue;
        }
        EXPECT_EQ(m_restarted, QStringList{installed(QStringLiteral("kln2dalto"))});
        // The link is replaced by a regular file holding the served program, while the versioned
        // file keeps the old content.
        EXPECT_FALSE(QFileInfo(installed(QStringLiteral("kln2dalto"))).isSymLink());
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto"))), kFiles[0].content);
        EXPECT_EQ(readFile(installed(QStringLiteral("kln2dalto.real"))), QByteArray("old program"));
        // The link stays as the backup until the new program has taken it over.
        EXPECT_TRUE(QFileInfo(installed(QStringLiteral("kln2dalto.update-backup"))).isSymLink());
    }
    EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
