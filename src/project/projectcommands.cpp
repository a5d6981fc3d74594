/*
 * Carries out the project menu commands on the shared program state: opening project, trend and
 * backup files, starting a new project, editing its information and saving. A file is loaded in
 * two passes of readProjectFile. The header pass (mode 0) gives the firmware number and frame
 * rating, which select firmware and model and rebuild the tables. The second pass (mode 1 for
 * projects, 2 for backups) reads the values, which are then copied from the transfer column into
 * program memory. Each command that replaces the project first offers to save it; windows go
 * through the host, and the recent list and information window are optional.
 */
#include "project/projectcommands.h"

#include "project/recentdocuments.h"
#include "project/projectinformationdialog.h"
#include "comm/program.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "platform/filedialogservice.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <array>

#include <QFileInfo>

namespace kln2 {

namespace {

// kProgramCaption prefixes the caption when a file is opened through the dialog; kShortCaption
// when it is opened by name or from a backup.
const QString kSaveQuestion = QStringLiteral("Save KLN2 active parameter settings?");
const QString kFileMissing = QStringLiteral("The file you are trying to load does not exist!");
const QString kProgramCaption = QStringLiteral("KLN2 Series Dalto Software: ");
const QString kShortCaption = QStringLiteral("KLN2 Software: ");

// Linux file names keep their letter case: the dialogs offer both spellings of an extension.
QString filter(const QString &description, const QStringList &extensions) {
    // e.g. "KLN2 Program Files" with {KLN2S, KLN2O} gives "KLN2 Program Files (*.KLN2S *.KLN2O
    // *.kln2s *.kln2o)"; the upper-case spellings come first.
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e.toLower();
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool isTrendFile(const QString &fileName) {
    // The comparison ignores case, so "run.kln2o" and "RUN.KLN2O" are both trend files.
    return QFileInfo(fileName).suffix().compare(QStringLiteral("KLN2O"), Qt::CaseInsensitive) == 0;
}

// The extension of a file name: the text after the last "." of its file part, or nothing.
QString extensionOf(const QString &fileName) {
    // Only the file part is searched, so a dot in a folder name does not count; "PROJECT." gives
    // an empty extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString withProjectExtension(const QString &fileName) {
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    // The folder is taken from the original string by length, so its separators stay as given;
    // e.g. "/home/u/motor.txt" becomes "/home/u/motor.KLN2S", and "/home/u/motor" gets the
    // extension appended.
    const QString folder = fileName.left(fileName.size() - name.size());
    return folder + base + QStringLiteral(".KLN2S");
}

// The firmware entry of a file's firmware number: the last entry with that number, except that
// number 0 (the standard firmware) is always entry 0. -1 when the program does not know it.
int firmwareIndexOf(const ProgramState &s, quint16 number) {
    if (number == 0)
        return 0;
    int index = -1;
    // The loop is bounded by both the count and the table size, so a count above kMaxFlashVersions
    // cannot read past the table; later duplicates overwrite earlier ones.
    for (int i = 0; i < s.flashCount && i < kMaxFlashVersions; ++i)
        if (s.flashTable[size_t(i)].flashNum == number)
            index = i;
    return index;
}

// The values staged in the transfer column become the program memory, as a change by the user.
void copyTransferColumnToProgram(ProgramState &s) {
    // The selected control mode is the target column; slots run from 1 to prmCount inclusive, and
    // unavailable parameters are skipped.
    const int column = s.selectedControlMode;
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (isParameterAvailable(slot, column, 0))
            copyColumnValueRaw(slot, kTransferColumn, column, true);
    // Copied values can change the motor limits, so they are recomputed after the copy.
    updateMotorFlaLimits();
}

// What a load may overwrite before it knows whether the file can be used.
struct ProjectInformationCopy {
    std::array<InfoLines, 2> lines;
    QString projectName;
    QString userName;
    qint32 lineCount = 0;

    // The braced initializer follows the member order: lines, project name, user name, count.
    static ProjectInformationCopy take(const ProgramState &s) {
        return {s.projectInfoLines, s.currentProjectName, s.currentUserName, s.infoLineCount};
    }
    void restore(ProgramState &s) const {
        s.projectInfoLines = lines;
        s.currentProjectName = projectName;
        s.currentUserName = userName;
        s.infoLineCount = lineCount;
    }
};

}  // namespace

ProjectCommandsHost::~ProjectCommandsHost() = default;

void ProjectCommandsHost::showSelectionWindow() {}

void ProjectCommandsHost::openTrendFile(const QString &) {
    showInformation(QStringLiteral("Trend files cannot be played in this version of the program."));
}

ProjectCommands::ProjectCommands(Program &program, ProjectCommandsHost &host, RecentDocuments *recent,
                                 ProjectInformationDialog *information)
    : m_state(program.state()), m_host(host), m_recent(recent), m_information(information) {}

bool ProjectCommands::saveBeforeReplacing() {
    // Only the first modified flag is consulted.
    if (!m_state.projectModified[0])
        return true;
    // Yes continues only if the save succeeds, and No continues without saving. Abort, like any
    // other answer, stops the command; the escape answer for Yes|No|Abort is Abort, so closing the
    // box stops it too.
    switch (ask(PromptKind::Confirmation, kSaveQuestion, pbYes | pbNo | pbAbort)) {
    case pbYes: return saveProjectUnderNewName();
    case pbNo: return true;
    default: return false;
    }
}

void ProjectCommands::showProjectInformation(bool viewOnly) {
    // Without the window, nothing is shown.
    if (!m_information)
        return;
    m_information->setViewOnly(viewOnly);
    showModal(*m_information);
}

void ProjectCommands::viewLoadedInformationOnly() {
    // It also holds for the window the project-file writer shows before the next save.
    if (m_information)
        m_information->setViewOnly(true);
}

// ---- Loading

ProjectCommands::LoadResult ProjectCommands::loadProjectFile(const QString &fileName, LoadKind kind,
                                                             const QString &captionPrefix) {
    if (!saveBeforeReplacing())
        return LoadResult::Abandoned;

    ProgramState &s = m_state;
    // The header pass already reads the project information; the open project keeps its own
    // until the file has been accepted.
    const ProjectInformationCopy kept = ProjectInformationCopy::take(s);
    // Header pass (mode 0). On failure, nothing has been selected yet, so only the information
    // taken above needs restoring.
    if (!readProjectFile(fileName, s.prmTable, 0)) {
        kept.restore(s);
        m_host.updateStatusBar();
        return LoadResult::Failed;
    }
    const int firmware = firmwareIndexOf(s, s.fileFlashNumber);
    if (firmware < 0) {
        kept.restore(s);
        showWarning(QStringLiteral("Firmware Version not supported by program."));
        return LoadResult::Refused;
    }
    const int model = modelIndexOf(s.fileFrameRating, 0);
    // A model index of 0 is treated as a frame rating the program cannot handle.
    if (model == 0) {
        kept.restore(s);
        showWarning(QStringLiteral("KLN2 model not supported by program."));
        return LoadResult::Refused;
    }

    SelectionOptions selection;
    selection.flashNumber = s.fileFlashNumber;
    selection.frameRating = s.fileFrameRating;
    // Whether the loaded file is a modified project is decided once its values are read.
    selection.clearProjectModified = false;
    selectFirmwareAndModel(firmware, model, selection);

    // The values pass uses mode 1 for a project and mode 2 for a backup.
    const bool read = readProjectFile(fileName, s.prmTable, kind == LoadKind::Project ? 1 : 2);
    if (read) {
        copyTransferColumnToProgram(s);
        if (kind == LoadKind::Project) {
            s.projectModified.fill(false);
            s.projectFileName = fileName;
        } else {
            // A backup leaves no file name, so a later saveproject() asks for one through
            // saveProjectAs().
            s.projectFileName.clear();
        }
        if (m_information)
            m_information->fillProjectInfoDialog();
        m_host.setCaption(captionPrefix + QFileInfo(fileName).fileName());
        m_host.parameterValuesChanged();
    } else {
        // The tables were rebuilt for the file: what is in memory is not the named project any more.
        s.projectFileName.clear();
    }
    // The status bar is refreshed on every path that passed the header checks, whether or not the
    // values were read.
    m_host.updateStatusBar();
    return read ? LoadResult::Loaded : LoadResult::Failed;
}

void ProjectCommands::afterProjectLoad(bool addToRecent) {
    const ProgramState &s = m_state;
    if (addToRecent)
        addRecentDocument(s.projectFileName);
    // The information window appears only when there are information lines, and then only for
    // viewing.
    if (s.openOverviewAfterRead && s.infoLineCount > 0) {
        viewLoadedInformationOnly();
        if (s.openProjectInfoAfterLoad)
            showProjectInformation(true);
    }
    refreshMotorFlaLimits();
    if (s.openOverviewAfterLoad)
        m_host.showProgramMemory();
}

// Returns 1 when the dialog is cancelled, a trend file is passed on, or a load is attempted and
// loaded or failed; returns 0 when the file is refused or the user abandons at the save question.
int ProjectCommands::openProject() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.title = QStringLiteral("Open KLN2 File");
    request.filters = {filter(QStringLiteral("KLN2 Program Files"), {QStringLiteral("KLN2S"), QStringLiteral("KLN2O")})};
    request.folder = m_dialogFolder;
    const std::optional<QString> file = chooseFile(request);
    if (!file) {
        m_host.updateStatusBar();
        return 1;
    }
    if (isTrendFile(*file)) {
        m_host.openTrendFile(*file);
        // A trend file goes to the recent list through the host's handler, without being loaded as
        // a project.
        addRecentDocument(*file);
        m_host.updateStatusBar();
        return 1;
    }
    switch (loadProjectFile(*file, LoadKind::Project, kProgramCaption)) {
    case LoadResult::Loaded: afterProjectLoad(true); return 1;
    case LoadResult::Failed: return 1;
    case LoadResult::Refused:
    case LoadResult::Abandoned: return 0;
    }
    return 0;
}

int ProjectCommands::openFile(const QString &fn) {
    // Existence is checked before saveBeforeReplacing(), so a missing file raises no save
    // question.
    if (!QFileInfo::exists(fn)) {
        showInformation(kFileMissing);
        return 0;
    }
    if (isTrendFile(fn)) {
        m_host.openTrendFile(fn);
        return 1;
    }
    const LoadResult result = loadProjectFile(fn, LoadKind::Project, kShortCaption);
    // The command-line file is marked used whatever the load's result.
    m_state.commandLineFileValid = false;
    if (result != LoadResult::Loaded)
        return 0;
    afterProjectLoad(false);
    return 1;
}

void ProjectCommands::openProjectFile(const QString &name) {
    // Unlike openFile(), this applies no trend-file check and returns nothing.
    if (!QFileInfo::exists(name)) {
        showInformation(kFileMissing);
        return;
    }
    const LoadResult result = loadProjectFile(name, LoadKind::Project, kShortCaption);
    m_state.commandLineFileValid = false;
    if (result == LoadResult::Loaded)
        afterProjectLoad(false);
}

bool ProjectCommands::openBackup() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.title = QStringLiteral("Open KLN2 Backup File");
    request.filters = {filter(QStringLiteral("KLN2 Recovery Backup Files"), {QStringLiteral("KLN2B")})};
    request.folder = m_dialogFolder;
    const std::optional<QString> file = chooseFile(request);
    if (!file) {
        m_host.updateStatusBar();
        return false;
    }
    // A backup is not added to the recent list.
    if (loadProjectFile(*file, LoadKind::Backup, kShortCaption) != LoadResult::Loaded)
        return false;

