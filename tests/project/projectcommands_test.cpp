/*
 * Tests the project commands (save, save as, open, open from recent or command line, backup load,
 * new project and the project-information window) against the shared program state. A recording
 * host stands in for the main window. Scripted prompts, file dialogs and modal windows answer each
 * question. The fixture builds ProjectCommands from the host, the recent-documents galleries and
 * the information dialog, and TearDown fails a test whose scripted answers were not matched or not
 * used. Memory snapshots the program memory so that a refused or cancelled command can be shown to
 * have changed nothing. Two parameterized tables cover the save states and the answers given when
 * unsaved work would be replaced.
 */
#include "comm/programmodules.h"
#include "project/projectcommands.h"
#include "project/projectinformationdialog.h"
#include "project/recentdocuments.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "platform/filedialogservice.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "widgets/modalrunner.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>

#include <ostream>
#include <vector>

// Defined at global scope beside QString so that googletest finds it when printing a failed
// QString comparison, and shows the text in quotes instead of raw bytes.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kln2::test {
namespace {

// Adds ten-thousandths to whole units of kFixedOne: fx(25) is 25 * kFixedOne and fx(1, 2000) is
// kFixedOne + 2000. A later test expects the latter to be written to a project file as "1.2".
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths = 0) { return whole * kFixedOne + tenThousandths; }

// The exact texts that scripted prompts and windows are matched against. kSaveQuestion is expected
// before unsaved work is replaced, and kInfoQuestion before each project file is written.
const QString kSaveQuestion = QStringLiteral("Save KLN2 active parameter settings?");
const QString kInfoQuestion = QStringLiteral("Would you like to change or view the project information before saving this file?");
const QString kProjectInformation = QStringLiteral("Project Information");

// The main window's part, recorded.
class RecordingHost : public ProjectCommandsHost {
public:
    // Keeps only the latest caption, so a test compares the title left after the whole command.
    void setCaption(const QString &text) override { caption = text; }
    // Every other host call is appended to log under a fixed name, so tests can compare which host
    // actions ran and in what order.
    void showWelcomeScreen() override { log << QStringLiteral("ShowWelcomeScreen"); }
    void showProgramMemory() override { log << QStringLiteral("MemorySettings1Click"); }
    void showSelectionWindow() override { log << QStringLiteral("ShowSelectionWindow"); }
    void openTrendFile(const QString &fileName) override { log << QStringLiteral("OpenTrendFile ") + fileName; }
    void showCommunicationSetup() override { log << QStringLiteral("SerialSetup1Click"); }
    void writeToStarter() override { log << QStringLiteral("Writesettingstodrive1Click"); }

    QStringList log;
    QString caption;
};

// Walks slots 1 to prmCount inclusive and skips empty slots. An unknown id marks the test failed
// but still returns 0, so the test runs on and reports all of its expectations.
int slotOf(const QString &id) {
    const ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (s.prmTable[size_t(slot)] && s.prmTable[size_t(slot)]->parameterId == id)
            return slot;
    ADD_FAILURE() << "no parameter " << id.toStdString();
    return 0;
}

// Reads the same column and flag that Memory::now reads, so values taken either way compare alike.
FixedPoint program(const QString &id) { return columnValue(slotOf(id), 0, false); }

// Everything a command could lose or change in the program memory.
struct Memory {
    // Snapshot fields: the firmware and inverter selection, the value of every slot, and the
    // project's flag, names and information lines.
    qint32 flashIndex = 0, inverterIndex = 0, frameRating = 0;
    quint16 flashNumber = 0;
    std::vector<FixedPoint> values;
    bool modified = false;
    QString fileName, projectName, userName;
    QStringList info;

    // Empty slots are recorded as 0 so that values keeps one entry per slot. Two snapshots then
    // stay aligned slot by slot even when a slot is empty.
    static Memory now() {
        const ProgramState &s = programState();
        Memory m;
        m.flashIndex = s.selectedFlashIndex;
        m.flashNumber = s.selectedFlashNumber;
        m.inverterIndex = s.selectedInverterIndex;
        m.frameRating = s.selectedFrameRating;
        for (int slot = 1; slot <= s.prmCount; ++slot)
            m.values.push_back(s.prmTable[size_t(slot)] ? columnValue(slot, 0, false) : 0);
        // Only entry 0 of projectModified and of projectInfoLines is captured, and these are also
        // the entries the tests check.
        m.modified = s.projectModified[0];
        m.fileName = s.projectFileName;
        m.projectName = s.currentProjectName;
        m.userName = s.currentUserName;
        for (const InfoLine &line : s.projectInfoLines[0])
            m.info << line.line;
        return m;
    }
    // The defaulted comparison covers every field, so a change to the selection, to any value, to
    // the flag, to a name or to an information line fails EXPECT_EQ(Memory::now(), before).
    bool operator==(const Memory &) const = default;
};

