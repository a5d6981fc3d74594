// Comparing the program memory with the starter (also after loading a project file), and the
// backup of the starter's set to a file.

#include "drivecommandsfixture.h"

#include "drivemodel/projectfile.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QStackedWidget>

namespace kln2::test {
namespace {

// Prompt texts the commands show, matched word for word by the prompt script.
const QString kUnableToCommunicate = QStringLiteral("Unable to communicate with the KLN2.");
const QString kSaveQuestion = QStringLiteral("Save KLN2 active parameter settings?");
const QString kInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

class CompareCommand : public CommandsFixture {
protected:
    // Starts a simulated starter with the given firmware, model and register script, then takes
    // the program online to it directly.
    void startStarter(QStringList simCommands = {}, int flash = kFirmware401, int model = kKln2_361) {
        StarterSim::Setup setup;
        setup.firmwareIndex = flash;
        setup.model = model;
        setup.commands = simCommands;
        startSim(setup);
        goOnlineDirect();
    }
    // The parameters whose starter cell the grid marks as different from the program's. The
    // program's calendar shows the computer's clock, which never is the starter's, so the six
    // clock parameters are left out.
    QStringList markedRows() const {
        static const QStringList clock{"F075", "F076", "F077", "F078", "F079", "F080"};
        QStringList out;
        // Walks the grid rows, maps each row to its parameter slot, and collects the ids whose
        // starter cell carries a background colour.
        for (int row = 0; row < grid().rowCount(); ++row) {
            const QString id = programState().prmTable[size_t(grid().slotOfRow(row))]->saveId;
            if (!clock.contains(id) &&
                grid().data(grid().index(row, ParameterGridModel::DriveSetting), Qt::BackgroundRole).isValid())
                out << id;
        }
        return out;
    }
    // The recent-documents list file in the data folder; the file commands below must not create
    // it.
    QString recentDocumentsFile() const { return QDir(paths::dataFolder()).filePath(QStringLiteral("KLN2DALTO_RecentDocuments.ini")); }
};

TEST_F(CompareCommand, DifferencesAreMarkedExactlyWhereTheStarterDiffers) {
    // Registers 1013 and 1020 set to non-default values; the grid shows them as F013 and F020.
    startStarter({StarterSim::setRegister(1013, 77), StarterSim::setRegister(1020, 9)});
    // The program differs from the starter's defaults in one more place.
    edit(QStringLiteral("F025"), whole(61));
    trigger("CompareWithStarter");

    // Overview mode 2 is what a completed comparison leaves; 0 is the program view left by a
    // failed or cancelled one.
    EXPECT_EQ(m_form->parameters()->overviewMode(), 2);
    EXPECT_EQ(markedRows(), (QStringList{"F013", "F020", "F025"}));
    EXPECT_EQ(driveValue(QStringLiteral("F013")), whole(77));
    EXPECT_TRUE(gridCell(QStringLiteral("F013"), ParameterGridModel::DriveSetting).startsWith(QStringLiteral("77")));
    // The program memory stays as it was.
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(10));
    EXPECT_EQ(programValue(QStringLiteral("F025")), whole(61));
    // The edit before the comparison keeps the project marked modified; comparing does not clear
    // that flag.
    EXPECT_TRUE(programState().projectModified[0]);
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), MainWindow::ParametersPageIndex);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(CompareCommand, AValueTheProgramRefusesStaysAsTheStarterSentIt) {
    // 7 is a value the program rejects for F003: it warns once and skips it, yet the starter
    // column keeps 7 and still marks the row.
    startStarter({StarterSim::setRegister(1003, 7)});
    prompts().then(pbOk, QStringLiteral("Unknown parameter setting (7) for Overload Class During Start\rParameter skipped."));
    trigger("CompareWithStarter");
    EXPECT_EQ(driveValue(QStringLiteral("F003")), whole(7));
    EXPECT_EQ(gridCell(QStringLiteral("F003"), ParameterGridModel::DriveSetting).left(1), QStringLiteral("7"));
    EXPECT_TRUE(markedDifferent(QStringLiteral("F003")));
    EXPECT_EQ(markedRows(), QStringList{"F003"});
}

TEST_F(CompareCommand, ASilentStarterLeavesTheProgramView) {
    // The starter answers nothing, so the command reports it cannot communicate and falls back to
    // the program view with no marks.
    startStarter({StarterSim::silence()});
    prompts().then(pbOk, kUnableToCommunicate);
    trigger("CompareWithStarter");
    EXPECT_EQ(m_form->parameters()->overviewMode(), 0);
    EXPECT_TRUE(markedRows().isEmpty());
}

