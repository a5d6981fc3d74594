// The check before a single write: going online through the stored link settings, the drive
// identification, and the firmware and model questions with their answers.

#include "transfer_fixture.h"

#include <QApplication>
#include <QWidget>

namespace kln2 {
namespace {

using test::StarterSim;

// Every test here calls checkDriveBeforeTransmit and sets firmware, frame rating or found on
// m_drive beforehand. The check reads the identification from that host, not from a link.
class TransferCheck : public test::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        programState().commOnline = true;  // the identification is the host's; no link is needed here
        // From here on, m_drive answers the identification questions; each case edits its fields
        // before the check.
        setCommHost(&m_drive);
    }
};

// This text is shown with no choice, and the check then fails. The texts are compared whole with
// the shown prompts, so a single changed character fails the tests.
const QString kFirmwareRefused = QStringLiteral(
    "Firmware Version does not match Firmware Version selected in Program. Use KLN2 setup to change Firmware Version.");
const QString kFirmwareQuestion =
    QStringLiteral("Firmware Version does not match Firmware Version selected in program. Proceed anyway?");
// The lines of these texts are separated by '\r'.
const QString kModelQuestion = QStringLiteral(
    "The KLN2 model connected does not match the model selected in program.\rTransmit non-KVA dependent parameters "
    "only?");
// This is shown only after Yes to the model question. The second Yes accepts the transfer.
const QString kModelWarning = QStringLiteral(
    "Please take into account that certain parameters (e.g. motor related parameters are KLN2 dependent.\rOnce the "
    "KLN2 has been programmed, download and save the parameters to a file.\r\rContinue?");

TEST_F(TransferCheck, FirmwareOfTheDriveAgainstTheSelection) {
    const int selected = programState().selectedFlashNumber;
    // Every firmware case is laid out around a selection of 401, so a different default would
    // invalidate the table.
    ASSERT_EQ(selected, 401);
    struct Case {
        int driveFirmware;
        bool standardSoftware;
        PromptButton answer;  // to the question, when there is one
        QStringList shown;
        bool result;
    } cases[] = {
        {401, false, pbNone, {}, true},
        {402, false, pbYes, {kFirmwareQuestion}, true},
        {499, false, pbNo, {kFirmwareQuestion}, false},
        {400, false, pbNone, {kFirmwareRefused}, false},   // older than the selection
        {500, false, pbNone, {kFirmwareRefused}, false},   // no firmware the program knows
        {-1, false, pbNone, {kFirmwareRefused}, false},
        {300, true, pbNone, {}, true},                      // the standard software takes any
    };
    for (const Case &c : cases) {
        prompts().clear();
        // One answer is queued for each expected prompt. A refusal has nothing to choose, so it
        // gets OK.
        for (int i = 0; i < c.shown.size(); ++i)
            prompts().then(c.answer != pbNone ? c.answer : pbOk);
        m_drive.firmware = c.driveFirmware;
        programState().standardSoftwareOption = c.standardSoftware;
        EXPECT_EQ(checkDriveBeforeTransmit(m_link, 1), c.result) << c.driveFirmware;
        EXPECT_EQ(prompts().shownTexts(), c.shown) << c.driveFirmware;
        // The mode passed as the second argument reaches the drive in every case, including
        // refusals.
        EXPECT_EQ(m_drive.lastMode, 1);
    }
}

TEST_F(TransferCheck, ModelOfTheDriveAgainstTheSelection) {
    struct Case {
        int frameRating;
        QList<PromptButton> answers;
        int questions;
        bool result;
        bool modelIndependentOnly;
    } cases[] = {
        {361, {}, 0, true, false},
        {18, {pbYes, pbYes}, 2, true, true},
        {18, {pbAbort}, 1, false, false},
        {18, {pbYes, pbAbort}, 2, false, false},
        {-1, {pbYes, pbYes}, 2, true, true},
    };
    for (const Case &c : cases) {
        prompts().clear();
        for (PromptButton answer : c.answers)
            prompts().then(answer);
        m_drive.frameRating = c.frameRating;
        EXPECT_EQ(checkDriveBeforeTransmit(m_link, 1), c.result) << c.frameRating;
        // mid keeps the first `questions` texts. An Abort on the model question therefore means
        // the warning never appears.
        EXPECT_EQ(prompts().shownTexts(), (QStringList{kModelQuestion, kModelWarning}.mid(0, c.questions)));
        // The false expected after a Yes, Yes case shows that the flag does not carry over from
        // one check to the next.
        EXPECT_EQ(commStateData().modelIndependentOnly, c.modelIndependentOnly) << c.frameRating;
    }

    // Without a selected model there is nothing to compare.
    prompts().clear();
    // A selected frame rating of 0 means no model is selected, so even the mismatching 18 passes
    // without a question.
    programState().selectedFrameRating = 0;
    m_drive.frameRating = 18;
    EXPECT_TRUE(checkDriveBeforeTransmit(m_link, 1));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The check itself shows nothing for a drive that was not found; it only returns false.
TEST_F(TransferCheck, UnidentifiedDriveIsRefusedWithoutAWordOfItsOwn) {
    m_drive.found = false;
    EXPECT_FALSE(checkDriveBeforeTransmit(m_link, 1));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(TransferCheck, OfflineGoesOnlineWithTheStoredLinkFirst) {
    StarterSim::Setup setup;
    m_sim = std::make_unique<StarterSim>(setup);
    ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
    // The link settings the user stored for the simulator.
    m_link.prepareToShow();
    DriveLinkSettings stored = m_link.settings();
    stored.medium = 1;
    stored.tcpInterface = 4;
    stored.tcpHost = QStringLiteral("127.0.0.1");
    stored.tcpPort = m_sim->port();
    m_link.setSettings(stored);
    // These settings are stored as the user's. The link is then moved to others with medium 0 and
    // no host.
    m_link.saveBaud();
    // What the link holds now is not what was stored.
    DriveLinkSettings elsewhere = stored;
    elsewhere.medium = 0;
    elsewhere.tcpHost.clear();
    m_link.setSettings(elsewhere);

    // Going offline forces the check to open the link first. It can reach the simulator only
    // through the stored settings, because the current ones name no host.
    programState().commOnline = false;
    EXPECT_TRUE(checkDriveBeforeTransmit(m_link, 1));
    EXPECT_TRUE(programState().commOnline);
    EXPECT_TRUE(m_link.isConnected());
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(" | ").toStdString();
    // Going online must not open any window, such as a settings dialog.
    for (const QWidget *shown : QApplication::topLevelWidgets())
        EXPECT_FALSE(shown->isVisible()) << "no window opens: " << shown->objectName().toStdString();
}

}  // namespace
}  // namespace kln2