class ProjectCommandsTest : public IsolatedTest {
protected:
    void SetUp() override {
        // Modules are initialized before the selection, and every test starts from firmware 18,
        // model 4.
        initProgramModules();
        select(18, 4);
        // Strict prompts make each asked question count against the script. TearDown reports any
        // that did not match.
        prompts().setStrict(true);
        // The projects folder lies inside the isolated environment, so written files stay within
        // the test.
        m_dir = m_env.file(QStringLiteral("projects"));
        QDir().mkpath(m_dir);
    }

    void TearDown() override {
        // Each of the three scripted services is checked twice: no request differed from its
        // script, and no scripted answer was left unused. A test that scripts a question the
        // command never asks therefore fails.
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(prompts().scriptDone()) << "questions scripted but never asked";
        EXPECT_TRUE(m_dialogs.mismatches().isEmpty()) << m_dialogs.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_dialogs.scriptDone()) << "file dialogs scripted but never shown";
        EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_windows.scriptDone()) << "windows scripted but never shown";
    }

    static void select(int firmwareIndex, int model) {
        // EXPECT rather than ASSERT: a refused selection marks the test failed and the test
        // continues.
        EXPECT_TRUE(selectFirmwareAndModel(firmwareIndex, model));
    }

    // Unsaved work: a named project whose memory was changed afterwards.
    QString unsavedWork() {
        // Writes F013 = 33 to work.KLN2S, names the project, and then changes F023 to fx(1, 2000).
        // Memory now differs from the file and projectModified[0] is set. Returns the file's path.
        const QString file = path(QStringLiteral("work.KLN2S"));
        setParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
        // Scripted before the write, because writing a project file asks the information question
        // first.
        prompts().then(pbNo, kInfoQuestion);
        EXPECT_TRUE(writeProjectFile(programState().prmTable, file));
        // The file name and project name are set here directly, so the project counts as named,
        // with a file on disk.
        programState().projectFileName = file;
        programState().currentProjectName = QStringLiteral("Work in progress");
        // This change after the write is what leaves the work unsaved.
        setParameterValue(slotOf(QStringLiteral("F023")), 0, true, fx(1, 2000));
        EXPECT_TRUE(programState().projectModified[0]);
        return file;
    }

    QString path(const QString &name) const { return QDir(m_dir).filePath(name); }

    // Fixtures are read from the source tree. Tests that may add a file to the recent documents
    // load a copy instead.
    static QString fixture(const QString &name) { return sourceDir() + QStringLiteral("/tests/project/data/") + name; }

    // A copy of a fixture in the test's folder, so that loads may name it in the recent documents.
    QString copyOf(const QString &name) const {
        const QString copy = path(name);
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(fixture(name), copy)) << name.toStdString();
        return copy;
    }

    QByteArray contents(const QString &file) const {
        QFile f(file);
        // Returns an empty array when the file cannot be opened, so a missing file compares equal
        // to an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList recentDocuments() const {
        // Collects each row's HintRole text in row order, which is the order the galleries list
        // the documents.
        QStringList out;
        for (int i = 0; i < m_recent.documents()->rowCount(); ++i)
            out << m_recent.documents()->item(i)->data(RecentGallery::HintRole).toString();
        return out;
    }

    // Returns a modal action that treats the shown dialog as the information dialog and clicks one
    // button. The name is compared by its contents, and any name other than "Accept" or "Close"
    // clicks Cancel.
    static ModalScript::Action press(const char *button) {
        return [button](QDialog &d) {
            auto &w = static_cast<ProjectInformationDialog &>(d);
            if (QByteArray(button) == "Accept")
                w.acceptButton()->click();
            else if (QByteArray(button) == "Close")
                w.closeButton()->click();
            else
                w.cancelButton()->click();
        };
    }

    QString m_dir;
    RecordingHost m_host;
    RecentGallery m_documentsGallery, m_currentGallery, m_pathsGallery;
    RecentDocuments m_recent{&m_documentsGallery, &m_currentGallery, &m_pathsGallery};
    TestProgram m_program;
    ProjectInformationDialog m_information{m_program};
    ScriptedFileDialogService m_dialogs;
    // Declared after m_dialogs, so the guard is constructed with an already built service.
    FileDialogServiceGuard m_dialogGuard{&m_dialogs};
    ModalScript m_windows;
    // Declared last, so every object it takes a reference or pointer to is constructed before it
    // and destroyed after it.
    ProjectCommands m_commands{m_program, m_host, &m_recent, &m_information};
};