TEST_F(CompareCommand, FirmwareAndModelQuestions) {
    const QString newer =
        QStringLiteral("Firmware Version does not match Firmware Version selected in Program! Proceed anyway?");
    const QString older = QStringLiteral(
        "Firmware Version does not match Firmware Version selected in program. Please use KLN2 setup to change "
        "Firmware Version.");
    const QString model =
        QStringLiteral("The KLN2 model connected does not match the model selected in program. Proceed?");
    struct Row {
        const char *what;
        int flash;
        int modelSelected;
        int starterFlash;
        QList<std::pair<QString, PromptButton>> answers;
        bool selectionShown;
        bool compared;
    };
    // Flash and model are what the program has selected; starterFlash is what the simulator
    // reports. A newer starter asks whether to proceed, an older one only informs and opens the
    // selection, and another model asks with Yes or Abort.
    const Row rows[] = {
        {"starter newer, proceed", kFirmware400, kKln2_361, kFirmware401, {{newer, pbYes}}, false, true},
        {"starter newer, selection cancelled", kFirmware400, kKln2_361, kFirmware401, {{newer, pbNo}}, true, false},
        {"starter older", kFirmware401, kKln2_361, kFirmware400, {{older, pbOk}}, true, false},
        {"other model, proceed", kFirmware401, kKln2_150, kFirmware401, {{model, pbYes}}, false, true},
        {"other model, abort", kFirmware401, kKln2_150, kFirmware401, {{model, pbAbort}}, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        select(row.flash, row.modelSelected);
        m_form->parameters()->setOverviewMode(0);
        startStarter({StarterSim::setRegister(1013, 77)}, row.starterFlash);
        // Answers are queued in the order the prompts are expected; scriptDone() below fails if
        // any was left unused.
        for (const auto &[text, answer] : row.answers)
            prompts().then(answer, text);
        // The selection window is scripted only for the rows that open it, and it is cancelled
        // there.
        if (row.selectionShown)
            m_windows.then(QStringLiteral("Selection"), cancelSelection());
        trigger("CompareWithStarter");
        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_EQ(m_form->parameters()->overviewMode(), row.compared ? 2 : 0);
        // F013 reads 77 in the starter column only when the comparison ran.
        EXPECT_EQ(driveValue(QStringLiteral("F013")) == whole(77), row.compared);
        // A read is the identification's few registers; a comparison reads blocks of them.
        bool blockRead = false;
        for (const auto &r : m_sim->requests())
            blockRead = blockRead || r[QStringLiteral("count")].toInt() > 2;
        EXPECT_EQ(blockRead, row.compared);
        // Even when the user proceeds, the selected firmware is left as it was.
        EXPECT_EQ(programState().selectedFlashIndex, row.flash);
        // The simulator, online flag and link are dropped so the next row's startStarter connects
        // from scratch.
        m_sim.reset();
        programState().commOnline = false;
        m_link->gateway().close();
    }
}

// Variant whose projects are written with the program's own file writer.
class CompareFileCommand : public CompareCommand {
protected:
    // A project of a 4.01 KLN2-361 with F013 = 55, written through the program's writer.
    QString writeProject() {
        select(kFirmware401, kKln2_361);
        edit(QStringLiteral("F013"), whole(55));
        const QString name = m_env.file(QStringLiteral("pump.KLN2S"));
        // The writer asks whether to edit the project information first; No saves at once.
        prompts().then(pbNo, kInfoQuestion);
        EXPECT_TRUE(writeProjectFile(programState().prmTable, name));
        return name;
    }
};

TEST_F(CompareFileCommand, LoadsTheFileThenComparesItWithTheStarter) {
    const QString file = writeProject();
    select(kFirmware400, kKln2_150);
    // Opened project name that loading the file must replace.
    programState().projectFileName = QStringLiteral("/projects/other.KLN2S");
    startStarter();
    m_files.then(file);
    trigger("CompareFileWithStarter");

    EXPECT_EQ(m_files.requests().first().title, QStringLiteral("Open KLN2 File"));
    // Loading the file switches the selection to the file's model and firmware before comparing.
    EXPECT_EQ(programState().selectedFrameRating, 361);
    EXPECT_EQ(programState().selectedFlashIndex, kFirmware401);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(55));
    // The file name is not kept as the open project, although the title shows it, and the file is
    // not added to the recent documents.
    EXPECT_TRUE(programState().projectFileName.isEmpty());
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("KLN2 Software: pump.KLN2S"));
    EXPECT_EQ(m_form->parameters()->overviewMode(), 2);
    EXPECT_EQ(markedRows(), QStringList{"F013"});
    EXPECT_FALSE(QFile::exists(recentDocumentsFile()));
}

