/*
 * Tests ProjectCommands on its own. RecordingHost stands in for the main window and logs which of
 * its calls were made. Questions, file dialogs and modal windows are answered from scripts. Each
 * test starts with InitProgramModules and the selection (18, 4), and its TearDown fails if any
 * scripted answer was mismatched or never used. Memory takes a snapshot of everything a command
 * could change, so a test can show that a refused or cancelled command left the program exactly as
 * it was. Two parameter tables cover the save paths and every command that could replace unsaved
 * work.
 */
#include "app/programmodules.h"
#include "app/projectcommands.h"
#include "app/recentdocuments.h"
#include "app/userinformation.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "platform/filedialogservice.h"
#include "widgets/modalrunner.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>

#include <ostream>
#include <vector>

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kln2::test {
namespace {

// The second argument is added in ten-thousandths: fx(1, 2000) is one whole plus 2000, and a saved
// file writes it as F023=1.2, as a test below expects.
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths = 0) { return whole * kFixedOne + tenThousandths; }

// The texts that scripted answers are matched against. kInfoQuestion is scripted before each
// project write in these tests.
const QString kSaveQuestion = QStringLiteral("Save KLN2 active parameter settings?");
const QString kInfoQuestion = QStringLiteral("Would you like to change or view the project information before saving this file?");
const QString kProjectInformation = QStringLiteral("Project Information");

// The main window's part, recorded.
class RecordingHost : public ProjectCommandsHost {
public:
    // Only the latest caption is kept. Every other call is appended by name to the log, so a test
    // can compare both which calls were made and in what order.
    void SetCaption(const QString &text) override { caption = text; }
    void ShowWelcomeScreen() override { log << QStringLiteral("ShowWelcomeScreen"); }
    void MemorySettings1Click() override { log << QStringLiteral("MemorySettings1Click"); }
    void ShowSelectionWindow() override { log << QStringLiteral("ShowSelectionWindow"); }
    void OpenTrendFile(const QString &fileName) override { log << QStringLiteral("OpenTrendFile ") + fileName; }
    void SerialSetup1Click() override { log << QStringLiteral("SerialSetup1Click"); }
    void Writesettingstodrive1Click() override { log << QStringLiteral("Writesettingstodrive1Click"); }

    QStringList log;
    QString caption;
};

// Same lookup as in the main-window tests: slots 1 to PrmCount, with 0 and a recorded failure when
// the id is not found.
int slotOf(const QString &id) {
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.PrmCount; ++slot)
        if (s.PrmTable[size_t(slot)] && s.PrmTable[size_t(slot)]->PARAMETER_ID == id)
            return slot;
    ADD_FAILURE() << "no parameter " << id.toStdString();
    return 0;
}

// Reads the parameter's value from column 0, the same read that Memory uses for every slot.
FixedPoint program(const QString &id) { return ColumnValue(slotOf(id), 0, false); }

// Everything a command could lose or change in the program memory.
struct Memory {
    // Every field is compared by the defaulted operator==, so a change to the selection, to any
    // value, to the flags, to the names or to the information lines breaks equality.
    qint32 flashIndex = 0, inverterIndex = 0, frameRating = 0;
    quint16 flashNumber = 0;
    std::vector<FixedPoint> values;
    bool modified = false;
    QString fileName, projectName, userName;
    QStringList info;

    // Records a value for each slot from 1 to PrmCount and uses 0 for empty slots, so positions
    // stay aligned between two snapshots. Only the first entries of ProjectModified and
    // ProjectInfoLines are taken.
    static Memory now() {
        const ProgramState &s = State();
        Memory m;
        m.flashIndex = s.SelectedFlashIndex;
        m.flashNumber = s.SelectedFlashNumber;
        m.inverterIndex = s.SelectedInverterIndex;
        m.frameRating = s.SelectedFrameRating;
        for (int slot = 1; slot <= s.PrmCount; ++slot)
            m.values.push_back(s.PrmTable[size_t(slot)] ? ColumnValue(slot, 0, false) : 0);
        m.modified = s.ProjectModified[0];
        m.fileName = s.ProjectFileName;
        m.projectName = s.CurrentProjectName;
        m.userName = s.CurrentUserName;
        for (const INFO_REC &line : s.ProjectInfoLines[0])
            m.info << line.LINE;
        return m;
    }
    bool operator==(const Memory &) const = default;
};

