// Going online and offline, the communication setup with the automatic scan, the selection
// command, the factory reset and the clock, and the status bar that shows the link.

#include "drivecommandsfixture.h"

#include "app/statuspanel.h"
#include "drive/factoryresetdialog.h"
#include "drive/clockdialog.h"
#include "comm/parametertransfer.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolBar>

namespace kln2::test {
namespace {

// Window titles and prompt texts that the scripts match against. The fixture runs the prompt
// script in strict mode, so if the program's wording changes, these strings must change with it or
// the run reports a mismatch.
const QString kConnectedTitle = QStringLiteral("KLN2 Soft Starter Connected?");
const QString kSetupTitle = QStringLiteral("Communication Setup");
const QString kGoOnline = QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?");
const QString kNetworkNotScanned = QStringLiteral("Network has not been scanned!");

// Adds two readers to the shared fixture: the online toggle's action and the link panel's text.
class LinkCommands : public CommandsFixture {
protected:
    // The action behind the online button. Its checked state is what the button shows, and each
    // trigger flips the link between online and offline.
    QAction *oln() const { return m_form->command(QStringLiteral("OLN")); }
    // The status bar's link panel. Its text starts with a space, so every expected value below
    // does too.
    QString linkText() const { return m_form->linkPanel()->text(); }
};

TEST_F(LinkCommands, OnlineWithTheStarterConnectedChangesNothingInTheProject) {
    // The fixes' case: a modified project for the very starter, and for another one.
    for (const int model : {kKln2_361, kKln2_150}) {
        SCOPED_TRACE(model);
        // Builds a modified project with a file name before going online, so that the checks below
        // can prove going online left all of it as it was.
        select(kFirmware401, model);
        edit(QStringLiteral("F013"), whole(42));
        programState().projectFileName = QStringLiteral("/projects/pump.KLN2S");
        startSim();
        // Offline, the online button first opens the setup window. The window scripts run in
        // order: setup to the simulator, "yes" to the connected question (answer 2 clicks yes),
        // and "no" to the backup offer.
        m_windows.then(kSetupTitle, setupWindowToSimulator())
            .then(kConnectedTitle, connectedAnswer(2))
            .then(QStringLiteral("Backup Parameters"), backupAnswer(false));
        trigger("OLN");

        const ProgramState &s = programState();
        EXPECT_TRUE(s.commOnline);
        EXPECT_TRUE(oln()->isChecked());
        EXPECT_EQ(linkText(), QStringLiteral(" ONLINE, SINGLE"));
        // The identification read from the starter reports 361 even when the selection is the
        // KLN2-150. The selection itself keeps its 1-based model as a 0-based index, so model 14
        // gives index 13.
        EXPECT_EQ(m_driveSelectionDialog->identification().frameRating, 361);
        EXPECT_EQ(s.selectedFlashIndex, kFirmware401);
        EXPECT_EQ(s.selectedInverterIndex, model - 1);
        EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
        EXPECT_TRUE(s.projectModified[0]);
        EXPECT_EQ(s.projectFileName, QStringLiteral("/projects/pump.KLN2S"));
        // A busy count of zero means that no transfer was left open after the online sequence.
        EXPECT_EQ(s.transferBusyCount.loadAcquire(), 0);

        // The button again goes offline.
        trigger("OLN");
        EXPECT_FALSE(s.commOnline);
        EXPECT_FALSE(oln()->isChecked());
        EXPECT_EQ(linkText(), QStringLiteral(" OFFLINE, SINGLE"));
        // Destroys the simulator so that the next model starts with a fresh one and an empty
        // request log.
        m_sim.reset();
    }
}

TEST_F(LinkCommands, AnswersToTheConnectedQuestion) {
    // One row per way of answering the connected question, with the windows that must follow each
    // answer.
    struct Row {
        const char *what;
        int answer;
        bool silentStarter;
        bool selectionShown;
        bool backupOffered;
    };
    // Answer 0 closes the window, 1 clicks no and 2 clicks yes. Only "yes" offers a backup. "No",
    // and "yes" to a starter that never replies, both fall back to the selection window.
    const Row rows[] = {
        {"closed", 0, false, false, false},
        {"no", 1, false, true, false},
        {"yes", 2, false, false, true},
        {"yes, starter silent", 2, true, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        StarterSim::Setup setup;
        // A silenced simulator still logs requests but sends no reply, so the program gets no
        // identification back.
        if (row.silentStarter)
            setup.commands << StarterSim::silence();
        startSim(setup);
        m_windows.then(kSetupTitle, setupWindowToSimulator()).then(kConnectedTitle, connectedAnswer(row.answer));
        if (row.selectionShown)
            m_windows.then(QStringLiteral("Selection"), cancelSelection());
        if (row.backupOffered)
            m_windows.then(QStringLiteral("Backup Parameters"), backupAnswer(false));
        trigger("OLN");
        // Every scripted window must have been shown, in the order given.
        EXPECT_TRUE(m_windows.scriptDone());
        // The link stays online whatever the answer, including when the question is simply closed.
        EXPECT_TRUE(programState().commOnline);
        // Only a "yes" makes the program contact the starter. Even the silent starter logs the
        // requests it leaves unanswered, so its row still counts more than zero.
        EXPECT_EQ(requestCount() > 0, row.answer == 2);
        // Goes offline again so that each row starts from the offline state.
        trigger("OLN");
        m_sim.reset();
    }
}

TEST_F(LinkCommands, AutomaticScanAdoptsAfterTheSelectionsQuestion) {
    programState().autoScanAfterOnline = true;
    select(kFirmware400, kKln2_150);
    startSim();
    m_windows.then(kSetupTitle, setupWindowToSimulator());
    prompts().then(pbYes, QStringLiteral("The KLN2 firmware has been changed"));
    // Runs the setup command directly instead of the online button, which is also a path that can
    // take the link online.
    trigger("CommunicationSetup");
    EXPECT_EQ(programState().selectedFlashIndex, kFirmware401);
    EXPECT_EQ(programState().selectedFrameRating, 361);
    EXPECT_EQ(m_form->modelPanel()->text(), QStringLiteral(" KLN2-361"));

    // The same starter again: nothing to ask.
    m_windows.then(kSetupTitle, setupWindowToSimulator());
    trigger("CommunicationSetup");
    // The second pass finds the selection already matching the starter, so the count of shown
    // prompts stays at the first pass's single question.
    EXPECT_EQ(prompts().shown().size(), 1);
}

// A multi-drop link to node 3 with a scan limit of 3. Answering yes to the "not scanned" question
// runs the scan before the command finishes.
TEST_F(LinkCommands, MultiDropOnlineOffersTheScanAndShowsTheNetworkToolbar) {
    startSim(nodesSetup({3}));
    programState().maxScanNode = 3;
    m_windows.then(kSetupTitle, setupWindowToSimulator(true, 3));
    prompts().then(pbYes, kNetworkNotScanned);
    trigger("OLN");
    EXPECT_TRUE(programState().networkScanned);
    // The network toolbar is visible only while a network link is online. Going offline hides it
    // again.
    EXPECT_FALSE(m_form->networkBar()->isHidden());
    EXPECT_EQ(linkText(), QStringLiteral(" ONLINE, NETWORK"));
    trigger("OLN");
    EXPECT_TRUE(m_form->networkBar()->isHidden());
}

// Offline, the selection command opens the selection window straight away. Cancelling it is
// recorded by the dialog.
TEST_F(LinkCommands, SelectionCommandOfflineAndOnAScannedNetwork) {
    m_windows.then(QStringLiteral("Selection"), cancelSelection());
    trigger("SelectStarterVersion");
    EXPECT_TRUE(m_driveSelectionDialog->selectionCancelled());

    // Two nodes and a scan limit of 5, so node 5 is reached. Online on an unscanned network, the
    // selection command first asks to scan, then shows the node picker, and only then opens the
    // selection window.
    startSim(nodesSetup({3, 5}));
    goOnlineDirect(true);
    programState().maxScanNode = 5;
    prompts().then(pbYes, kNetworkNotScanned);
    m_windows.then(QStringLiteral("Select Network Node"), [this](QDialog &) {
                const auto items =
                    m_nodePicker->networkTree->findItems(QStringLiteral("005 : KLN2-361"), Qt::MatchExactly | Qt::MatchRecursive);
                // A failed ASSERT only leaves this lambda, so without it the picker would be
                // clicked with no item chosen.
                ASSERT_EQ(items.size(), 1);
                m_nodePicker->networkTree->setCurrentItem(items.first());
                m_nodePicker->selectButton->click();
            })
        .then(QStringLiteral("Selection"), cancelSelection());
    trigger("SelectStarterVersion");
    // The chosen node becomes the device address even though the selection window was then
    // cancelled.
    EXPECT_EQ(programState().deviceAddress, 5);
}

TEST_F(LinkCommands, FactoryResetSendsTheConfirmedCommand) {
    startSim();
    goOnlineDirect();
    m_windows.then(QStringLiteral("System Clear / Factory Reset"), [this](QDialog &) {
        // Option 2 of the reset window is the value the test later finds written to the reset
        // register.
        m_commands->factoryResetDialog().option(2)->setChecked(true);
        m_commands->factoryResetDialog().acceptButton()->click();
    });
    prompts().then(pbYes, QStringLiteral("Reset Factory Default Settings?"));
    trigger("FactoryResetStarter");
    // F071 holds the reset command and F072 holds the access code that must precede it.
    const int reset = addressOf(QStringLiteral("F071"));
    const int code = addressOf(QStringLiteral("F072"));
    // The factory access code goes first (the reset's own write sends it once more), then the command.
    const QStringList requests = requestsFrom();
    ASSERT_FALSE(requests.isEmpty());
    // The write of the reset command is the final request.
    EXPECT_EQ(requests.last(), QStringLiteral("1:16:%1").arg(reset));
    // The first request writes the access code.
    EXPECT_EQ(requests.first(), QStringLiteral("1:16:%1").arg(code));
    // The reset register is written exactly once.
    EXPECT_EQ(requests.count(QStringLiteral("1:16:%1").arg(reset)), 1);
    // Every request except one targets the code register. For example, [code, code, reset] gives 3
    // − 2 = 1.
    EXPECT_EQ(requests.size() - requests.count(QStringLiteral("1:16:%1").arg(code)), 1);
    EXPECT_EQ(writtenRegisters().value(reset, -1), 2);

    // "No Reset" sends nothing.
    const int before = requestCount();
    // Accepting without changing the option is the "No Reset" case.
    m_windows.then(QStringLiteral("System Clear / Factory Reset"),
                 [this](QDialog &) { m_commands->factoryResetDialog().acceptButton()->click(); });
    trigger("FactoryResetStarter");
    EXPECT_EQ(requestCount(), before);
}

TEST_F(LinkCommands, ClockSetsTheSixRegistersInOrder) {
    startSim();
    goOnlineDirect();
    m_windows.then(QStringLiteral("Set System Real Time Clock"), [this](QDialog &) {
        m_commands->clockDialog().dateEdit()->setDate(QDate(2031, 5, 6));
        m_commands->clockDialog().timeEdit()->setTime(QTime(7, 8, 9));
        m_commands->clockDialog().setButton()->click();
    });
    prompts().then(pbOk, QStringLiteral("KLN2 time and date successfully set."));
    trigger("SetTimeDateButton");
    // Holds the register addresses of the clock fields, indexed by the sr constants.
    const auto &r = programState().specialRegisters;
    QStringList expected;
    // One write per field, to node 1, in the order year, month, day, hour, minute, second.
    for (const int i : {srYear, srMonth, srDay, srHour, srMinute, srSecond})
        expected << QStringLiteral("1:16:%1").arg(r[size_t(i)]);
    EXPECT_EQ(requestsFrom(), expected);
    const QMap<int, int> written = writtenRegisters();
    EXPECT_EQ(written.value(r[srYear]), 2031);
    EXPECT_EQ(written.value(r[srMonth]), 5);
    EXPECT_EQ(written.value(r[srDay]), 6);
    EXPECT_EQ(written.value(r[srHour]), 7);
    EXPECT_EQ(written.value(r[srMinute]), 8);
    EXPECT_EQ(written.value(r[srSecond]), 9);

    // Cancelled: nothing sent, no message.
    m_windows.then(QStringLiteral("Set System Real Time Clock"),
                 [this](QDialog &) { m_commands->clockDialog().cancelButton()->click(); });
    trigger("SetTimeDateButton");
    // The count is still the six writes from the first run, so the cancelled window added none.
    EXPECT_EQ(requestCount(), 6);
}

// Offline, both commands only offer to go online. "No" ends the command. "Yes" opens the setup
// window and goes online, but the command itself does not carry on.
TEST_F(LinkCommands, ResetAndClockOfflineOfferToGoOnlineOnly) {
    startSim();
    for (const char *command : {"FactoryResetStarter", "SetTimeDateButton"}) {
        SCOPED_TRACE(command);
        prompts().then(pbNo, kGoOnline);
        trigger(command);
        // Yes goes online, and the command ends there.
        prompts().then(pbYes, kGoOnline);
        m_windows.then(kSetupTitle, setupWindowToSimulator());
        trigger(command);
        EXPECT_TRUE(programState().commOnline);
        // Goes offline again before the second command runs.
        trigger("OLN");
    }
    // Neither command, nor going online through the setup window here, sent anything to the
    // starter.
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(LinkCommands, SingleWritesCheckTheStarterThroughTheSelectionsIdentification) {
    startSim();
    goOnlineDirect();
    // The selection from SetUp (4.01 / KLN2-361) matches the simulator, so the check passes
    // without any question.
    EXPECT_TRUE(checkDriveBeforeTransmit(*m_link, 0));
    EXPECT_TRUE(prompts().shown().isEmpty());

    // An older selection hears about the starter's newer firmware, not about a missing starter.
    select(kFirmware400, kKln2_361);
    prompts().then(pbNo, QStringLiteral("Proceed anyway?"));
    EXPECT_FALSE(checkDriveBeforeTransmit(*m_link, 0));
    EXPECT_EQ(m_driveSelectionDialog->identification().firmware, 401);
}

// The model and firmware panels show the selection's name and version. The link panel shows the
// link state and type, here offline and single.
TEST_F(LinkCommands, StatusBarShowsLinkModelAndFirmware) {
    select(kFirmware400, kKln2_150);
    m_form->updateStatusBar();
    EXPECT_EQ(linkText(), QStringLiteral(" OFFLINE, SINGLE"));
    EXPECT_EQ(m_form->modelPanel()->text(), QStringLiteral(" KLN2-150"));
    EXPECT_EQ(m_form->modelPanel()->toolTip(), QStringLiteral("KLN2-150 (Click to change)"));
    EXPECT_EQ(m_form->firmwarePanel()->text(), QStringLiteral(" Firmware: 4.00"));

    // The panels are the link and selection commands.
    m_windows.then(kSetupTitle, [this](QDialog &) { m_serialSetup->cancelButton->click(); });
    // Emitting the panel's clicked signal directly stands for the user's click.
    emit m_form->linkPanel()->clicked();
    m_windows.then(QStringLiteral("Selection"), cancelSelection());
    emit m_form->firmwarePanel()->clicked();
}

}  // namespace
}  // namespace kln2::test
