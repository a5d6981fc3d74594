// Writing the program memory to the starter: which questions the write asks for which starter
// and selection, and what then arrives in the simulated starter's registers.

#include "drivecommandsfixture.h"

#include "drivemodel/projectfile.h"

namespace kln2::test {
namespace {

// Prompt texts of the write command, matched exactly by the strict prompt script.
const QString kOverwrite = QStringLiteral("Overwrite KLN2 settings?");
const QString kRefused = QStringLiteral(
    "Firmware Version does not match active Firmware Version selected in program.\r\rTo download parameters to the "
    "KLN2 the Firmware Version has to match.");
const QString kAnyway = QStringLiteral(
    "Firmware Version does not match active Firmware Version selected in program.\r\rProceed anyway?");
const QString kModelIndependent = QStringLiteral(
    "KLN2 model does not match KLN2 model selected in this program.\r\rTransmit model independent parameters only? "
    "\r\r");
const QString kSizeDependent = QStringLiteral(
    "Please take into account that some parameters are KLN2 size dependent (e.g. motor settings).\rOnce the KLN2 has "
    "been programmed, download and save the settings to disk.\r\rContinue?");
const QString kNotAKln2 = QStringLiteral(
    "The device connected is not a KLN2.\r\rThis software can only be used in combination with a KLN2.");
const QString kUnableToCommunicate = QStringLiteral("Unable to communicate with the KLN2.");

// The shared command fixture, used as it is.
class WriteCommand : public CommandsFixture {};

// One scripted question and the button that answers it.
struct Answer {
    QString text;
    PromptButton button;
};

// One row per combination of selection, starter and answers. Each row checks the exact questions
// asked, whether a write happened and what it contained.
TEST_F(WriteCommand, DecisionTable) {
    struct Row {
        const char *what;
        // Firmware entry 0 is the standard entry that some rows select.
        int flash;               // selection
        int model;
        bool standardSoftware;   // L1A
        int starterFlash;        // simulator
        int starterModel;
        int starterRevision;     // stored in the revision register instead; 0: the firmware's own
        QList<Answer> answers;   // in the order asked
        bool selectionShown;     // the selection window opens (and is cancelled)
        bool written;
        bool modelDependentLeftOut;
    };
    // Rows where the selection is newer are refused outright, while rows where the starter is
    // newer ask "proceed anyway". A different model may still write its model-independent
    // parameters. Revision values 500 and 99 are both rejected as not a KLN2.
    const Row rows[] = {
        {"same starter", kFirmware401, kKln2_361, false, kFirmware401, kKln2_361, 0, {{kOverwrite, pbYes}}, false,
         true, false},
        {"overwrite refused", kFirmware401, kKln2_361, false, kFirmware401, kKln2_361, 0, {{kOverwrite, pbAbort}},
         false, false, false},
        {"starter newer, proceed", kFirmware400, kKln2_361, false, kFirmware401, kKln2_361, 0,
         {{kOverwrite, pbYes}, {kAnyway, pbYes}}, false, true, false},
        {"starter newer, choose again", kFirmware400, kKln2_361, false, kFirmware401, kKln2_361, 0,
         {{kOverwrite, pbYes}, {kAnyway, pbNo}}, true, false, false},
        {"selection newer", kFirmware401, kKln2_361, false, kFirmware400, kKln2_361, 0,
         {{kOverwrite, pbYes}, {kRefused, pbOk}}, false, false, false},
        {"standard entry selected", 0, kKln2_361, false, kFirmware401, kKln2_361, 0, {{kOverwrite, pbYes}}, false,
         true, false},
        {"standard software", 0, kKln2_361, true, kFirmware401, kKln2_361, 0, {{kOverwrite, pbYes}}, false, true,
         false},
        {"standard software, older firmware chosen", kFirmware400, kKln2_361, true, kFirmware401, kKln2_361, 0,
         {{kOverwrite, pbYes}}, false, true, false},
        {"other model, model-independent only", kFirmware401, kKln2_150, false, kFirmware401, kKln2_361, 0,
         {{kOverwrite, pbYes}, {kModelIndependent, pbYes}, {kSizeDependent, pbYes}}, false, true, true},
        {"other model, refused", kFirmware401, kKln2_150, false, kFirmware401, kKln2_361, 0,
         {{kOverwrite, pbYes}, {kModelIndependent, pbAbort}}, false, false, false},
        {"other model, not continued", kFirmware401, kKln2_150, false, kFirmware401, kKln2_361, 0,
         {{kOverwrite, pbYes}, {kModelIndependent, pbYes}, {kSizeDependent, pbAbort}}, false, false, false},
        {"starter number 500", kFirmware401, kKln2_361, false, kFirmware401, kKln2_361, 500,
         {{kOverwrite, pbYes}, {kNotAKln2, pbOk}, {kUnableToCommunicate, pbOk}}, false, false, false},
        {"starter number 99", kFirmware401, kKln2_361, false, kFirmware401, kKln2_361, 99,
         {{kOverwrite, pbYes}, {kNotAKln2, pbOk}, {kUnableToCommunicate, pbOk}}, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        select(row.flash, row.model);
        // The standard-software option lets a write go through even when the selected firmware is
        // older.
        programState().standardSoftwareOption = row.standardSoftware;
        // Two values that differ from the defaults, for finding in the written registers.
        edit(QStringLiteral("F013"), whole(42));
        edit(QStringLiteral("F020"), whole(7));
        StarterSim::Setup setup;
        setup.firmwareIndex = row.starterFlash;
        setup.model = row.starterModel;
        // The revision register is overwritten only when the row gives a nonzero value.
        if (row.starterRevision)
            setup.commands << StarterSim::setRegister(programState().specialRegisters[srRevision2], row.starterRevision);
        startSim(setup);
        goOnlineDirect();
        // Drops any records left from earlier steps, so that shown() lists only the write's
        // questions.
        prompts().clear();
        for (const Answer &a : row.answers)
            prompts().then(a.button, a.text);
        if (row.selectionShown)
            m_windows.then(QStringLiteral("Selection"), cancelSelection());

        trigger("WriteToStarter");

        QStringList asked;
        for (const Prompt &p : prompts().shown())
            asked << p.text;
        QStringList expected;
        for (const Answer &a : row.answers)
            expected << a.text;
        // The questions asked must be exactly the scripted ones, in order.
        EXPECT_EQ(asked, expected);
        EXPECT_TRUE(prompts().scriptDone());

        const QMap<int, int> written = writtenRegisters();
        if (!row.written) {
            // A refused write must leave no successful register write in the log.
            EXPECT_TRUE(written.isEmpty()) << written.size() << " registers written";
        } else {
            EXPECT_EQ(written.value(addressOf(QStringLiteral("F013")), -1), 42);
            EXPECT_EQ(written.value(addressOf(QStringLiteral("F020")), -1), 7);
            // Everything written is the program's value, and the set went out as a whole.
            for (int slot = 1; slot <= programState().prmCount; ++slot) {
                const int address = programState().prmTable[size_t(slot)]->prmaddr;
                if (written.contains(address) && address != addressOf(QStringLiteral("F072"))) {
                    EXPECT_EQ(written[address], parameterToRegister(slot, 0)) << address;
                }
            }
            // F001 and F074 are written unless the row leaves out model-dependent parameters. F110
            // is always written.
            EXPECT_EQ(written.contains(addressOf(QStringLiteral("F001"))), !row.modelDependentLeftOut);
            EXPECT_EQ(written.contains(addressOf(QStringLiteral("F074"))), !row.modelDependentLeftOut);
            EXPECT_TRUE(written.contains(addressOf(QStringLiteral("F110"))));
        }
        // Refusing the first (overwrite) question happens before any contact with the starter.
        if (row.answers.first().button != pbYes) {
            EXPECT_EQ(requestCount(), 0);
        }
        // The write never changes the program memory or the selection.
        EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
        // Even the "choose again" row, whose selection window was cancelled, keeps the selection.
        EXPECT_EQ(programState().selectedFlashIndex, row.flash);
        EXPECT_EQ(programState().selectedInverterIndex, row.model - 1);
        EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
        // Stops the simulator, marks the program offline and closes the gateway, so that the next
        // row opens a fresh link.
        m_sim.reset();
        programState().commOnline = false;
        m_link->gateway().close();
    }
}

// Offline, the write first opens the setup window. Cancelling it produces the offline message and
// sends nothing.
TEST_F(WriteCommand, OfflineTheSetupComesFirstAndStillOfflineTheWriteEnds) {
    startSim();
    m_windows.then(QStringLiteral("Communication Setup"), [this](QDialog &) { m_serialSetup->cancelButton->click(); });
    prompts().then(pbOk, QStringLiteral(
                             "You are currently offline, please go online to write the parameters to the KLN2."));
    trigger("WriteToStarter");
    EXPECT_EQ(requestCount(), 0);

    // Going online in the setup window carries on with the write.
    m_windows.then(QStringLiteral("Communication Setup"), setupWindowToSimulator());
    prompts().then(pbYes, kOverwrite);
    trigger("WriteToStarter");
    EXPECT_TRUE(programState().commOnline);
    EXPECT_FALSE(writtenRegisters().isEmpty());
}

TEST_F(WriteCommand, AnOpenedBackupGoesToTheStarterOnRequest) {
    edit(QStringLiteral("F013"), whole(42));
    const QString file = m_env.file(QStringLiteral("saved.KLN2B"));
    // Scripted before the file is written, because writing the project asks this question.
    prompts().then(pbNo, QStringLiteral("Would you like to change or view the project information"));
    ASSERT_TRUE(writeProjectFile(programState().prmTable, file));
    select(kFirmware401, kKln2_361);
    startSim();
    goOnlineDirect();

    // The open-file dialog returns the saved backup. Its F013 of 42 is then offered for download
    // and confirmed for overwrite.
    m_files.then(file);
    prompts()
        .then(pbYes, QStringLiteral("Would you like to download the backup parameters to the KLN2?"))
        .then(pbYes, kOverwrite);
    m_form->project().openBackup();
    EXPECT_EQ(writtenRegisters().value(addressOf(QStringLiteral("F013")), -1), 42);
}

// While the write waits at the overwrite question, further read and write commands are ignored,
// because a transfer is already running.
TEST_F(WriteCommand, AnotherCommandWhileTheWriteWaitsIsIgnored) {
    startSim();
    goOnlineDirect();
    int busyDuringQuestion = -1;
    // The observer runs when the question is shown. At that point it records the busy count and
    // fires both commands.
    prompts().setObserver([&](const Prompt &p, PromptButton) {
        if (p.text != kOverwrite)
            return;
        busyDuringQuestion = programState().transferBusyCount.loadAcquire();
        // A read and a second write asked for while the first write is under way.
        m_form->command(QStringLiteral("ReadFromStarter"))->trigger();
        m_form->command(QStringLiteral("WriteToStarter"))->trigger();
    });
    prompts().then(pbYes, kOverwrite);
    trigger("WriteToStarter");
    // One transfer is under way while the question waits.
    EXPECT_EQ(busyDuringQuestion, 1);
    // The second write asked no question of its own.
    EXPECT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
    // The one write went out; nothing was read back.
    const auto requests = m_sim->requests();
    for (const auto &r : requests)
        if (r[QStringLiteral("function")].toInt() == 3) {
            EXPECT_LT(r[QStringLiteral("count")].toInt(), 3) << "a whole-set read ran";
        }
}

}  // namespace
}  // namespace kln2::test