TEST_F(CompareFileCommand, AFileThatCannotBeReadEndsTheCommand) {
    startStarter();
    const QString broken = m_env.file(QStringLiteral("broken.KLN2S"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes that break the reader at its version line.
    f.write("[FILE INFO]\r\n\r\n[FLASH NO.]\r\n\r\nX\r\n");
    f.close();
    edit(QStringLiteral("F013"), whole(42));
    // No unsaved work is left, so the save question of UnsavedWorkCanStopTheLoad is not asked and
    // only the read error is scripted.
    programState().projectModified.fill(false);
    m_files.then(broken);
    prompts().then(pbOk, QStringLiteral("Software version line error. File read aborted."));
    trigger("CompareFileWithStarter");
    // Zero requests: the starter is never asked, and program memory keeps the edit.
    EXPECT_EQ(requestCount(), 0);
    EXPECT_EQ(m_form->parameters()->overviewMode(), 0);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
    EXPECT_FALSE(QFile::exists(recentDocumentsFile()));
}

TEST_F(CompareFileCommand, UnsavedWorkCanStopTheLoad) {
    const QString file = writeProject();
    select(kFirmware400, kKln2_150);
    edit(QStringLiteral("F013"), whole(42));
    programState().projectFileName = QStringLiteral("/projects/other.KLN2S");
    startStarter();
    m_files.then(file);
    // Abort on the save question ends the command before the file is read: selection, values,
    // modified flag, project name and starter all stay untouched.
    prompts().then(pbAbort, kSaveQuestion);
    trigger("CompareFileWithStarter");
    EXPECT_EQ(programState().selectedFrameRating, 150);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
    EXPECT_TRUE(programState().projectModified[0]);
    EXPECT_EQ(programState().projectFileName, QStringLiteral("/projects/other.KLN2S"));
    EXPECT_EQ(requestCount(), 0);
}

// Backup tests reuse the compare fixture's starter start-up and grid helpers.
class BackupCommand : public CompareCommand {};

TEST_F(BackupCommand, TheFileHoldsTheStartersSetAndTheProjectStaysAsItIs) {
    // An open project of another model than the starter's, with unsaved work.
    select(kFirmware401, kKln2_150);
    edit(QStringLiteral("F013"), whole(42));
    programState().projectFileName = QStringLiteral("/projects/pump.KLN2S");
    startStarter({StarterSim::setRegister(1013, 66), StarterSim::setRegister(1020, 9)});
    const QString chosen = m_env.file(QStringLiteral("starter"));
    m_files.then(chosen);
    prompts().then(pbNo, kInfoQuestion);
    m_commands->backupDriveSettings();

    // The save dialog opens with BACKUP as its suggested name.
    EXPECT_EQ(m_files.requests().first().title, QStringLiteral("Save KLN2 Program Files"));
    EXPECT_EQ(m_files.requests().first().fileName, QStringLiteral("BACKUP"));
    // The open project is left as it was: its unsaved value, modified flag, name and model.
    const ProgramState &s = programState();
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
    EXPECT_TRUE(s.projectModified[0]);
    EXPECT_EQ(s.projectFileName, QStringLiteral("/projects/pump.KLN2S"));
    EXPECT_EQ(s.selectedFrameRating, 150);

    // Read back through the project reader: the starter's model and values.
    const QString file = chosen + QStringLiteral(".KLN2B");
    ASSERT_TRUE(QFile::exists(file));
    // Reading into set 0 fills the file's header fields; the starter was a 361 on firmware 4.01,
    // not the selected 150.
    ASSERT_TRUE(readProjectFile(file, programState().prmTable, 0));
    EXPECT_EQ(programState().fileFrameRating, 361);
    EXPECT_EQ(programState().fileFlashNumber, 401);
    select(kFirmware401, kKln2_361);
    // With the matching model selected, reading into set 2 puts the file's values where driveValue
    // reads them.
    ASSERT_TRUE(readProjectFile(file, programState().prmTable, 2));
    EXPECT_EQ(driveValue(QStringLiteral("F013")), whole(66));
    EXPECT_EQ(driveValue(QStringLiteral("F020")), whole(9));
    EXPECT_EQ(driveValue(QStringLiteral("F029")), whole(480));
}

TEST_F(BackupCommand, FileNamesAndAnExistingFile) {
    startStarter();
    // A lower-case extension is not the backup's own: it gets one.
    m_files.then(m_env.file(QStringLiteral("settings.kln2b")));
    prompts().then(pbNo, kInfoQuestion);
    m_commands->backupDriveSettings();
    // The lower-case extension is not recognised, so the backup extension is appended after it.
    EXPECT_TRUE(QFile::exists(m_env.file(QStringLiteral("settings.kln2b.KLN2B"))));

    // An existing file is replaced only on OK.
    const QString existing = m_env.file(QStringLiteral("old.KLN2B"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    m_files.then(existing);
    // Cancel on the overwrite question leaves the old bytes in place.
    prompts().then(pbCancel, QStringLiteral("File Already Exists!, Overwrite"));
    m_commands->backupDriveSettings();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    f.close();

    m_files.then(existing);
    // OK overwrites, then the information question follows and the file holds a new project
    // header.
    prompts().then(pbOk, QStringLiteral("File Already Exists!, Overwrite"));
    prompts().then(pbNo, kInfoQuestion);
    m_commands->backupDriveSettings();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("[FILE INFO]"));
}

TEST_F(BackupCommand, AnotherFirmwareOffersTheSelectionInstead) {
    select(kFirmware400, kKln2_361);
    startStarter();
    // A firmware mismatch here only informs, then offers the selection; cancelling it means no
    // save dialog is ever opened.
    prompts().then(pbOk, QStringLiteral(
                             "Firmware Version does not match Firmware Version selected in Program!, use KLN2 Setup to "
                             "change Firmware Version."));
    m_windows.then(QStringLiteral("Selection"), cancelSelection());
    m_commands->backupDriveSettings();
    EXPECT_TRUE(m_files.requests().isEmpty());
}

}  // namespace
}  // namespace kln2::test