    ProgramState &s = m_state;
    // Program memory is shown here on openOverviewAfterRead, whereas afterProjectLoad() uses
    // openOverviewAfterLoad.
    if (s.openOverviewAfterRead) {
        if (s.infoLineCount > 0) {
            viewLoadedInformationOnly();
            if (s.openProjectInfoAfterLoad)
                showProjectInformation(true);
        }
        m_host.showProgramMemory();
    }
    // Declining the download still counts as a successful open.
    if (ask(PromptKind::Confirmation, QStringLiteral("Would you like to download the backup parameters to the KLN2?"),
            pbYes | pbNo) != pbYes)
        return true;
    // The online state is checked again after the setup window, so the write happens only if the
    // setup brought the connection up.
    if (!s.commOnline)
        m_host.showCommunicationSetup();
    if (s.commOnline)
        m_host.writeToStarter();
    return true;
}

// ---- New and project information

void ProjectCommands::startNewProject() {
    if (!saveBeforeReplacing())
        return;
    ProgramState &s = m_state;
    m_host.showWelcomeScreen();
    // The modified flags are cleared before the tables are rebuilt, so the new project starts
    // unmodified.
    s.projectModified.fill(false);
    rebuildParameterTables(kRebuild);
    s.currentProjectName.clear();
    s.currentUserName.clear();
    for (InfoLines &lines : s.projectInfoLines)
        for (InfoLine &line : lines)
            line.line.clear();

    // The information window opens editable for the new, emptied information.
    showProjectInformation(false);
    // Without the window there is no information to accept: as if it was cancelled.
    const bool cancelled = !m_information || m_information->cancelled();
    if (!cancelled)
        m_host.showSelectionWindow();
    m_host.updateStatusBar();
    s.projectFileName.clear();
    if (!cancelled)
        m_host.showProgramMemory();
}

