// The drive and firmware selection window: identification against the simulated starter, the
// lists, Accept and Cancel, the standard software, and when the window closes by itself.

#include "drivecommandsfixture.h"

#include "comm/driveservices.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

namespace kln2::test {
namespace {

// These texts are handed to prompts().then together with the button that answers the box; the
// first comes from a failed identification, the two questions from Accept when the chosen model or
// firmware differs from the selection in force.
const QString kFirmwareNotSupported = QStringLiteral("Firmware Version not supported by program.");
const QString kModelQuestion = QStringLiteral("The KLN2 model has been changed");
const QString kFirmwareQuestion = QStringLiteral("The KLN2 firmware has been changed");

// The model list is 0-based while the kKln2_* constants and the inverter table are 1-based, so
// every comparison of listedModel() subtracts 1.
class Selection : public DriveFixture {
protected:
    int listedFirmware() const { return ctrlMeth->FLASHNO->currentIndex(); }
    int listedModel() const { return ctrlMeth->DriveType->currentIndex(); }
};

// Starting state of the fixture: 4.01 and the 361 model are selected, and the firmware list puts
// Standard Firmware at entry 0 and 4.01 at entry 18.
TEST_F(Selection, ListsHoldEveryFirmwareAndModelAndFollowTheSelection) {
    EXPECT_EQ(ctrlMeth->windowTitle(), QStringLiteral("Selection"));
    ASSERT_EQ(ctrlMeth->FLASHNO->count(), 19);
    EXPECT_EQ(ctrlMeth->FLASHNO->itemText(0), QStringLiteral("Standard Firmware"));
    EXPECT_EQ(ctrlMeth->FLASHNO->itemText(18), QStringLiteral("4.01"));
    ASSERT_EQ(ctrlMeth->DriveType->count(), 21);
    EXPECT_EQ(ctrlMeth->DriveType->itemText(13), QStringLiteral("KLN2-361 Soft Starter"));
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
}

// FollowSelection first puts the lists on the 400/150 selection, so the test can see whether a
// scan moved them.
TEST_F(Selection, IdentificationOfTheStarterMovesTheListsOnlyForTheScanButton) {
    select(kFirmware400, kKln2_150);
    ctrlMeth->FollowSelection();
    startSim();
    goOnlineDirect();

    // Mode 1 only records what the starter reported: firmware 401 and frame 361, with flashIndex
    // and modelIndex as the matching list positions.
    ASSERT_TRUE(ctrlMeth->scandriveprocedure(1));
    const DriveIdentification &found = ctrlMeth->identification();
    EXPECT_EQ(found.firmware, 401);
    EXPECT_EQ(found.frameRating, 361);
    EXPECT_EQ(found.flashIndex, kFirmware401);
    EXPECT_EQ(found.modelIndex, kKln2_361 - 1);
    EXPECT_EQ(found.controlMode, 0);
    // Mode 1 leaves the lists on the selection, and the selection as it was.
    EXPECT_EQ(listedFirmware(), kFirmware400);
    EXPECT_EQ(listedModel(), kKln2_150 - 1);
    EXPECT_EQ(State().SelectedFrameRating, 150);

    // Mode 0 also moves the lists to the starter, but SelectedFlashIndex still reads 400: only
    // Accept changes the selection. A successful scan shows no box and leaves both buttons
    // enabled.
    ASSERT_TRUE(ctrlMeth->scandriveprocedure(0));
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    EXPECT_EQ(State().SelectedFlashIndex, kFirmware400);
    EXPECT_TRUE(ctrlMeth->CtrlOK->isEnabled());
    EXPECT_TRUE(ctrlMeth->ScanDrive->isEnabled());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// With StandardSoftwareOption on, the scan reports firmware 0 at list entry 0 and keeps the
// option. Once the 4.01 flash entry is marked as a 1500 V unit, the next scan clears the option
// and reports 401 as read.
TEST_F(Selection, StandardSoftwareGivesTheStandardEntryUnlessTheUnitIsA1500VoltOne) {
    startSim();
    goOnlineDirect();
    ProgramState &s = State();
    s.StandardSoftwareOption = true;
    ASSERT_TRUE(ctrlMeth->scandriveprocedure(0));
    EXPECT_EQ(ctrlMeth->identification().firmware, 0);
    EXPECT_EQ(ctrlMeth->identification().flashIndex, 0);
    EXPECT_EQ(listedFirmware(), 0);
    EXPECT_TRUE(s.StandardSoftwareOption);

    s.FlashTable[kFirmware401].boolUnit1500V = true;
    ASSERT_TRUE(ctrlMeth->scandriveprocedure(0));
    EXPECT_FALSE(s.StandardSoftwareOption);
    EXPECT_EQ(ctrlMeth->identification().firmware, 401);
    EXPECT_EQ(ctrlMeth->identification().flashIndex, kFirmware401);
    EXPECT_EQ(listedFirmware(), kFirmware401);
}

TEST_F(Selection, FirmwareTheProgramDoesNotKnowIsRefusedAndNeverListed) {
    startSim();
    goOnlineDirect();
    // The revision register is given a value the flash table has no entry for. The scan then fails
    // with a Warning box answered OK, and the list keeps its 19 entries and its position.
    sim->setControl({StarterSim::setRegister(State().SpecialRegisters[srRevision2], 135)});
    prompts().then(pbOk, kFirmwareNotSupported);
    EXPECT_FALSE(ctrlMeth->scandriveprocedure(0));
    EXPECT_EQ(prompts().shown().last().kind, PromptKind::Warning);
    EXPECT_EQ(ctrlMeth->FLASHNO->count(), 19);
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_TRUE(ctrlMeth->CtrlOK->isEnabled());

    // A starter that does not answer fails without a word from the selection.
    sim->setControl({StarterSim::silence()});
    // With no answer from the starter, identification falls back to -1 in both fields, and the box
    // count stays at 1 from the earlier warning.
    EXPECT_FALSE(ctrlMeth->scandriveprocedure(1));
    EXPECT_EQ(ctrlMeth->identification().firmware, -1);
    EXPECT_EQ(ctrlMeth->identification().frameRating, -1);
    EXPECT_EQ(prompts().shown().size(), 1);
}

// Each row starts from 4.01/361 with F013 edited to 42, opens the window modally, picks the row's
// entries and presses Accept. If the window is still visible after a No, Cancel is pressed.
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
        select(kFirmware401, kKln2_361);
        edit(QStringLiteral("F013"), whole(42));
        // The "both" row expects only the firmware question, so a firmware change is asked about
        // before, or instead of, a model change.
        if (!row.question.isEmpty())
            prompts().then(row.answer, row.question);
        bool openAfterNo = false;
        int busyWhileShown = -1;
        windows.then(QStringLiteral("Selection"), [&](QDialog &) {
            // Read while the window is open: the window holds TransferBusyCount at 1, and closing
            // it must bring the count back to 0.
            busyWhileShown = State().TransferBusyCount.loadAcquire();
            ctrlMeth->FLASHNO->setCurrentIndex(row.flash);
            ctrlMeth->DriveType->setCurrentIndex(row.model - 1);
            ctrlMeth->CtrlOK->click();
            if (ctrlMeth->isVisible()) {
                openAfterNo = true;
                ctrlMeth->Cancel->click();
            }
        });
        showModal(*ctrlMeth);
        const ProgramState &s = State();
        EXPECT_EQ(busyWhileShown, 1);
        EXPECT_EQ(s.TransferBusyCount.loadAcquire(), 0);
        // False only for the "unchanged" row.
        const bool changed = row.flash != kFirmware401 || row.model != kKln2_361;
        if (row.applied) {
            EXPECT_FALSE(ctrlMeth->selectionCancelled());
            EXPECT_EQ(s.SelectedFlashIndex, row.flash);
            EXPECT_EQ(s.SelectedFlashNumber, s.FlashTable[size_t(row.flash)].FlashNum);
            EXPECT_EQ(s.SelectedInverterIndex, row.model - 1);
            // The inverter table is indexed by the 1-based model, so for kKln2_361 the frame
            // rating is the table maximum, 361, checked in the refused branch.
            EXPECT_EQ(s.SelectedFrameRating, s.InverterTable[size_t(row.model)].InvNum.Maximum);
            // A new choice starts from the defaults; an unchanged one keeps the user's work.
            EXPECT_EQ(programValue(QStringLiteral("F013")), changed ? whole(10) : whole(42));
            // A new choice reloads defaults and clears the modified flag. For "model only", F013
            // becomes 10 and the flag is false; "unchanged" keeps 42 and the flag stays set.
            EXPECT_EQ(s.ProjectModified[0], !changed);
        } else {
            // No keeps the window open; Cancel then puts the lists back on 4.01/361 and leaves the
            // selection and the edited value untouched.
            EXPECT_TRUE(openAfterNo);
            EXPECT_TRUE(ctrlMeth->selectionCancelled());
            EXPECT_EQ(s.SelectedFlashIndex, kFirmware401);
            EXPECT_EQ(s.SelectedInverterIndex, kKln2_361 - 1);
            EXPECT_EQ(s.SelectedFrameRating, 361);
            EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
            EXPECT_TRUE(s.ProjectModified[0]);
            EXPECT_EQ(listedFirmware(), kFirmware401);
            EXPECT_EQ(listedModel(), kKln2_361 - 1);
        }
    }
}

// reject() is the path Escape takes; after the model list is moved to entry 0, it restores the
// list just as Cancel does.
TEST_F(Selection, EscapeActsAsCancel) {
    windows.then(QStringLiteral("Selection"), [&](QDialog &d) {
        ctrlMeth->DriveType->setCurrentIndex(0);
        d.reject();
    });
    showModal(*ctrlMeth);
    EXPECT_TRUE(ctrlMeth->selectionCancelled());
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    EXPECT_EQ(State().SelectedInverterIndex, kKln2_361 - 1);
}

// With the option on, the firmware list opens disabled at entry 0. Accept then asks the firmware
// question, because entry 0 differs from the 4.01 selection, and Yes selects flash number 0.
TEST_F(Selection, StandardSoftwareOffersOnlyTheStandardEntry) {
    State().StandardSoftwareOption = true;
    prompts().then(pbYes, kFirmwareQuestion);
    bool firmwareListLocked = false;
    windows.then(QStringLiteral("Selection"), [&](QDialog &) {
        firmwareListLocked = !ctrlMeth->FLASHNO->isEnabled() && listedFirmware() == 0;
        ctrlMeth->CtrlOK->click();
    });
    showModal(*ctrlMeth);
    EXPECT_TRUE(firmwareListLocked);
    EXPECT_EQ(State().SelectedFlashIndex, 0);
    EXPECT_EQ(State().SelectedFlashNumber, 0);
}

TEST_F(Selection, ScanWhileOfflineOffersTheCommunicationSetup) {
    startSim();
    int setups = 0;
    // Replaces the setup step with a counter that goes online directly, so the test sees whether
    // the scan called it.
    ctrlMeth->setCommunicationSetup([&] {
        ++setups;
        goOnlineDirect();
    });
    select(kFirmware400, kKln2_150);
    const QString question =
        QStringLiteral("You are currently not connected to a KLN2.\r\rWould you like to setup and establish "
                       "communication with the KLN2?");

    // Answering No runs no setup, sends no request to the simulator and leaves the lists where
    // they were.
    prompts().then(pbNo, question);
    ctrlMeth->show();
    ctrlMeth->ScanDrive->click();
    EXPECT_EQ(setups, 0);
    EXPECT_EQ(requestCount(), 0);
    EXPECT_EQ(listedFirmware(), kFirmware400);

    // With Yes, setup runs once and the scan then continues on the new connection.
    prompts().then(pbYes, question);
    ctrlMeth->ScanDrive->click();
    EXPECT_EQ(setups, 1);
    // Scan leaves the found starter in the lists for Accept, which then asks.
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    // Once the scan ends, the controls it used are enabled again.
    EXPECT_TRUE(ctrlMeth->FLASHNO->isEnabled());
    EXPECT_TRUE(ctrlMeth->Help->isEnabled());
    // Accept asks because the lists moved from 400 to 401; Yes applies 401/361 and closes the
    // window.
    prompts().then(pbYes, kFirmwareQuestion);
    ctrlMeth->CtrlOK->click();
    EXPECT_FALSE(ctrlMeth->isVisible());
    EXPECT_EQ(State().SelectedFlashNumber, 401);
    EXPECT_EQ(State().SelectedFrameRating, 361);
}

TEST_F(Selection, TransferShowsTheStarterWithoutApplyingIt) {
    select(kFirmware400, kKln2_150);
    edit(QStringLiteral("F013"), whole(42));
    ctrlMeth->FollowSelection();
    startSim();
    goOnlineDirect();
    ASSERT_TRUE(ctrlMeth->scandriveprocedure(1));
    // Copies the identification into the lists only: the selection, F013 and the modified flag
    // stay as they were.
    ctrlMeth->Transfer_ScanData_to_Table();
    EXPECT_EQ(listedFirmware(), kFirmware401);
    EXPECT_EQ(listedModel(), kKln2_361 - 1);
    EXPECT_EQ(State().SelectedFlashIndex, kFirmware400);
    EXPECT_EQ(State().SelectedFrameRating, 150);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
    EXPECT_TRUE(State().ProjectModified[0]);

    // Shown again, the window offers the selection in force; Accept keeps it as it is.
    windows.then(QStringLiteral("Selection"), [&](QDialog &) {
        EXPECT_EQ(listedFirmware(), kFirmware400);
        EXPECT_EQ(listedModel(), kKln2_150 - 1);
        ctrlMeth->CtrlOK->click();
    });
    showModal(*ctrlMeth);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
}

// The window closes itself when an unrelated top-level window becomes active, but not when a
// dialog parented to it does.
TEST_F(Selection, ClosesWhenAnotherWindowOfTheProgramTakesOverButNotForItsOwn) {
    ctrlMeth->show();
    ctrlMeth->activateWindow();
    QApplication::processEvents();

    // A window the selection opened itself (a message box is its child) leaves it open.
    QWidget own(ctrlMeth.get(), Qt::Dialog);
    own.show();
    own.activateWindow();
    // Activation changes are delivered over several event passes, so the loop runs a few before
    // the check.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(ctrlMeth->isVisible());
    own.hide();
    ctrlMeth->activateWindow();
    QApplication::processEvents();

    const bool cancelledBefore = ctrlMeth->selectionCancelled();
    QWidget other;
    other.show();
    other.activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(ctrlMeth->isVisible());
    // Closing this way leaves the cancelled flag unchanged and gives up the busy count.
    EXPECT_EQ(ctrlMeth->selectionCancelled(), cancelledBefore);
    EXPECT_EQ(State().TransferBusyCount.loadAcquire(), 0);
}

}  // namespace
}  // namespace kln2::test
