// The drive and firmware selection window: identification against the simulated starter, the
// lists, Accept and Cancel, the standard software, and when the window closes by itself.

#include "drivecommandsfixture.h"

#include "comm/driveservices.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

namespace kln2::test {
namespace {

const QString kFirmwareNotSupported = QStringLiteral("Firmware Version not supported by program.");
const QString kModelQuestion = QStringLiteral("The KLN2 model has been changed");
const QString kFirmwareQuestion = QStringLiteral("The KLN2 firmware has been changed");

class Selection : public DriveFixture {
protected:
    int listedFirmware() const { return m_driveSelectionDialog->firmwareBox->currentIndex(); }
    int listedModel() const { return m_driveSelectionDialog->modelBox->currentIndex(); }
};

TEST_F(Selection, ListsHoldEveryFirmwareAndModelAndFollowTheSelection) {
    EXPECT_EQ(m_driveSelectionDialog->windowTitle(), QStringLiteral("Selection"));
    ASSERT_EQ(m_driveSelectionDialog->firmwareBox->count(), 19);
    EXPECT_EQ(m_driveSelectionDialog->firmwareBox->itemText(0), QStringLiteral("Standard Firmware"));
    EXPECT_EQ(m_driveSelectionDialog->firmwareBox->itemText(18), QStringLiteral("4.01"));
    ASSERT_EQ(m_driveSelectionDialog->modelBox->count(), 21);
    EXPECT_EQ(m_driveSelectionDialog->modelBox->itemText(13), QStringLiteral("KLN2-361 Soft Starter"));
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
}

// The argument of scandriveprocedure decides whether a scan reaches the lists. With 1 it only
// fills identification(); with 0 it also moves both lists. In neither mode does the selection in
// programState() change from what select() set.
TEST_F(Selection, IdentificationOfTheStarterMovesTheListsOnlyForTheScanButton) {
    // The lists start on 4.00 and KLN2-150, which differ from what the simulated starter reports
    // (4.01, frame 361), so any movement of the lists shows.
    select(kFirmware400, kKln2_150);
    // followSelection puts the lists on the selection just made by select(); without it they would
    // still show the fixture's default selection.
    m_driveSelectionDialog->followSelection();
    startSim();
    goOnlineDirect();

    ASSERT_TRUE(m_driveSelectionDialog->scandriveprocedure(1));
    const DriveIdentification &found = m_driveSelectionDialog->identification();
    // flashIndex and modelIndex are the reported firmware 401 and frame 361 turned into list rows;
    // the model row is the 1-based model constant minus one.
    EXPECT_EQ(found.firmware, 401);
    EXPECT_EQ(found.frameRating, 361);
    EXPECT_EQ(found.flashIndex, kFirmware401);
    EXPECT_EQ(found.modelIndex, kKln2_361 - 1);
    EXPECT_EQ(found.controlMode, 0);
    // Mode 1 leaves the lists on the selection, and the selection as it was.
    EXPECT_EQ(listedFirmware(), kFirmware400);
    EXPECT_EQ(listedModel(), kKln2_150 - 1);
    EXPECT_EQ(programState().selectedFrameRating, 150);

    ASSERT_TRUE(m_driveSelectionDialog->scandriveprocedure(0));
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    EXPECT_EQ(programState().selectedFlashIndex, kFirmware400);
    // A successful scan leaves Accept and Identify usable and shows no prompt at all.
    EXPECT_TRUE(m_driveSelectionDialog->acceptButton->isEnabled());
    EXPECT_TRUE(m_driveSelectionDialog->identifyButton->isEnabled());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// With the standard-software option on, a scan reports firmware 0 and flash row 0, the "Standard
// Firmware" entry, instead of 4.01. Once the found firmware's flash entry is flagged as a 1500 V
// unit, the same scan switches the option off and reports the real 4.01.
TEST_F(Selection, StandardSoftwareGivesTheStandardEntryUnlessTheUnitIsA1500VoltOne) {
    startSim();
    goOnlineDirect();
    ProgramState &s = programState();
    s.standardSoftwareOption = true;
    ASSERT_TRUE(m_driveSelectionDialog->scandriveprocedure(0));
    EXPECT_EQ(m_driveSelectionDialog->identification().firmware, 0);
    EXPECT_EQ(m_driveSelectionDialog->identification().flashIndex, 0);
    EXPECT_EQ(listedFirmware(), 0);
    EXPECT_TRUE(s.standardSoftwareOption);

    // This flags the flash entry the starter reports (4.01); the next scan must then drop the
    // standard-software option.
    s.flashTable[kFirmware401].boolUnit1500V = true;
    ASSERT_TRUE(m_driveSelectionDialog->scandriveprocedure(0));
    EXPECT_FALSE(s.standardSoftwareOption);
    EXPECT_EQ(m_driveSelectionDialog->identification().firmware, 401);
    EXPECT_EQ(m_driveSelectionDialog->identification().flashIndex, kFirmware401);
    EXPECT_EQ(listedFirmware(), kFirmware401);
}

// Writing 135 into the revision register makes the starter report a firmware the flash table
// lacks. The scan then returns false after one warning, and the list keeps its 19 entries and its
// 4.01 row.
TEST_F(Selection, FirmwareTheProgramDoesNotKnowIsRefusedAndNeverListed) {
    startSim();
    goOnlineDirect();
    m_sim->setControl({StarterSim::setRegister(programState().specialRegisters[srRevision2], 135)});
    prompts().then(pbOk, kFirmwareNotSupported);
    EXPECT_FALSE(m_driveSelectionDialog->scandriveprocedure(0));
    EXPECT_EQ(prompts().shown().last().kind, PromptKind::Warning);
    EXPECT_EQ(m_driveSelectionDialog->firmwareBox->count(), 19);
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_TRUE(m_driveSelectionDialog->acceptButton->isEnabled());

    // A starter that does not answer fails without a word from the selection.
    m_sim->setControl({StarterSim::silence()});
    // Identification is reset to -1 for both values, and the prompt count stays at the single
    // warning from the refused firmware.
    EXPECT_FALSE(m_driveSelectionDialog->scandriveprocedure(1));
    EXPECT_EQ(m_driveSelectionDialog->identification().firmware, -1);
    EXPECT_EQ(m_driveSelectionDialog->identification().frameRating, -1);
    EXPECT_EQ(prompts().shown().size(), 1);
}

// Each row starts from 4.01/KLN2-361 with F013 edited to 42, picks the list entries inside the
// modal window and clicks Accept. A changed choice asks first: Yes applies it, while No leaves the
// window open, so the code clicks Cancel.
TEST_F(Selection, AcceptAsksBeforeItChangesTheSelectionAndCancelRestoresIt) {
    struct Row {
        const char *what;
        int flash;              // entry chosen in the lists
        int model;              // 1-based
        const QString question; // empty: none
        PromptButton answer;
        bool applied;           // the choice became the selection (and the values their defaults)
    };
    const Row rows[] = {
        {"unchanged", kFirmware401, kKln2_361, QString(), pbNone, true},
        {"model only", kFirmware401, kKln2_150, kModelQuestion, pbYes, true},
        {"firmware only", kFirmware400, kKln2_361, kFirmwareQuestion, pbYes, true},
        {"both", kFirmware400, kKln2_150, kFirmwareQuestion, pbYes, true},
        {"refused", kFirmware400, kKln2_150, kFirmwareQuestion, pbNo, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Resetting for every row keeps one row's outcome from leaking into the next.
        select(kFirmware401, kKln2_361);
        // F013 is moved away from its default of 10, so an applied change, which restores
        // defaults, shows as 10 again.
        edit(QStringLiteral("F013"), whole(42));
        if (!row.question.isEmpty())
            prompts().then(row.answer, row.question);
        bool openAfterNo = false;
        int busyWhileShown = -1;
        // This runs once the "Selection" window is shown modally. The window stays visible after
        // Accept only when the answer was No.
        m_windows.then(QStringLiteral("Selection"), [&](QDialog &) {
            // Read while the window is open: it must be 1 then and 0 after closing, so the dialog
            // holds the transfer count exactly while shown.
            busyWhileShown = programState().transferBusyCount.loadAcquire();
            m_driveSelectionDialog->firmwareBox->setCurrentIndex(row.flash);
            m_driveSelectionDialog->modelBox->setCurrentIndex(row.model - 1);
            m_driveSelectionDialog->acceptButton->click();
            if (m_driveSelectionDialog->isVisible()) {
                openAfterNo = true;
                m_driveSelectionDialog->cancelButton->click();
            }
        });
        showModal(*m_driveSelectionDialog);
        const ProgramState &s = programState();
        EXPECT_EQ(busyWhileShown, 1);
        EXPECT_EQ(s.transferBusyCount.loadAcquire(), 0);
        // The "both" row counts as changed but is asked only the firmware question, as the table
        // above expects.
        const bool changed = row.flash != kFirmware401 || row.model != kKln2_361;
        if (row.applied) {
            EXPECT_FALSE(m_driveSelectionDialog->selectionCancelled());
            EXPECT_EQ(s.selectedFlashIndex, row.flash);
            // The flash number comes from the flash table at the chosen row. The frame rating
            // comes from the inverter table at the 1-based model, its invNum.maximum.
            EXPECT_EQ(s.selectedFlashNumber, s.flashTable[size_t(row.flash)].flashNum);
            EXPECT_EQ(s.selectedInverterIndex, row.model - 1);
            EXPECT_EQ(s.selectedFrameRating, s.inverterTable[size_t(row.model)].invNum.maximum);
            // A new choice starts from the defaults; an unchanged one keeps the user's work.
            EXPECT_EQ(programValue(QStringLiteral("F013")), changed ? whole(10) : whole(42));
            // A new choice clears project 0's modified flag, since every value is a fresh default.
            // An unchanged choice keeps the flag set by the edit.
            EXPECT_EQ(s.projectModified[0], !changed);
        } else {
            // After No, Cancel ran: the program state, F013 and both lists are back on
            // 4.01/KLN2-361.
            EXPECT_TRUE(openAfterNo);
            EXPECT_TRUE(m_driveSelectionDialog->selectionCancelled());
            EXPECT_EQ(s.selectedFlashIndex, kFirmware401);
            EXPECT_EQ(s.selectedInverterIndex, kKln2_361 - 1);
            EXPECT_EQ(s.selectedFrameRating, 361);
            EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
            EXPECT_TRUE(s.projectModified[0]);
            EXPECT_EQ(listedFirmware(), kFirmware401);
            EXPECT_EQ(listedModel(), kKln2_361 - 1);
        }
    }
}

// reject(), which Escape triggers, counts as Cancel: the model row moved to 0 goes back to the
// selection in force.
TEST_F(Selection, EscapeActsAsCancel) {
    m_windows.then(QStringLiteral("Selection"), [&](QDialog &d) {
        m_driveSelectionDialog->modelBox->setCurrentIndex(0);
        d.reject();
    });
    showModal(*m_driveSelectionDialog);
    EXPECT_TRUE(m_driveSelectionDialog->selectionCancelled());
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    EXPECT_EQ(programState().selectedInverterIndex, kKln2_361 - 1);
}

// While the window is shown, standard software locks the firmware list on row 0. Accept then asks
// the firmware question, because the selection was 4.01, and stores flash index 0 with flash
// number 0.
TEST_F(Selection, StandardSoftwareOffersOnlyTheStandardEntry) {
    programState().standardSoftwareOption = true;
    prompts().then(pbYes, kFirmwareQuestion);
    bool firmwareListLocked = false;
    m_windows.then(QStringLiteral("Selection"), [&](QDialog &) {
        firmwareListLocked = !m_driveSelectionDialog->firmwareBox->isEnabled() && listedFirmware() == 0;
        m_driveSelectionDialog->acceptButton->click();
    });
    showModal(*m_driveSelectionDialog);
    EXPECT_TRUE(firmwareListLocked);
    EXPECT_EQ(programState().selectedFlashIndex, 0);
    EXPECT_EQ(programState().selectedFlashNumber, 0);
}

// Offline, Identify first asks whether to set up communication. After No, the setup callback is
// not called, no request goes out and the lists stay put. After Yes, the callback runs and the
// scan proceeds.
TEST_F(Selection, ScanWhileOfflineOffersTheCommunicationSetup) {
    startSim();
    int setups = 0;
    // The callback stands in for the dialog's communication setup; here it counts calls and goes
    // online to the simulator directly.
    m_driveSelectionDialog->setCommunicationSetup([&] {
        ++setups;
        goOnlineDirect();
    });
    select(kFirmware400, kKln2_150);
    const QString question =
        QStringLiteral("You are currently not connected to a KLN2.\r\rWould you like to setup and establish "
                       "communication with the KLN2?");

    prompts().then(pbNo, question);
    m_driveSelectionDialog->show();
    m_driveSelectionDialog->identifyButton->click();
    EXPECT_EQ(setups, 0);
    EXPECT_EQ(requestCount(), 0);
    EXPECT_EQ(listedFirmware(), kFirmware400);

    prompts().then(pbYes, question);
    m_driveSelectionDialog->identifyButton->click();
    EXPECT_EQ(setups, 1);
    // Scan leaves the found starter in the lists for Accept, which then asks.
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    // After a scan the firmware list and the help button are enabled again.
    EXPECT_TRUE(m_driveSelectionDialog->firmwareBox->isEnabled());
    EXPECT_TRUE(m_driveSelectionDialog->helpButton->isEnabled());
    prompts().then(pbYes, kFirmwareQuestion);
    // Accept compares the scanned 4.01 with the 4.00 in force and asks. Yes closes the window and
    // stores flash number 401 and frame rating 361.
    m_driveSelectionDialog->acceptButton->click();
    EXPECT_FALSE(m_driveSelectionDialog->isVisible());
    EXPECT_EQ(programState().selectedFlashNumber, 401);
    EXPECT_EQ(programState().selectedFrameRating, 361);
}

// Scan, after an earlier Scan had put its starter into the lists, against a starter that does
// not identify: the reason is shown (in the link's words when a request failed), and the lists go
// back to the selection in force, so Accept applies nothing that was never read from the starter
// connected now and the program keeps its values.
TEST_F(Selection, FailedScanSaysWhyAndLeavesNothingOfAnEarlierScanForAccept) {
    // Each case pairs a fault with the whole warning expected. Link failures give "could not be
    // identified", the link's reason and a closing line; the unknown firmware gives only its own
    // sentence.
    const struct {
        const char *what;
        std::function<QStringList()> fault;
        QString message;
    } cases[] = {
        {"a starter that does not answer", [] { return QStringList{StarterSim::silence()}; },
         QStringLiteral("The KLN2 could not be identified.\r\rNo response received.\r\rThe lists show the selection in "
                        "force.")},
        {"its model refused", [] { return QStringList{StarterSim::exception(2, addressOf(QStringLiteral("F073")))}; },
         QStringLiteral("The KLN2 could not be identified.\r\rIllegal data address.\r\rThe lists show the selection in "
                        "force.")},
        {"the connection closed",
         [] { return QStringList{StarterSim::closeConnection(1)}; },
         QStringLiteral("The KLN2 could not be identified.\r\rUnable to send request.\nThe connection to the KLN2 was "
                        "closed.\r\rThe lists show the selection in force.")},
        {"a firmware the program does not know",
         [] { return QStringList{StarterSim::setRegister(programState().specialRegisters[srRevision2], 135)}; },
         kFirmwareNotSupported},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Before the fault, a good scan puts 4.01/KLN2-361 into the lists while the selection
        // stays on 4.00/KLN2-150 and F013 on 42.
        select(kFirmware400, kKln2_150);
        edit(QStringLiteral("F013"), whole(42));
        startSim();
        goOnlineDirect();
        m_driveSelectionDialog->show();
        m_driveSelectionDialog->identifyButton->click();
        ASSERT_EQ(listedFirmware(), kFirmware401);
        ASSERT_EQ(listedModel(), kKln2_361 - 1);

        m_sim->setControl(c.fault());
        prompts().then(pbOk, c.message);
        // Under the message the lists show already what Accept would apply.
        bool selectionUnderTheMessage = false;
        // The observer runs as the warning is shown, so it checks that the lists went back before
        // the user answers.
        prompts().setObserver([&](const Prompt &, PromptButton) {
            selectionUnderTheMessage = listedFirmware() == kFirmware400 && listedModel() == kKln2_150 - 1;
        });
        m_driveSelectionDialog->identifyButton->click();
        // The observer is removed at once, so later prompts never call a lambda bound to this
        // iteration's locals.
        prompts().setObserver(nullptr);

        EXPECT_EQ(prompts().shownTexts(), QStringList{c.message});
        EXPECT_TRUE(selectionUnderTheMessage);
        EXPECT_EQ(prompts().shown().value(0).kind, PromptKind::Warning);
        EXPECT_EQ(listedFirmware(), kFirmware400);
        EXPECT_EQ(listedModel(), kKln2_150 - 1);
        EXPECT_TRUE(m_driveSelectionDialog->acceptButton->isEnabled());
        EXPECT_TRUE(m_driveSelectionDialog->identifyButton->isEnabled());
        // Accept asks nothing and keeps the selection and the user's values.
        m_driveSelectionDialog->acceptButton->click();
        EXPECT_FALSE(m_driveSelectionDialog->isVisible());
        EXPECT_EQ(prompts().shown().size(), 1);
        EXPECT_EQ(programState().selectedFlashIndex, kFirmware400);
        EXPECT_EQ(programState().selectedFrameRating, 150);
        EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
        // The prompts, the link and the simulator are torn down, so the next case starts a fresh
        // starter and goes online again.
        prompts().clear();
        m_link->closeCommunications();
        m_sim.reset();
    }
}

// Scan while offline, with a communication setup that did not go online: nothing could reach a
// starter, and the scan says so.
TEST_F(Selection, ScanStillOfflineAfterTheSetupSaysSo) {
    // startSim without goOnlineDirect leaves the program offline. The setup callback only counts,
    // so after Yes the scan still finds no connection, shows a second warning and sends nothing.
    startSim();
    select(kFirmware400, kKln2_150);
    m_driveSelectionDialog->show();
    // The firmware row is moved off the selection, so the test sees the failed scan put it back on
    // 4.00.
    m_driveSelectionDialog->firmwareBox->setCurrentIndex(kFirmware401);
    int setups = 0;
    m_driveSelectionDialog->setCommunicationSetup([&] { ++setups; });
    // The two prompts are scripted in order: the setup question, given here by its opening words,
    // then the failure warning.
    prompts()
        .then(pbYes, QStringLiteral("You are currently not connected to a KLN2.\r\rWould you like"))
        .then(pbOk, QStringLiteral("The KLN2 could not be identified.\r\rYou are currently not connected to a KLN2.\r\r"
                                   "The lists show the selection in force."));
    m_driveSelectionDialog->identifyButton->click();
    EXPECT_EQ(setups, 1);
    // scriptDone means both scripted prompts were used. mismatches holds any shown text that
    // differed and is printed if the check fails.
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
    EXPECT_EQ(prompts().shown().size(), 2);
    EXPECT_EQ(requestCount(), 0);
    EXPECT_EQ(listedFirmware(), kFirmware400);
    EXPECT_EQ(listedModel(), kKln2_150 - 1);
    // The window was opened with show(), not modally, so it is closed here.
    m_driveSelectionDialog->cancel();
}

// After a mode-1 scan, transferScanDataToTable moves the lists to the scanned starter. The
// selection, F013 and the modified flag stay as they were.
TEST_F(Selection, TransferShowsTheStarterWithoutApplyingIt) {
    select(kFirmware400, kKln2_150);
    edit(QStringLiteral("F013"), whole(42));
    m_driveSelectionDialog->followSelection();
    startSim();
    goOnlineDirect();
    ASSERT_TRUE(m_driveSelectionDialog->scandriveprocedure(1));
    m_driveSelectionDialog->transferScanDataToTable();
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    EXPECT_EQ(programState().selectedFlashIndex, kFirmware400);
    EXPECT_EQ(programState().selectedFrameRating, 150);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
    EXPECT_TRUE(programState().projectModified[0]);

    // Shown again, the window offers the selection in force; Accept keeps it as it is.
    m_windows.then(QStringLiteral("Selection"), [&](QDialog &) {
        EXPECT_EQ(listedFirmware(), kFirmware400);
        EXPECT_EQ(listedModel(), kKln2_150 - 1);
        m_driveSelectionDialog->acceptButton->click();
    });
    showModal(*m_driveSelectionDialog);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
}

// Activating a window outside the dialog closes it; activating a child dialog of its own does not.
TEST_F(Selection, ClosesWhenAnotherWindowOfTheProgramTakesOverButNotForItsOwn) {
    m_driveSelectionDialog->show();
    m_driveSelectionDialog->activateWindow();
    QApplication::processEvents();

    // A window the selection opened itself (a message box is its child) leaves it open.
    QWidget own(m_driveSelectionDialog.get(), Qt::Dialog);
    own.show();
    own.activateWindow();
    // Several event passes let activation changes arrive before visibility is checked.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(m_driveSelectionDialog->isVisible());
    own.hide();
    m_driveSelectionDialog->activateWindow();
    QApplication::processEvents();

    // Closing because another window took over leaves selectionCancelled as it was and brings the
    // busy count back to 0.
    const bool cancelledBefore = m_driveSelectionDialog->selectionCancelled();
    QWidget other;
    other.show();
    other.activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(m_driveSelectionDialog->isVisible());
    EXPECT_EQ(m_driveSelectionDialog->selectionCancelled(), cancelledBefore);
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
}

}  // namespace
}  // namespace kln2::test