void ProjectCommands::editProjectInformation() { showProjectInformation(false); }

// ---- Saving

bool ProjectCommands::saveproject(bool boolSaveProjectAs) {
    ProgramState &s = m_state;
    // Falls back to save-as when there is no name, when it is asked for, or when the named file
    // has disappeared from disk.
    if (s.projectFileName.isEmpty() || boolSaveProjectAs || !QFileInfo::exists(s.projectFileName))
        return saveProjectAs();
    if (!writeProjectFile(s.prmTable, s.projectFileName))
        return false;
    s.projectModified.fill(false);
    return true;
}

bool ProjectCommands::saveProjectAs() {
    ProgramState &s = m_state;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save KLN2 File");
    request.filters = {filter(QStringLiteral("KLN2 Program Files"), {QStringLiteral("KLN2S")})};
    request.folder = m_dialogFolder;
    // Suggests the current file, else the project name, else a fixed default name.
    request.fileName = !s.projectFileName.isEmpty()     ? s.projectFileName
                       : !s.currentProjectName.isEmpty() ? s.currentProjectName
                                                         : QStringLiteral("KLN2 PROJECT.KLN2S");
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return false;

    const QString extension = extensionOf(*chosen);
    // The comparison is case-sensitive: "motor.txt" and "motor.kln2s" both warn and are saved as
    // "motor.KLN2S", while "motor" is extended with no warning.
    if (extension != QStringLiteral("KLN2S") && !extension.isEmpty())
        showWarning(QStringLiteral("The Extension specified does not match the program's file extension, the program "
                                   "will automatically update the specified extension to the correct extension."));
    const QString name = withProjectExtension(*chosen);

    bool written = false;
    // The replace question appears only when the target exists; answering No leaves written false.
    if (!QFileInfo::exists(name) ||
        ask(PromptKind::Warning, name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                     QStringLiteral("Do you want to replace it?"),
            pbYes | pbNo) == pbYes) {
        written = writeProjectFile(s.prmTable, name);
        if (written) {
            s.projectModified.fill(false);
            s.projectFileName = name;
            m_host.updateStatusBar();
        }
    }
    // Runs whether or not the write happened. addRecentDocument() adds only names that exist on
    // disk, so a declined replacement still records the existing file.
    addRecentDocument(name);
    return written;
}

void ProjectCommands::addRecentDocument(const QString &fileName) {
    // The recent list is optional; empty names and files missing on disk are ignored.
    if (m_recent && !fileName.isEmpty() && QFileInfo::exists(fileName))
        m_recent->add(fileName);
}

}  // namespace kln2