class ProjectCommandsTest : public IsolatedTest {
protected:
    // The modules are set up before the selection is made. The projects folder is created here
    // because the save tests write into it directly.
    void SetUp() override {
        InitProgramModules();
        select(18, 4);
        prompts().setStrict(true);
        dir = env.file(QStringLiteral("projects"));
        QDir().mkpath(dir);
    }

    // Three separate scripts are checked here. A question, dialog or window that was scripted but
    // never shown fails the test as surely as a wrong one.
    void TearDown() override {
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(prompts().scriptDone()) << "questions scripted but never asked";
        EXPECT_TRUE(dialogs.mismatches().isEmpty()) << dialogs.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dialogs.scriptDone()) << "file dialogs scripted but never shown";
        EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(windows.scriptDone()) << "windows scripted but never shown";
    }

    static void select(int firmwareIndex, int model) {
        EXPECT_TRUE(SelectFirmwareAndModel(firmwareIndex, model));
    }

    // Unsaved work: a named project whose memory was changed afterwards.
    QString unsavedWork() {
        const QString file = path(QStringLiteral("work.KLN2S"));
        SetParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
        prompts().then(pbNo, kInfoQuestion);
        EXPECT_TRUE(WriteProjectFile(State().PrmTable, file));
        State().ProjectFileName = file;
        State().CurrentProjectName = QStringLiteral("Work in progress");
        SetParameterValue(slotOf(QStringLiteral("F023")), 0, true, fx(1, 2000));
        EXPECT_TRUE(State().ProjectModified[0]);
        return file;
    }

    QString path(const QString &name) const { return QDir(dir).filePath(name); }

    // Reads fixture files from the source tree, which tests treat as read-only.
    static QString fixture(const QString &name) { return sourceDir() + QStringLiteral("/tests/app/data/") + name; }

    // A copy of a fixture in the test's folder, so that loads may name it in the recent documents.
    QString copyOf(const QString &name) const {
        const QString copy = path(name);
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(fixture(name), copy)) << name.toStdString();
        return copy;
    }

    // A file that cannot be opened reads as empty, so a test can check that a file still exists by
    // comparing against an empty QByteArray.
    QByteArray contents(const QString &file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Each row's HintRole data is the full path of the document, in the order the controller keeps
    // the rows.
    QStringList recentDocuments() const {
        QStringList out;
        for (int i = 0; i < recent.documents()->rowCount(); ++i)
            out << recent.documents()->item(i)->data(TRecentGallery::HintRole).toString();
        return out;
    }

    // Builds a script action for the project information window. "Accept" and "Close" press those
    // buttons, and any other name presses Cancel.
    static ModalScript::Action press(const char *button) {
        return [button](QDialog &d) {
            auto &w = static_cast<TUserInformation &>(d);
            if (QByteArray(button) == "Accept")
                w.AcceptButton()->click();
            else if (QByteArray(button) == "Close")
                w.CloseButton()->click();
            else
                w.CancelButton()->click();
        };
    }

    QString dir;
    RecordingHost host;
    TRecentGallery documentsGallery, currentGallery, pathsGallery;
    TRecentDocumentsController recent{&documentsGallery, &currentGallery, &pathsGallery};
    TUserInformation information;
    ScriptedFileDialogService dialogs;
    FileDialogServiceGuard dialogGuard{&dialogs};
    ModalScript windows;
    // Declared last, so host, recent and information are all built before the commands that hold
    // references to them.
    ProjectCommands commands{host, &recent, &information};
};

// ---- Saving: a table of states and answers

struct SaveCase {
    // One row of the save table. chosen and writtenAs differ when the extension is corrected:
    // "abc.txt" is chosen and "abc.KLN2S" is written.
    const char *name;
    bool modified;       // the program memory holds unsaved changes
    bool named;          // the project has a file name ...
    bool fileStillThere; // ... and that file exists
    bool saveAs;         // "Save As..." rather than "&Save"
    const char *chosen;  // the save dialog's answer; nullptr: Cancel; not shown when not expected
    bool exists;         // the chosen file exists before
    PromptButton replace;// answer to "... already exists!"
    bool extensionWarning;
    const char *writtenAs;  // the file written; nullptr: nothing written
};

class SaveTable : public ProjectCommandsTest, public testing::WithParamInterface<SaveCase> {};