// ---- Saving: a table of states and answers

struct SaveCase {
    // Used both as the row's label and as the generated test name.
    const char *name;
    bool modified;       // the program memory holds unsaved changes
    bool named;          // the project has a file name ...
    bool fileStillThere; // ... and that file exists
    bool saveAs;         // "Save As..." rather than "&Save"
    const char *chosen;  // the save dialog's answer; nullptr: Cancel; not shown when not expected
    bool exists;         // the chosen file exists before
    PromptButton replace;// answer to "... already exists!"
    // Whether the "Extension specified does not match" notice is expected; it is answered with OK.
    bool extensionWarning;
    const char *writtenAs;  // the file written; nullptr: nothing written
};

// Runs the same test body for every SaveCase row.
class SaveTable : public ProjectCommandsTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTable, FileWrittenOnlyWhenTheUserWantsItAndTheFlagsFollowTheWrite) {
    const SaveCase &c = GetParam();
    const QString named = path(QStringLiteral("named.KLN2S"));
    if (c.named) {
        programState().projectFileName = named;
        if (c.fileStillThere) {
            QFile f(named);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
    }
    // A written file can be recognized by "F013=33;".
    setParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
    // fill sets every entry, while the test checks only entry 0 afterwards.
    programState().projectModified.fill(c.modified);
    // An empty path for the rows whose dialog is cancelled.
    const QString chosen = c.chosen ? path(QString::fromLatin1(c.chosen)) : QString();
    if (c.exists) {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The save dialog is expected for Save As, for an unnamed project, or when the named file is
    // gone. SaveNamed writes straight to named.KLN2S without a dialog, while SaveNamedButDeleted
    // asks and writes again.KLN2S.
    const bool dialogShown = c.saveAs || !c.named || !c.fileStillThere;
    if (dialogShown)
        m_dialogs.then(c.chosen ? std::optional<QString>(chosen) : std::nullopt);
    // The prompts are scripted in the order the command is expected to ask them: extension notice,
    // replace question, information question.
    if (c.extensionWarning)
        prompts().then(pbOk, QStringLiteral("The Extension specified does not match"));
    if (c.exists)
        prompts().then(c.replace, QStringLiteral(" already exists!\rDo you want to replace it?"));
    if (c.writtenAs)
        prompts().then(pbNo, kInfoQuestion);

    const bool done = c.saveAs ? m_commands.saveProjectUnderNewName() : m_commands.saveproject(false);

    const QString written = c.writtenAs ? path(QString::fromLatin1(c.writtenAs)) : QString();
    EXPECT_EQ(done, c.writtenAs != nullptr);
    // The flag is expected to be cleared only by a write. SaveNamedUnmodified stays false,
    // SaveAsNamedCancel stays true and SaveNamed becomes false.
    EXPECT_EQ(programState().projectModified[0], c.modified && c.writtenAs == nullptr);
    // After a write the file name is the written path. Otherwise the old name stays, or the
    // project stays unnamed.
    EXPECT_EQ(programState().projectFileName, c.writtenAs ? written : c.named ? named : QString());
    if (c.writtenAs) {
        EXPECT_TRUE(contents(written).startsWith("[FILE INFO]")) << written.toStdString();
        EXPECT_TRUE(contents(written).contains("F013=33;"));
    }
    // A refused replacement leaves the chosen file's old bytes.
    if (c.exists && !c.writtenAs) {
        EXPECT_EQ(contents(chosen), QByteArray("old")) << "an existing file is not touched";
    }
    // A cancelled Save As leaves the named file's old bytes.
    if (c.named && c.fileStillThere && !c.writtenAs) {
        EXPECT_EQ(contents(named), QByteArray("old"));
    }
    if (dialogShown) {
        ASSERT_EQ(m_dialogs.requests().size(), 1);
        const FileDialogRequest &r = m_dialogs.requests().first();
        EXPECT_EQ(r.title, QStringLiteral("Save KLN2 File"));
        EXPECT_EQ(r.filters, QStringList{QStringLiteral("KLN2 Program Files (*.KLN2S *.kln2s)")});
        // The dialog proposes the project's file name, even one whose file was deleted, and
        // otherwise "KLN2 PROJECT.KLN2S".
        EXPECT_EQ(r.fileName, c.named ? named : QStringLiteral("KLN2 PROJECT.KLN2S"));
    } else {
        EXPECT_TRUE(m_dialogs.requests().isEmpty());
    }
}

// Fields in order: name, modified, named, fileStillThere, saveAs, chosen, exists, replace,
// extensionWarning, writtenAs. For example, in SaveAsOtherExtension "abc.txt" brings the notice
// and is written as abc.KLN2S. In SaveAsLowerCaseExtension "pump.kln2s" also brings the notice and
// becomes pump.KLN2S. SaveAsNoExtension gets ".KLN2S" appended with no notice.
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

// The target's folder does not exist. The information question comes before the open fails, and
// after the failure the work stays modified and unnamed, and no recent document is added.
TEST_F(ProjectCommandsTest, UnwritableTargetSaysSoAndKeepsTheWork) {
    setParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
    m_dialogs.then(path(QStringLiteral("no such folder/pump.KLN2S")));
    prompts().then(pbNo, kInfoQuestion);
    prompts().then(pbOk, QStringLiteral("Unable to open file for write access."));
    EXPECT_FALSE(m_commands.saveProjectAs());
    EXPECT_TRUE(programState().projectModified[0]);
    EXPECT_TRUE(programState().projectFileName.isEmpty());
    EXPECT_TRUE(recentDocuments().isEmpty());
}

// Refusing to replace the existing file returns false, yet the chosen file still appears in the
// recent documents.
TEST_F(ProjectCommandsTest, SaveAsNamesTheFileInTheRecentDocumentsAlsoWhenReplacingWasRefused) {
    const QString existing = path(QStringLiteral("existing.KLN2S"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    m_dialogs.then(existing);
    prompts().then(pbNo, QStringLiteral("already exists!"));
    EXPECT_FALSE(m_commands.saveProjectAs());
    EXPECT_EQ(recentDocuments(), QStringList{existing});
}

// With no file name, the project name is proposed exactly as typed, with no extension added.
TEST_F(ProjectCommandsTest, SaveProposesTheProjectNameWhenThereIsNoFileName) {
    programState().currentProjectName = QStringLiteral("North pump");
    m_dialogs.thenCancel();
    m_commands.saveCurrentProject();
    ASSERT_EQ(m_dialogs.requests().size(), 1);
    EXPECT_EQ(m_dialogs.requests().first().fileName, QStringLiteral("North pump"));
}

TEST_F(ProjectCommandsTest, SavedProjectOpensWithTheSameValuesAndSelection) {
    // The selection and two values are changed before saving, so the load must restore them from
    // the file rather than keep the fixture's defaults.
    select(15, 10);
    setParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(25));
    setParameterValue(slotOf(QStringLiteral("F023")), 0, true, fx(1, 5000));
    const Memory saved = Memory::now();
    const QString file = path(QStringLiteral("round trip.KLN2S"));
    m_dialogs.then(file);
    prompts().then(pbNo, kInfoQuestion);
    ASSERT_TRUE(m_commands.saveProjectAs());

    // The selection is put back and the name cleared, so only the opened file can restore them.
    select(18, 4);
    programState().projectFileName.clear();
    m_dialogs.then(file);
    // openProject returns 1 when a file was loaded and 0 when it was refused or abandoned.
    EXPECT_EQ(m_commands.openProject(), 1);
    Memory loaded = Memory::now();
    EXPECT_EQ(loaded.values, saved.values);
    EXPECT_EQ(loaded.flashIndex, 15);
    EXPECT_EQ(loaded.inverterIndex, 9);
    EXPECT_FALSE(loaded.modified);
    EXPECT_EQ(loaded.fileName, file);
}

// ---- Opening

TEST_F(ProjectCommandsTest, OpenTakesSelectionValuesNameAndInformationFromTheFile) {
    // All three options are enabled. The information window must then appear after the load, so it
    // is scripted to be closed, and the host must receive MemorySettings1Click.
    programState().openOverviewAfterRead = true;     // L7
    programState().openProjectInfoAfterLoad = true;  // L8
    programState().openOverviewAfterLoad = true;     // L13
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    m_dialogs.then(file);
    m_windows.then(kProjectInformation, press("Close"));

    EXPECT_EQ(m_commands.openProjectFromDialog(), 1);

    const ProgramState &s = programState();
    EXPECT_EQ(s.selectedFlashIndex, 15);
    EXPECT_EQ(s.selectedFlashNumber, 300);
    EXPECT_EQ(s.selectedInverterIndex, 9);
    EXPECT_EQ(s.selectedFrameRating, 150);
    EXPECT_EQ(program(QStringLiteral("F013")), fx(25));
    EXPECT_EQ(program(QStringLiteral("F022")), fx(20));
    EXPECT_EQ(program(QStringLiteral("F023")), fx(1, 5000));
    // F014 is absent from the fixture file, so its default of fx(350) is expected to remain.
    EXPECT_EQ(program(QStringLiteral("F014")), fx(350)) << "a value missing from the file keeps its default";
    EXPECT_FALSE(s.projectModified[0]);
    EXPECT_EQ(s.projectFileName, file);
    EXPECT_EQ(s.currentProjectName, QStringLiteral("Pump house 3"));
    // A file opened from the dialog gets this longer caption; the command-line load below expects
    // a shorter one.
    EXPECT_EQ(m_host.caption, QStringLiteral("KLN2 Series Dalto Software: kln2-150-firmware-300-with-info.KLN2S"));
    EXPECT_EQ(recentDocuments(), QStringList{file});
    // After a load the information window is shown view-only, holding the file's lines joined by
    // newlines.
    EXPECT_TRUE(m_information.viewOnly());
    EXPECT_EQ(m_information.informationEdit()->toPlainText(), QStringLiteral("Soft start for the north pump.\nSet up on site."));
    EXPECT_TRUE(m_host.log.contains(QStringLiteral("MemorySettings1Click")));

    const FileDialogRequest &r = m_dialogs.requests().first();
    EXPECT_EQ(r.title, QStringLiteral("Open KLN2 File"));
    // The open filter also lists the trend extensions, which the trend test below relies on.
    EXPECT_EQ(r.filters, QStringList{QStringLiteral("KLN2 Program Files (*.KLN2S *.KLN2O *.kln2s *.kln2o)")});
}

TEST_F(ProjectCommandsTest, UnknownFirmwareChangesNothing) {
    // Unsaved work is set up first, and the save question is answered No. The unsupported firmware
    // must still leave the whole snapshot and the work's file name unchanged.
    const QString work = unsavedWork();
    const Memory before = Memory::now();
    m_dialogs.then(fixture(QStringLiteral("firmware-999.KLN2S")));
    prompts().then(pbNo, kSaveQuestion);
    prompts().then(pbOk, QStringLiteral("Firmware Version not supported by program."));
    EXPECT_EQ(m_commands.openProject(), 0);
    EXPECT_EQ(Memory::now(), before);
    EXPECT_EQ(programState().projectFileName, work);
}

TEST_F(ProjectCommandsTest, CancelledValuePassLeavesNoNameForSave) {
    unsavedWork();
    m_dialogs.then(fixture(QStringLiteral("malformed-line-kln2-361.KLN2S")));
    prompts().then(pbNo, kSaveQuestion);
    prompts().then(pbOk, QStringLiteral("Error in line: 17."));      // header pass: skip the line
    prompts().then(pbCancel, QStringLiteral("Error in line: 17."));  // value pass: give up
    EXPECT_EQ(m_commands.openProject(), 1);
    EXPECT_TRUE(programState().projectFileName.isEmpty());

    // Ctrl+S must not overwrite the previous project with what is in memory now.
    m_dialogs.thenCancel();
    // The second dialog request (the first was the open) shows that Save asks for a target instead
    // of writing to a remembered file.
    EXPECT_FALSE(m_commands.saveproject(false));
    EXPECT_EQ(m_dialogs.requests().size(), 2);
}

// A lower-case .kln2o file is handed to the host as a trend file, and the program memory is not
// touched. Opened through the dialog it enters the recent documents, but opened through openFile
// it is neither added nor moved.
TEST_F(ProjectCommandsTest, TrendFilesGoToTheTrendRecorderWhateverTheirLetterCase) {
    const QString trend = path(QStringLiteral("recording.kln2o"));
    QFile f(trend);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const Memory before = Memory::now();

    m_dialogs.then(trend);
    EXPECT_EQ(m_commands.openProject(), 1);
    EXPECT_EQ(m_host.log, QStringList{QStringLiteral("OpenTrendFile ") + trend});
    EXPECT_EQ(recentDocuments(), QStringList{trend});

    m_host.log.clear();
    m_recent.documents()->clear();
    EXPECT_EQ(m_commands.openFile(trend), 1);
    EXPECT_EQ(m_host.log, QStringList{QStringLiteral("OpenTrendFile ") + trend});
    EXPECT_TRUE(recentDocuments().isEmpty()) << "a recent document is not moved or added";
    EXPECT_EQ(Memory::now(), before);
}

TEST_F(ProjectCommandsTest, MissingRecentOrCommandLineFileIsReported) {
    programState().commandLineFileValid = true;
    // Two OK answers with no text match whatever is shown. shownTexts then checks both messages.
    prompts().then(pbOk).then(pbOk);
    EXPECT_EQ(m_commands.openFile(path(QStringLiteral("gone.KLN2S"))), 0);
    m_commands.openProjectFile(path(QStringLiteral("gone too.KLN2S")));
    EXPECT_EQ(prompts().shownTexts(), (QStringList{QStringLiteral("The file you are trying to load does not exist!"),
                                                   QStringLiteral("The file you are trying to load does not exist!")}));
    // Neither missing file clears commandLineFileValid.
    EXPECT_TRUE(programState().commandLineFileValid) << "only a file that existed counts as handled";
}

TEST_F(ProjectCommandsTest, CommandLineFileLoadsWithTheShortCaptionAndIsHandledOnce) {
    // Unlike a dialog open, a command-line load clears commandLineFileValid, uses the short
    // caption and adds no recent document.
    programState().openOverviewAfterRead = false;
    programState().commandLineFileValid = true;
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    m_commands.openProjectFile(file);
    EXPECT_FALSE(programState().commandLineFileValid);
    EXPECT_EQ(programState().projectFileName, file);
    EXPECT_EQ(m_host.caption, QStringLiteral("KLN2 Software: kln2-150-firmware-300-with-info.KLN2S"));
    EXPECT_TRUE(recentDocuments().isEmpty());
}

TEST_F(ProjectCommandsTest, BackupLoadLeavesTheProjectUnnamedAndOffersTheWrite) {
    programState().openOverviewAfterRead = false;
    // An earlier file name is set so the test can show that a backup load drops it.
    programState().projectFileName = path(QStringLiteral("earlier.KLN2S"));
    m_dialogs.then(fixture(QStringLiteral("backup-kln2-18-firmware-137.KLN2B")));
    // Offline, answering Yes to the download leads to SerialSetup1Click alone.
    prompts().then(pbYes, QStringLiteral("Would you like to download the backup parameters to the KLN2?"));
    EXPECT_TRUE(m_commands.openBackup());
    EXPECT_EQ(program(QStringLiteral("F013")), fx(45));
    EXPECT_EQ(programState().selectedFlashNumber, 137);
    EXPECT_TRUE(programState().projectFileName.isEmpty());
    EXPECT_TRUE(programState().projectModified[0]) << "the backup's values are work not saved in a project";
    // Offline: the communication setup first; it left the program offline, so nothing is written.
    EXPECT_EQ(m_host.log, QStringList{QStringLiteral("SerialSetup1Click")});
    const FileDialogRequest &r = m_dialogs.requests().first();
    EXPECT_EQ(r.title, QStringLiteral("Open KLN2 Backup File"));
    EXPECT_EQ(r.filters, QStringList{QStringLiteral("KLN2 Recovery Backup Files (*.KLN2B *.kln2b)")});

    // The first backup left projectModified set, so this second load asks the save question first.
    // Yes leads to the save dialog, then the information question, then the download question.
    // Being online, Yes now leads to Writesettingstodrive1Click.
    programState().commOnline = true;
    m_host.log.clear();
    m_dialogs.then(fixture(QStringLiteral("backup-kln2-18-firmware-137.KLN2B")));
    prompts().then(pbYes, kSaveQuestion);
    m_dialogs.then(path(QStringLiteral("kept.KLN2S")));
    prompts().then(pbNo, kInfoQuestion);
    prompts().then(pbYes, QStringLiteral("Would you like to download the backup parameters to the KLN2?"));
    EXPECT_TRUE(m_commands.openBackup());
    EXPECT_EQ(m_host.log, QStringList{QStringLiteral("Writesettingstodrive1Click")});
}

// ---- New

TEST_F(ProjectCommandsTest, NewStartsFromDefaultsAfterTheInformationAndTheSelection) {
    // The old work is discarded by answering No. The window is checked to show Accept rather than
    // Close and an empty project name, and is then accepted with a new name. Defaults follow, such
    // as F013 = fx(10), with the project unmodified and unnamed.
    unsavedWork();
    prompts().then(pbNo, kSaveQuestion);
    m_windows.then(kProjectInformation, [](QDialog &d) {
        auto &w = static_cast<ProjectInformationDialog &>(d);
        EXPECT_TRUE(w.acceptButton()->isVisibleTo(&w));
        EXPECT_FALSE(w.closeButton()->isVisibleTo(&w));
        EXPECT_TRUE(w.projectName()->text().isEmpty()) << "the old project's information is gone";
        w.projectName()->setText(QStringLiteral("New pump"));
        w.acceptInformation();
    });
    m_commands.startNewProject();
    const ProgramState &s = programState();
    EXPECT_EQ(program(QStringLiteral("F013")), fx(10));
    EXPECT_FALSE(s.projectModified[0]);
    EXPECT_TRUE(s.projectFileName.isEmpty());
    EXPECT_EQ(s.currentProjectName, QStringLiteral("New pump"));
    EXPECT_EQ(m_host.log, (QStringList{QStringLiteral("ShowWelcomeScreen"), QStringLiteral("ShowSelectionWindow"),
                                     QStringLiteral("MemorySettings1Click")}));
}

TEST_F(ProjectCommandsTest, NewWithTheInformationCancelledSkipsTheSelection) {
    // Cancelling the window stops the command after the welcome screen. The fresh fixture has no
    // unsaved work, so no prompt is shown.
    m_windows.then(kProjectInformation, press("Cancel"));
    m_commands.startNewProject();
    EXPECT_EQ(m_host.log, QStringList{QStringLiteral("ShowWelcomeScreen")});
    EXPECT_TRUE(prompts().shown().isEmpty()) << "nothing unsaved, nothing asked";
}

// ---- Unsaved work is never lost

struct ReplaceCase {
    const char *command;
    // pbAbort or pbYes; Yes is followed by cancelling the save dialog.
    PromptButton answer;  // to "Save KLN2 active parameter settings?"
};

class UnsavedWorkTable : public ProjectCommandsTest, public testing::WithParamInterface<ReplaceCase> {};

// Each command meets unsaved work. Abort, or a Yes whose save is cancelled, must leave the
// snapshot, the work file's bytes and the host log exactly as they were.
TEST_P(UnsavedWorkTable, AbortOrAYesThatSavesNothingChangesNothing) {
    const ReplaceCase &c = GetParam();
    const QString work = unsavedWork();
    const QByteArray fileBefore = contents(work);
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    const QString command = QString::fromLatin1(c.command);
    // The dialog queue is filled in the order of use: Open and Backup show their file dialog
    // before the save question, and the save dialog comes after it.
    if (command == QStringLiteral("Open"))
        m_dialogs.then(file);
    if (command == QStringLiteral("Backup"))
        m_dialogs.then(fixture(QStringLiteral("backup-kln2-18-firmware-137.KLN2B")));
    prompts().then(c.answer, kSaveQuestion);
    // A Yes is expected to open the save dialog even though the work already has a file name.
    if (c.answer == pbYes)
        m_dialogs.thenCancel();  // the save dialog
    // Taken after the scripts are set up and after unsavedWork, so only the command under test can
    // change it.
    const Memory before = Memory::now();

    if (command == QStringLiteral("New")) {
        m_commands.startNewProject();
    } else if (command == QStringLiteral("Open")) {
        EXPECT_EQ(m_commands.openProject(), 0);
    } else if (command == QStringLiteral("Recent")) {
        EXPECT_EQ(m_commands.openFile(file), 0);
    } else if (command == QStringLiteral("CommandLine")) {
        m_commands.openProjectFile(file);
    } else if (command == QStringLiteral("Backup")) {
        EXPECT_FALSE(m_commands.openBackup());
    }

    EXPECT_EQ(Memory::now(), before);
    EXPECT_EQ(contents(work), fileBefore);
    EXPECT_TRUE(m_host.log.isEmpty()) << m_host.log.join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnsavedWorkTable,
    testing::Values(ReplaceCase{"New", pbAbort}, ReplaceCase{"New", pbYes}, ReplaceCase{"Open", pbAbort},
                    ReplaceCase{"Open", pbYes}, ReplaceCase{"Recent", pbAbort}, ReplaceCase{"Recent", pbYes},
                    ReplaceCase{"CommandLine", pbAbort}, ReplaceCase{"CommandLine", pbYes},
                    ReplaceCase{"Backup", pbAbort}, ReplaceCase{"Backup", pbYes}),
    [](const testing::TestParamInfo<ReplaceCase> &row) {
        // For example, "Open_Abort" or "Backup_YesThenCancel".
        return std::string(row.param.command) + (row.param.answer == pbYes ? "_YesThenCancel" : "_Abort");
    });

// Yes saves what is in memory (F023 = 1.2) to a newly chosen file, and only then is the opened
// file loaded and named. The earlier work file stays on disk with its contents.
TEST_F(ProjectCommandsTest, YesSavesTheWorkBeforeTheFileReplacesIt) {
    const QString work = unsavedWork();
    programState().openOverviewAfterRead = false;
    const QString file = copyOf(QStringLiteral("kln2-150-firmware-300-with-info.KLN2S"));
    prompts().then(pbYes, kSaveQuestion);
    m_dialogs.then(path(QStringLiteral("saved first.KLN2S")));
    prompts().then(pbNo, kInfoQuestion);
    EXPECT_EQ(m_commands.openFile(file), 1);
    const QByteArray saved = contents(path(QStringLiteral("saved first.KLN2S")));
    EXPECT_TRUE(saved.contains("F023=1.2;")) << saved.constData();
    EXPECT_EQ(programState().projectFileName, file);
    EXPECT_NE(contents(work), QByteArray());
}

// ---- Project information window

TEST_F(ProjectCommandsTest, InformationMemoHoldsTwentyLinesOfEightyCharacters) {
    // Twenty lines of 80 distinct letters fill the memo exactly. A further line, or one more
    // character at the end, leaves the text unchanged.
    QPlainTextEdit *memo = m_information.informationEdit();
    QStringList full;
    for (int i = 0; i < 20; ++i)
        full << QString(80, QLatin1Char(static_cast<char>('a' + i)));
    memo->setPlainText(full.join(QLatin1Char('\n')));
    EXPECT_EQ(memo->toPlainText(), full.join(QLatin1Char('\n'))) << "20 x 80 fits exactly";

    QTextCursor end = memo->textCursor();
    end.movePosition(QTextCursor::End);
    memo->setTextCursor(end);
    memo->insertPlainText(QStringLiteral("\nline 21"));
    EXPECT_EQ(memo->toPlainText(), full.join(QLatin1Char('\n'))) << "a 21st line is refused";
    memo->insertPlainText(QStringLiteral("x"));
    EXPECT_EQ(memo->toPlainText(), full.join(QLatin1Char('\n'))) << "an 81st character is refused";

    // Copies the memo line by line into projectInfoLines[0].
    m_information.storeProjectInfoDialog();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(programState().projectInfoLines[0][size_t(i)].line, full[i]);

    // Written with the project and read back, line for line.
    setParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(33));
    const QString file = path(QStringLiteral("info.KLN2S"));
    // Yes to the information question opens the window, and Accept lets the write continue.
    prompts().then(pbYes, kInfoQuestion);
    m_windows.then(kProjectInformation, press("Accept"));
    ASSERT_TRUE(writeProjectFile(programState().prmTable, file));
    // The lines are cleared before reading, so equal lines afterwards can only come from the file.
    for (InfoLine &line : programState().projectInfoLines[0])
        line.line.clear();
    ASSERT_TRUE(readProjectFile(file, programState().prmTable, 1));
    EXPECT_EQ(programState().infoLineCount, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(programState().projectInfoLines[0][size_t(i)].line, full[i]);
}

// Cancel after typing keeps the old name and sets cancelled(). Accept stores the typed name and
// clears cancelled().
TEST_F(ProjectCommandsTest, InformationWindowStoresOnlyWhenAccepted) {
    programState().currentProjectName = QStringLiteral("Before");
    m_windows.then(kProjectInformation, [](QDialog &d) {
        auto &w = static_cast<ProjectInformationDialog &>(d);
        w.projectName()->setText(QStringLiteral("Typed"));
        w.cancel();
    });
    m_commands.editProjectInformation();
    EXPECT_EQ(programState().currentProjectName, QStringLiteral("Before"));
    EXPECT_TRUE(m_information.cancelled());

    m_windows.then(kProjectInformation, [](QDialog &d) {
        auto &w = static_cast<ProjectInformationDialog &>(d);
        w.projectName()->setText(QStringLiteral("Typed"));
        w.acceptInformation();
    });
    m_commands.editProjectInformation();
    EXPECT_EQ(programState().currentProjectName, QStringLiteral("Typed"));
    EXPECT_FALSE(m_information.cancelled());
}

}  // namespace
}  // namespace kln2::test