// Builds the state the row describes, scripts only the answers that the row expects to be asked,
// runs Save or Save As, and then checks the result, both flags and the files on disk.
TEST_P(SaveTable, FileWrittenOnlyWhenTheUserWantsItAndTheFlagsFollowTheWrite) {
    const SaveCase &c = GetParam();
    const QString named = path(QStringLiteral("named.KLN2S"));
    // Puts "old" in the named file when it should exist, so an unwanted overwrite can be seen
    // afterwards.
    if (c.named) {
        State().ProjectFileName = named;
        if (c.fileStillThere) {
            QFile f(named);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
    }
    SetParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
    // Comes after SetParameterValue, which itself marks the project as modified, so the row
    // decides the flag.
    State().ProjectModified.fill(c.modified);
    const QString chosen = c.chosen ? path(QString::fromLatin1(c.chosen)) : QString();
    if (c.exists) {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The dialog is shown for Save As, for an unnamed project, or when the named file is gone.
    // SaveNamedButDeleted is named but has no file, so it is asked where to save.
    const bool dialogShown = c.saveAs || !c.named || !c.fileStillThere;
    if (dialogShown)
        dialogs.then(c.chosen ? std::optional<QString>(chosen) : std::nullopt);
    // Scripted in the order the questions are expected: extension warning, then replace, then
    // project information, which is only asked when something gets written.
    if (c.extensionWarning)
        prompts().then(pbOk, QStringLiteral("The Extension specified does not match"));
    if (c.exists)
        prompts().then(c.replace, QStringLiteral(" already exists!\rDo you want to replace it?"));
    if (c.writtenAs)
        prompts().then(pbNo, kInfoQuestion);

    const bool done = c.saveAs ? commands.SaveDriveFile1Click() : commands.Saveproject(false);

    const QString written = c.writtenAs ? path(QString::fromLatin1(c.writtenAs)) : QString();
    // The flag stays set only if it was set and nothing was written. The name follows the written
    // file, otherwise it stays as it was. SaveAsNamedCancel keeps named.KLN2S; SaveUnnamedCancel
    // keeps an empty name.
    EXPECT_EQ(done, c.writtenAs != nullptr);
    EXPECT_EQ(State().ProjectModified[0], c.modified && c.writtenAs == nullptr);
    EXPECT_EQ(State().ProjectFileName, c.writtenAs ? written : c.named ? named : QString());
    if (c.writtenAs) {
        // The written file must be a real project: it starts with the file-information header and
        // holds the value set above.
        EXPECT_TRUE(contents(written).startsWith("[FILE INFO]")) << written.toStdString();
        EXPECT_TRUE(contents(written).contains("F013=33;"));
    }
    if (c.exists && !c.writtenAs) {
        EXPECT_EQ(contents(chosen), QByteArray("old")) << "an existing file is not touched";
    }
    if (c.named && c.fileStillThere && !c.writtenAs) {
        EXPECT_EQ(contents(named), QByteArray("old"));
    }
    if (dialogShown) {
        ASSERT_EQ(dialogs.requests().size(), 1);
        const FileDialogRequest &r = dialogs.requests().first();
        EXPECT_EQ(r.title, QStringLiteral("Save KLN2 File"));
        EXPECT_EQ(r.filters, QStringList{QStringLiteral("KLN2 Program Files (*.KLN2S *.kln2s)")});
        // The dialog proposes the current file name, or "KLN2 PROJECT.KLN2S" when the project has
        // no name.
        EXPECT_EQ(r.fileName, c.named ? named : QStringLiteral("KLN2 PROJECT.KLN2S"));
    } else {
        EXPECT_TRUE(dialogs.requests().isEmpty());
    }
}

// Each row's name becomes its test name. SaveAsOtherExtension, for example, chooses abc.txt,
// confirms the extension warning and expects abc.KLN2S to be written.
INSTANTIATE_TEST_SUITE_P(
    States, SaveTable,
    testing::Values(
        SaveCase{"SaveNamed", true, true, true, false, nullptr, false, pbNone, false, "named.KLN2S"},
        SaveCase{"SaveNamedUnmodified", false, true, true, false, nullptr, false, pbNone, false, "named.KLN2S"},
        SaveCase{"SaveUnnamedCancel", true, false, false, false, nullptr, false, pbNone, false, nullptr},
        SaveCase{"SaveUnnamedChoose", true, false, false, false, "pump.KLN2S", false, pbNone, false, "pump.KLN2S"},
        SaveCase{"SaveNamedButDeleted", true, true, false, false, "again.KLN2S", false, pbNone, false, "again.KLN2S"},
        SaveCase{"SaveAsNamedCancel", true, true, true, true, nullptr, false, pbNone, false, nullptr},
        SaveCase{"SaveAsUnmodifiedCancel", false, true, true, true, nullptr, false, pbNone, false, nullptr},
        SaveCase{"SaveAsOntoExistingNo", true, true, true, true, "other.KLN2S", true, pbNo, false, nullptr},
        SaveCase{"SaveAsOntoExistingYes", true, false, false, true, "other.KLN2S", true, pbYes, false, "other.KLN2S"},
        SaveCase{"SaveAsOtherExtension", true, false, false, true, "abc.txt", false, pbNone, true, "abc.KLN2S"},
        SaveCase{"SaveAsLowerCaseExtension", true, false, false, true, "pump.kln2s", false, pbNone, true, "pump.KLN2S"},
        SaveCase{"SaveAsNoExtension", true, false, false, true, "pump", false, pbNone, false, "pump.KLN2S"}),
    [](const testing::TestParamInfo<SaveCase> &row) { return std::string(row.param.name); });

// The chosen folder does not exist, so the information question is still asked and the write then
// fails with a message. The work stays modified and unnamed, and nothing is added to the recent
// documents.
TEST_F(ProjectCommandsTest, UnwritableTargetSaysSoAndKeepsTheWork) {
    SetParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
    dialogs.then(path(QStringLiteral("no such folder/pump.KLN2S")));
    prompts().then(pbNo, kInfoQuestion);
    prompts().then(pbOk, QStringLiteral("Unable to open file for write access."));
    EXPECT_FALSE(commands.SaveProjectAs());
    EXPECT_TRUE(State().ProjectModified[0]);
    EXPECT_TRUE(State().ProjectFileName.isEmpty());
    EXPECT_TRUE(recentDocuments().isEmpty());
}

// Refusing to replace an existing file still puts that file at the top of the recent documents.
TEST_F(ProjectCommandsTest, SaveAsNamesTheFileInTheRecentDocumentsAlsoWhenReplacingWasRefused) {
    const QString existing = path(QStringLiteral("existing.KLN2S"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    dialogs.then(existing);
    prompts().then(pbNo, QStringLiteral("already exists!"));
    EXPECT_FALSE(commands.SaveProjectAs());
    EXPECT_EQ(recentDocuments(), QStringList{existing});
}

// With no file name but a project name, the save dialog proposes the project name as it stands,
// without an extension.
TEST_F(ProjectCommandsTest, SaveProposesTheProjectNameWhenThereIsNoFileName) {
    State().CurrentProjectName = QStringLiteral("North pump");
    dialogs.thenCancel();
    commands.SaveFileClick();
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests().first().fileName, QStringLiteral("North pump"));
}

// Saves under the selection (15, 10), switches to (18, 4), and then opens the file again. The
// values and the flash index come back from the file, and the inverter index comes back as 9.
TEST_F(ProjectCommandsTest, SavedProjectOpensWithTheSameValuesAndSelection) {
    select(15, 10);
    SetParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(25));
    SetParameterValue(slotOf(QStringLiteral("F023")), 0, true, fx(1, 5000));
    const Memory saved = Memory::now();
    const QString file = path(QStringLiteral("round trip.KLN2S"));
    dialogs.then(file);
    prompts().then(pbNo, kInfoQuestion);
    ASSERT_TRUE(commands.SaveProjectAs());

    select(18, 4);
    State().ProjectFileName.clear();
    dialogs.then(file);
    EXPECT_EQ(commands.OpenProject(), 1);
    Memory loaded = Memory::now();
    EXPECT_EQ(loaded.values, saved.values);
    EXPECT_EQ(loaded.flashIndex, 15);
    EXPECT_EQ(loaded.inverterIndex, 9);
    EXPECT_FALSE(loaded.modified);
    EXPECT_EQ(loaded.fileName, file);
}

// ---- Opening

TEST_F(ProjectCommandsTest, OpenTakesSelectionValuesNameAndInformationFromTheFile) {
    State().OpenOverviewAfterRead = true;     // L7
    State().OpenProjectInfoAfterLoad = true;  // L8
    State().OpenOverviewAfterLoad = true;     // L13
    // A copy in the test folder rather than the fixture itself, because loading adds the file to
    // the recent documents.
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    dialogs.then(file);
    // The information window opens after the load; here it is shown view-only and closed.
    windows.then(kProjectInformation, press("Close"));

    EXPECT_EQ(commands.LoadDrivefile1Click(), 1);

    const ProgramState &s = State();
    EXPECT_EQ(s.SelectedFlashIndex, 15);
    EXPECT_EQ(s.SelectedFlashNumber, 300);
    EXPECT_EQ(s.SelectedInverterIndex, 9);
    EXPECT_EQ(s.SelectedFrameRating, 150);
    EXPECT_EQ(program(QStringLiteral("F013")), fx(25));
    EXPECT_EQ(program(QStringLiteral("F022")), fx(20));
    EXPECT_EQ(program(QStringLiteral("F023")), fx(1, 5000));
    EXPECT_EQ(program(QStringLiteral("F014")), fx(350)) << "a value missing from the file keeps its default";
    EXPECT_FALSE(s.ProjectModified[0]);
    EXPECT_EQ(s.ProjectFileName, file);
    EXPECT_EQ(s.CurrentProjectName, QStringLiteral("Pump house 3"));
    EXPECT_EQ(host.caption, QStringLiteral("KLN2 Series Dalto Software: kln2-150-firmware-300-with-info.KLN2S"));
    EXPECT_EQ(recentDocuments(), QStringList{file});
    EXPECT_TRUE(information.viewOnly());
    EXPECT_EQ(information.USERBLOCK()->toPlainText(), QStringLiteral("Soft start for the north pump.\nSet up on site."));
    EXPECT_TRUE(host.log.contains(QStringLiteral("MemorySettings1Click")));

    const FileDialogRequest &r = dialogs.requests().first();
    EXPECT_EQ(r.title, QStringLiteral("Open KLN2 File"));
    EXPECT_EQ(r.filters, QStringList{QStringLiteral("KLN2 Program Files (*.KLN2S *.KLN2O *.kln2s *.kln2o)")});
}

// The save question is declined and the firmware is rejected, so OpenProject returns 0 and the
// whole snapshot, including the work's file name, is unchanged.
TEST_F(ProjectCommandsTest, UnknownFirmwareChangesNothing) {
    const QString work = unsavedWork();
    const Memory before = Memory::now();
    dialogs.then(fixture(QStringLiteral("firmware-999.KLN2S")));
    prompts().then(pbNo, kSaveQuestion);
    prompts().then(pbOk, QStringLiteral("Firmware Version not supported by program."));
    EXPECT_EQ(commands.OpenProject(), 0);
    EXPECT_EQ(Memory::now(), before);
    EXPECT_EQ(State().ProjectFileName, work);
}

TEST_F(ProjectCommandsTest, CancelledValuePassLeavesNoNameForSave) {
    unsavedWork();
    dialogs.then(fixture(QStringLiteral("malformed-line-kln2-361.KLN2S")));
    prompts().then(pbNo, kSaveQuestion);
    prompts().then(pbOk, QStringLiteral("Error in line: 17."));      // header pass: skip the line
    prompts().then(pbCancel, QStringLiteral("Error in line: 17."));  // value pass: give up
    EXPECT_EQ(commands.OpenProject(), 1);
    EXPECT_TRUE(State().ProjectFileName.isEmpty());

    // Ctrl+S must not overwrite the previous project with what is in memory now.
    dialogs.thenCancel();
    EXPECT_FALSE(commands.Saveproject(false));
    EXPECT_EQ(dialogs.requests().size(), 2);
}

// A lowercase .kln2o file is handed to OpenTrendFile in both cases, and the snapshot stays
// unchanged. Through OpenProject the file joins the recent documents; through OpenFile it does
// not.
TEST_F(ProjectCommandsTest, TrendFilesGoToTheTrendRecorderWhateverTheirLetterCase) {
    const QString trend = path(QStringLiteral("recording.kln2o"));
    QFile f(trend);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const Memory before = Memory::now();

    dialogs.then(trend);
    EXPECT_EQ(commands.OpenProject(), 1);
    EXPECT_EQ(host.log, QStringList{QStringLiteral("OpenTrendFile ") + trend});
    EXPECT_EQ(recentDocuments(), QStringList{trend});

    host.log.clear();
    recent.documents()->clear();
    EXPECT_EQ(commands.OpenFile(trend), 1);
    EXPECT_EQ(host.log, QStringList{QStringLiteral("OpenTrendFile ") + trend});
    EXPECT_TRUE(recentDocuments().isEmpty()) << "a recent document is not moved or added";
    EXPECT_EQ(Memory::now(), before);
}

// Both missing files give the same message. OpenProjectFile keeps CommandLineFileValid set because
// the file never existed.
TEST_F(ProjectCommandsTest, MissingRecentOrCommandLineFileIsReported) {
    State().CommandLineFileValid = true;
    prompts().then(pbOk).then(pbOk);
    EXPECT_EQ(commands.OpenFile(path(QStringLiteral("gone.KLN2S"))), 0);
    commands.OpenProjectFile(path(QStringLiteral("gone too.KLN2S")));
    EXPECT_EQ(prompts().shownTexts(), (QStringList{QStringLiteral("The file you are trying to load does not exist!"),
                                                   QStringLiteral("The file you are trying to load does not exist!")}));
    EXPECT_TRUE(State().CommandLineFileValid) << "only a file that existed counts as handled";
}

// A command-line load uses the shorter caption, clears CommandLineFileValid and leaves the recent
// documents alone.
TEST_F(ProjectCommandsTest, CommandLineFileLoadsWithTheShortCaptionAndIsHandledOnce) {
    State().OpenOverviewAfterRead = false;
    State().CommandLineFileValid = true;
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    commands.OpenProjectFile(file);
    EXPECT_FALSE(State().CommandLineFileValid);
    EXPECT_EQ(State().ProjectFileName, file);
    EXPECT_EQ(host.caption, QStringLiteral("KLN2 Software: kln2-150-firmware-300-with-info.KLN2S"));
    EXPECT_TRUE(recentDocuments().isEmpty());
}

// The backup is loaded as unnamed, modified work. Offline, the Yes to the download question leads
// only to the communication setup.
TEST_F(ProjectCommandsTest, BackupLoadLeavesTheProjectUnnamedAndOffersTheWrite) {
    State().OpenOverviewAfterRead = false;
    State().ProjectFileName = path(QStringLiteral("earlier.KLN2S"));
    dialogs.then(fixture(QStringLiteral("backup-kln2-18-firmware-137.KLN2B")));
    prompts().then(pbYes, QStringLiteral("Would you like to download the backup parameters to the KLN2?"));
    EXPECT_TRUE(commands.LoadBackupfile1Click());
    EXPECT_EQ(program(QStringLiteral("F013")), fx(45));
    EXPECT_EQ(State().SelectedFlashNumber, 137);
    EXPECT_TRUE(State().ProjectFileName.isEmpty());
    EXPECT_TRUE(State().ProjectModified[0]) << "the backup's values are work not saved in a project";
    // Offline: the communication setup first; it left the program offline, so nothing is written.
    EXPECT_EQ(host.log, QStringList{QStringLiteral("SerialSetup1Click")});
    const FileDialogRequest &r = dialogs.requests().first();
    EXPECT_EQ(r.title, QStringLiteral("Open KLN2 Backup File"));
    EXPECT_EQ(r.filters, QStringList{QStringLiteral("KLN2 Recovery Backup Files (*.KLN2B *.kln2b)")});

    // Online now. The first load left the work modified, so the save question comes first: Yes, a
    // save dialog, No to the information question, and then the download goes straight to the
    // write.
    State().CommOnline = true;
    host.log.clear();
    dialogs.then(fixture(QStringLiteral("backup-kln2-18-firmware-137.KLN2B")));
    prompts().then(pbYes, kSaveQuestion);
    dialogs.then(path(QStringLiteral("kept.KLN2S")));
    prompts().then(pbNo, kInfoQuestion);
    prompts().then(pbYes, QStringLiteral("Would you like to download the backup parameters to the KLN2?"));
    EXPECT_TRUE(commands.LoadBackupfile1Click());
    EXPECT_EQ(host.log, QStringList{QStringLiteral("Writesettingstodrive1Click")});
}

// ---- New

TEST_F(ProjectCommandsTest, NewStartsFromDefaultsAfterTheInformationAndTheSelection) {
    // The information window for New must offer Accept but not Close and start with an empty name.
    // After Accept, the defaults are loaded (F013 is 10) and the host is called in the order
    // checked below.
    unsavedWork();
    prompts().then(pbNo, kSaveQuestion);
    windows.then(kProjectInformation, [](QDialog &d) {
        auto &w = static_cast<TUserInformation &>(d);
        EXPECT_TRUE(w.AcceptButton()->isVisibleTo(&w));
        EXPECT_FALSE(w.CloseButton()->isVisibleTo(&w));
        EXPECT_TRUE(w.ProjectName()->text().isEmpty()) << "the old project's information is gone";
        w.ProjectName()->setText(QStringLiteral("New pump"));
        w.AcceptClick();
    });
    commands.NewClick();
    const ProgramState &s = State();
    EXPECT_EQ(program(QStringLiteral("F013")), fx(10));
    EXPECT_FALSE(s.ProjectModified[0]);
    EXPECT_TRUE(s.ProjectFileName.isEmpty());
    EXPECT_EQ(s.CurrentProjectName, QStringLiteral("New pump"));
    EXPECT_EQ(host.log, (QStringList{QStringLiteral("ShowWelcomeScreen"), QStringLiteral("ShowSelectionWindow"),
                                     QStringLiteral("MemorySettings1Click")}));
}

// Cancelling the information window stops New right after the welcome screen. Nothing was
// modified, so no save question is asked.
TEST_F(ProjectCommandsTest, NewWithTheInformationCancelledSkipsTheSelection) {
    windows.then(kProjectInformation, press("Cancel"));
    commands.NewClick();
    EXPECT_EQ(host.log, QStringList{QStringLiteral("ShowWelcomeScreen")});
    EXPECT_TRUE(prompts().shown().isEmpty()) << "nothing unsaved, nothing asked";
}

// ---- Unsaved work is never lost

struct ReplaceCase {
    const char *command;
    PromptButton answer;  // to "Save KLN2 active parameter settings?"
};

class UnsavedWorkTable : public ProjectCommandsTest, public testing::WithParamInterface<ReplaceCase> {};

// For each command that replaces the memory, Abort, or a Yes whose save dialog is cancelled, must
// leave the snapshot, the work file and the host log untouched.
TEST_P(UnsavedWorkTable, AbortOrAYesThatSavesNothingChangesNothing) {
    const ReplaceCase &c = GetParam();
    const QString work = unsavedWork();
    const QByteArray fileBefore = contents(work);
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    const QString command = QString::fromLatin1(c.command);
    if (command == QStringLiteral("Open"))
        dialogs.then(file);
    if (command == QStringLiteral("Backup"))
        dialogs.then(fixture(QStringLiteral("backup-kln2-18-firmware-137.KLN2B")));
    prompts().then(c.answer, kSaveQuestion);
    // A Yes opens the save dialog, and cancelling it stops the command.
    if (c.answer == pbYes)
        dialogs.thenCancel();  // the save dialog
    // Taken after unsavedWork, so the snapshot still holds the set flag and work.KLN2S as the file
    // name.
    const Memory before = Memory::now();

    if (command == QStringLiteral("New")) {
        commands.NewClick();
    } else if (command == QStringLiteral("Open")) {
        EXPECT_EQ(commands.OpenProject(), 0);
    } else if (command == QStringLiteral("Recent")) {
        EXPECT_EQ(commands.OpenFile(file), 0);
    } else if (command == QStringLiteral("CommandLine")) {
        commands.OpenProjectFile(file);
    } else if (command == QStringLiteral("Backup")) {
        EXPECT_FALSE(commands.LoadBackupfile1Click());
    }

    EXPECT_EQ(Memory::now(), before);
    EXPECT_EQ(contents(work), fileBefore);
    EXPECT_TRUE(host.log.isEmpty()) << host.log.join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnsavedWorkTable,
    testing::Values(ReplaceCase{"New", pbAbort}, ReplaceCase{"New", pbYes}, ReplaceCase{"Open", pbAbort},
                    ReplaceCase{"Open", pbYes}, ReplaceCase{"Recent", pbAbort}, ReplaceCase{"Recent", pbYes},
                    ReplaceCase{"CommandLine", pbAbort}, ReplaceCase{"CommandLine", pbYes},
                    ReplaceCase{"Backup", pbAbort}, ReplaceCase{"Backup", pbYes}),
    [](const testing::TestParamInfo<ReplaceCase> &row) {
        // A name such as "Open_YesThenCancel" or "Backup_Abort".
        return std::string(row.param.command) + (row.param.answer == pbYes ? "_YesThenCancel" : "_Abort");
    });

// The Yes saves the modified work to a new file, with F023 written as 1.2, before the opened file
// becomes the project. The earlier work.KLN2S is still present.
TEST_F(ProjectCommandsTest, YesSavesTheWorkBeforeTheFileReplacesIt) {
    const QString work = unsavedWork();
    State().OpenOverviewAfterRead = false;
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    prompts().then(pbYes, kSaveQuestion);
    dialogs.then(path(QStringLiteral("saved first.KLN2S")));
    prompts().then(pbNo, kInfoQuestion);
    EXPECT_EQ(commands.OpenFile(file), 1);
    const QByteArray saved = contents(path(QStringLiteral("saved first.KLN2S")));
    EXPECT_TRUE(saved.contains("F023=1.2;")) << saved.constData();
    EXPECT_EQ(State().ProjectFileName, file);
    EXPECT_NE(contents(work), QByteArray());
}

// ---- Project information window

TEST_F(ProjectCommandsTest, InformationMemoHoldsTwentyLinesOfEightyCharacters) {
    // Fills the memo with 20 lines of 80 characters each, every line repeating one letter from 'a'
    // to 't'.
    QPlainTextEdit *memo = information.USERBLOCK();
    QStringList full;
    for (int i = 0; i < 20; ++i)
        full << QString(80, QLatin1Char(static_cast<char>('a' + i)));
    memo->setPlainText(full.join(QLatin1Char('\n')));
    EXPECT_EQ(memo->toPlainText(), full.join(QLatin1Char('\n'))) << "20 x 80 fits exactly";

    // Typing at the end tries to go past both limits; each insertion must leave the text as it
    // was.
    QTextCursor end = memo->textCursor();
    end.movePosition(QTextCursor::End);
    memo->setTextCursor(end);
    memo->insertPlainText(QStringLiteral("\nline 21"));
    EXPECT_EQ(memo->toPlainText(), full.join(QLatin1Char('\n'))) << "a 21st line is refused";
    memo->insertPlainText(QStringLiteral("x"));
    EXPECT_EQ(memo->toPlainText(), full.join(QLatin1Char('\n'))) << "an 81st character is refused";

    // Copies the memo into ProjectInfoLines[0], one entry for each line.
    information.StoreProjectInfoDialog();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(State().ProjectInfoLines[0][size_t(i)].LINE, full[i]);

    // Written with the project and read back, line for line.
    SetParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
    const QString file = path(QStringLiteral("info.KLN2S"));
    // Yes to the information question opens the window, and Accept keeps the lines. The lines are
    // then cleared, so only reading the file back can restore all 20.
    prompts().then(pbYes, kInfoQuestion);
    windows.then(kProjectInformation, press("Accept"));
    ASSERT_TRUE(WriteProjectFile(State().PrmTable, file));
    for (INFO_REC &line : State().ProjectInfoLines[0])
        line.LINE.clear();
    ASSERT_TRUE(ReadProjectFile(file, State().PrmTable, 1));
    EXPECT_EQ(State().InfoLineCount, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(State().ProjectInfoLines[0][size_t(i)].LINE, full[i]);
}

// Cancel discards the typed name and leaves cancelled() true. Accept stores the name and clears
// cancelled().
TEST_F(ProjectCommandsTest, InformationWindowStoresOnlyWhenAccepted) {
    State().CurrentProjectName = QStringLiteral("Before");
    windows.then(kProjectInformation, [](QDialog &d) {
        auto &w = static_cast<TUserInformation &>(d);
        w.ProjectName()->setText(QStringLiteral("Typed"));
        w.CancelClick();
    });
    commands.UserInformation1Click();
    EXPECT_EQ(State().CurrentProjectName, QStringLiteral("Before"));
    EXPECT_TRUE(information.cancelled());

    windows.then(kProjectInformation, [](QDialog &d) {
        auto &w = static_cast<TUserInformation &>(d);
        w.ProjectName()->setText(QStringLiteral("Typed"));
        w.AcceptClick();
    });
    commands.UserInformation1Click();
    EXPECT_EQ(State().CurrentProjectName, QStringLiteral("Typed"));
    EXPECT_FALSE(information.cancelled());
}

}  // namespace
}  // namespace kln2::test
