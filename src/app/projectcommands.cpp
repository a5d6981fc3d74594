/*
 * Carries out the main window's project-file commands: open, command-line load, backup load, new,
 * save and recording in the recent list. Every project load goes through loadProjectFile. It
 * offers to save a modified project and reads the file once to learn its firmware and model. It
 * then selects those so the parameter tables match, reads the values and copies the transfer
 * column into program memory. Callers turn the LoadResult into their return codes and into the
 * follow-up in afterProjectLoad. All data lives in the shared ProgramState from State(); the host
 * supplies captions, the status bar and the other windows.
 */
#include "app/projectcommands.h"

#include "app/recentdocuments.h"
#include "app/userinformation.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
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

const QString kSaveQuestion = QStringLiteral("Save KLN2 active parameter settings?");
const QString kFileMissing = QStringLiteral("The file you are trying to load does not exist!");
// The dialog-driven open uses the long caption prefix; command-line and backup loads use the short
// one.
const QString kProgramCaption = QStringLiteral("KLN2 Series Dalto Software: ");
const QString kShortCaption = QStringLiteral("KLN2 Software: ");

// Linux file names keep their letter case: the dialogs offer both spellings of an extension.
QString filter(const QString &description, const QStringList &extensions) {
    // Example: description "KLN2 Program Files" with {"KLN2S", "KLN2O"} gives "KLN2 Program Files
    // (*.KLN2S *.KLN2O *.kln2s *.kln2o)".
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e.toLower();
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool isTrendFile(const QString &fileName) {
    // Case-insensitive, so both pump.kln2o and pump.KLN2O count as trend files.
    return QFileInfo(fileName).suffix().compare(QStringLiteral("KLN2O"), Qt::CaseInsensitive) == 0;
}

// The extension of a file name: the text after the last "." of its file part, or nothing.
QString extensionOf(const QString &fileName) {
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the file part is searched. "archive.tar.gz" gives "gz", "README" gives nothing, and
    // "/a.b/c" gives nothing because the dot is in the folder.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString withProjectExtension(const QString &fileName) {
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // The last extension is replaced. "/x/pump.kln2s" becomes "/x/pump.KLN2S", "pump" becomes
    // "pump.KLN2S" and "a.b.txt" becomes "a.b.KLN2S".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    // The folder is the leading part of the string as given, so its separators are kept unchanged.
    const QString folder = fileName.left(fileName.size() - name.size());
    return folder + base + QStringLiteral(".KLN2S");
}

// The firmware entry of a file's firmware number: the last entry with that number, except that
// number 0 (the standard firmware) is always entry 0. -1 when the program does not know it.
int firmwareIndexOf(quint16 number) {
    const ProgramState &s = State();
    if (number == 0)
        return 0;
    int index = -1;
    // Bounded by both the stored count and the table size. A later entry with the same number
    // replaces an earlier match.
    for (int i = 0; i < s.FlashCount && i < kMaxFlashVersions; ++i)
        if (s.FlashTable[size_t(i)].FlashNum == number)
            index = i;
    return index;
}

// The values staged in the transfer column become the program memory, as a change by the user.
void copyTransferColumnToProgram() {
    ProgramState &s = State();
    // The values go to the selected control mode's column. Slots run from 1 to PrmCount inclusive,
    // and only slots available in that column are copied.
    const int column = s.SelectedControlMode;
    for (int slot = 1; slot <= s.PrmCount; ++slot)
        if (IsParameterAvailable(slot, column, 0))
            CopyColumnValueRaw(slot, kTransferColumn, column, true);
    UpdateMotorFlaLimits();
}

// What a load may overwrite before it knows whether the file can be used.
struct ProjectInformationCopy {
    std::array<TInfoLines, 2> lines;
    QString projectName;
    QString userName;
    qint32 lineCount = 0;

    // Taken by value, so restore puts back exactly what the open project had before the header
    // pass overwrote it.
    static ProjectInformationCopy take() {
        const ProgramState &s = State();
        return {s.ProjectInfoLines, s.CurrentProjectName, s.CurrentUserName, s.InfoLineCount};
    }
    void restore() const {
        ProgramState &s = State();
        s.ProjectInfoLines = lines;
        s.CurrentProjectName = projectName;
        s.CurrentUserName = userName;
        s.InfoLineCount = lineCount;
    }
};

}  // namespace

ProjectCommandsHost::~ProjectCommandsHost() = default;

void ProjectCommandsHost::ShowSelectionWindow() {}

void ProjectCommandsHost::OpenTrendFile(const QString &) {
    showInformation(QStringLiteral("Trend files cannot be played in this version of the program."));
}

ProjectCommands::ProjectCommands(ProjectCommandsHost &host, TRecentDocumentsController *recent,
                                 TUserInformation *information)
    : m_host(host), m_recent(recent), m_information(information) {}

// True means the caller may replace the project: nothing was modified, the user declined to save,
// or the save succeeded. Abort, any other answer and a failed save all give false. Only the first
// ProjectModified flag is checked.
bool ProjectCommands::SaveBeforeReplacing() {
    if (!State().ProjectModified[0])
        return true;
    switch (ask(PromptKind::Confirmation, kSaveQuestion, pbYes | pbNo | pbAbort)) {
    case pbYes: return SaveDriveFile1Click();
    case pbNo: return true;
    default: return false;
    }
}

// Without the information window nothing is shown.
void ProjectCommands::showProjectInformation(bool viewOnly) {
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
    // Abandoned means the user chose to keep the current project.
    if (!SaveBeforeReplacing())
        return LoadResult::Abandoned;

    ProgramState &s = State();
    // The header pass already reads the project information; the open project keeps its own
    // until the file has been accepted.
    const ProjectInformationCopy kept = ProjectInformationCopy::take();
    // Mode 0 is the pass that only identifies the file. On failure the open project's information
    // is put back and the status bar refreshed.
    if (!ReadProjectFile(fileName, s.PrmTable, 0)) {
        kept.restore();
        m_host.UpdateStatusBar();
        return LoadResult::Failed;
    }
    const int firmware = firmwareIndexOf(s.FileFlashNumber);
    // A refusal restores the information and warns, but leaves the status bar as it was.
    if (firmware < 0) {
        kept.restore();
        showWarning(QStringLiteral("Firmware Version not supported by program."));
        return LoadResult::Refused;
    }
    const int model = ModelIndexOf(s.FileFrameRating, 0);
    // Model index 0 is treated as an unknown model.
    if (model == 0) {
        kept.restore();
        showWarning(QStringLiteral("KLN2 model not supported by program."));
        return LoadResult::Refused;
    }

    SelectionOptions selection;
    selection.flashNumber = s.FileFlashNumber;
    selection.frameRating = s.FileFrameRating;
    // Whether the loaded file is a modified project is decided once its values are read.
    selection.clearProjectModified = false;
    // Switches the parameter tables to the file's firmware and model before the values are read
    // into them.
    SelectFirmwareAndModel(firmware, model, selection);

    // The second pass reads the values: mode 1 for a project, mode 2 for a backup.
    const bool read = ReadProjectFile(fileName, s.PrmTable, kind == LoadKind::Project ? 1 : 2);
    if (read) {
        copyTransferColumnToProgram();
        if (kind == LoadKind::Project) {
            // Only a project load clears the modified flags and records the file name. A backup
            // leaves no name, so a later Save goes through Save As.
            s.ProjectModified.fill(false);
            s.ProjectFileName = fileName;
        } else {
            s.ProjectFileName.clear();
        }
        if (m_information)
            m_information->FillProjectInfoDialog();
        // The caption is the prefix plus the bare file name, e.g. "KLN2 Software: pump.KLN2S".
        m_host.SetCaption(captionPrefix + QFileInfo(fileName).fileName());
        m_host.ParameterValuesChanged();
    } else {
        // The tables were rebuilt for the file: what is in memory is not the named project any more.
        s.ProjectFileName.clear();
    }
    m_host.UpdateStatusBar();
    // A failed second read gives Failed even though firmware and model have already been switched.
    return read ? LoadResult::Loaded : LoadResult::Failed;
}

void ProjectCommands::afterProjectLoad(bool addToRecent) {
    const ProgramState &s = State();
    if (addToRecent)
        AddRecentDocument(s.ProjectFileName);
    // The information is shown only when there are information lines and the after-read option is
    // on. The after-load option then decides whether the window opens, view-only.
    if (s.OpenOverviewAfterRead && s.InfoLineCount > 0) {
        viewLoadedInformationOnly();
        if (s.OpenProjectInfoAfterLoad)
            showProjectInformation(true);
    }
    RefreshMotorFlaLimits();
    if (s.OpenOverviewAfterLoad)
        m_host.MemorySettings1Click();
}

// Returns 1 when the command has run its course, including a cancelled dialog, a trend file or a
// failed read. Returns 0 when the load was refused or abandoned.
int ProjectCommands::OpenProject() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.title = QStringLiteral("Open KLN2 File");
    request.filters = {filter(QStringLiteral("KLN2 Program Files"), {QStringLiteral("KLN2S"), QStringLiteral("KLN2O")})};
    request.folder = m_dialogFolder;
    const std::optional<QString> file = chooseFile(request);
    if (!file) {
        m_host.UpdateStatusBar();
        return 1;
    }
    // Trend files skip the save question and the project load; they go to the host and to the
    // recent list.
    if (isTrendFile(*file)) {
        m_host.OpenTrendFile(*file);
        AddRecentDocument(*file);
        m_host.UpdateStatusBar();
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

// Returns 1 only for a trend file or a loaded project. After any load attempt the command-line
// file flag is cleared, whatever the outcome.
int ProjectCommands::OpenFile(const QString &FN) {
    if (!QFileInfo::exists(FN)) {
        showInformation(kFileMissing);
        return 0;
    }
    if (isTrendFile(FN)) {
        m_host.OpenTrendFile(FN);
        return 1;
    }
    const LoadResult result = loadProjectFile(FN, LoadKind::Project, kShortCaption);
    State().CommandLineFileValid = false;
    if (result != LoadResult::Loaded)
        return 0;
    afterProjectLoad(false);
    return 1;
}

// Like OpenFile but with no result and no trend check, so a .KLN2O name is loaded as a project.
void ProjectCommands::OpenProjectFile(const QString &Name) {
    if (!QFileInfo::exists(Name)) {
        showInformation(kFileMissing);
        return;
    }
    const LoadResult result = loadProjectFile(Name, LoadKind::Project, kShortCaption);
    State().CommandLineFileValid = false;
    if (result == LoadResult::Loaded)
        afterProjectLoad(false);
}

// True once the backup is loaded, whether or not the user then downloads it. The backup does not
// go to the recent list.
bool ProjectCommands::LoadBackupfile1Click() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.title = QStringLiteral("Open KLN2 Backup File");
    request.filters = {filter(QStringLiteral("KLN2 Recovery Backup Files"), {QStringLiteral("KLN2B")})};
    request.folder = m_dialogFolder;
    const std::optional<QString> file = chooseFile(request);
    if (!file) {
        m_host.UpdateStatusBar();
        return false;
    }
    if (loadProjectFile(*file, LoadKind::Backup, kShortCaption) != LoadResult::Loaded)
        return false;

    ProgramState &s = State();
    // Here the memory overview depends on OpenOverviewAfterRead, not on OpenOverviewAfterLoad as
    // in afterProjectLoad.
    if (s.OpenOverviewAfterRead) {
        if (s.InfoLineCount > 0) {
            viewLoadedInformationOnly();
            if (s.OpenProjectInfoAfterLoad)
                showProjectInformation(true);
        }
        m_host.MemorySettings1Click();
    }
    if (ask(PromptKind::Confirmation, QStringLiteral("Would you like to download the backup parameters to the KLN2?"),
            pbYes | pbNo) != pbYes)
        return true;
    // When offline the serial setup is offered first. The write runs only if the link is online
    // once that returns.
    if (!s.CommOnline)
        m_host.SerialSetup1Click();
    if (s.CommOnline)
        m_host.Writesettingstodrive1Click();
    return true;
}

// ---- New and project information

void ProjectCommands::NewClick() {
    if (!SaveBeforeReplacing())
        return;
    ProgramState &s = State();
    m_host.ShowWelcomeScreen();
    // Everything is cleared before the information window opens, so it starts empty.
    s.ProjectModified.fill(false);
    RebuildParameterTables(kRebuild);
    s.CurrentProjectName.clear();
    s.CurrentUserName.clear();
    for (TInfoLines &lines : s.ProjectInfoLines)
        for (INFO_REC &line : lines)
            line.LINE.clear();

    showProjectInformation(false);
    // Without the window there is no information to accept: as if it was cancelled.
    const bool cancelled = !m_information || m_information->cancelled();
    if (!cancelled)
        m_host.ShowSelectionWindow();
    m_host.UpdateStatusBar();
    // The file name is cleared in every case, so the next save asks for a name.
    s.ProjectFileName.clear();
    if (!cancelled)
        m_host.MemorySettings1Click();
}

void ProjectCommands::UserInformation1Click() { showProjectInformation(false); }

// ---- Saving

bool ProjectCommands::Saveproject(bool boolSaveProjectAs) {
    ProgramState &s = State();
    // Falls back to Save As when there is no name, when asked to, or when the named file is gone
    // from disk. A direct write clears all modified flags.
    if (s.ProjectFileName.isEmpty() || boolSaveProjectAs || !QFileInfo::exists(s.ProjectFileName))
        return SaveProjectAs();
    if (!WriteProjectFile(s.PrmTable, s.ProjectFileName))
        return false;
    s.ProjectModified.fill(false);
    return true;
}

bool ProjectCommands::SaveProjectAs() {
    ProgramState &s = State();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save KLN2 File");
    request.filters = {filter(QStringLiteral("KLN2 Program Files"), {QStringLiteral("KLN2S")})};
    request.folder = m_dialogFolder;
    // The suggested name is the current file, else the project name, else the fixed default.
    request.fileName = !s.ProjectFileName.isEmpty()     ? s.ProjectFileName
                       : !s.CurrentProjectName.isEmpty() ? s.CurrentProjectName
                                                         : QStringLiteral("KLN2 PROJECT.KLN2S");
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return false;

    const QString extension = extensionOf(*chosen);
    // The comparison is case-sensitive, so "kln2s" also brings the warning. Only an empty
    // extension or exactly "KLN2S" passes silently; in every case the name is rewritten.
    if (extension != QStringLiteral("KLN2S") && !extension.isEmpty())
        showWarning(QStringLiteral("The Extension specified does not match the program's file extension, the program "
                                   "will automatically update the specified extension to the correct extension."));
    const QString name = withProjectExtension(*chosen);

    bool written = false;
    // Writes when the file is new or the user agrees to replace it. Answering No leaves written
    // false.
    if (!QFileInfo::exists(name) ||
        ask(PromptKind::Warning, name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                     QStringLiteral("Do you want to replace it?"),
            pbYes | pbNo) == pbYes) {
        written = WriteProjectFile(s.PrmTable, name);
        if (written) {
            s.ProjectModified.fill(false);
            s.ProjectFileName = name;
            m_host.UpdateStatusBar();
        }
    }
    // Runs whether or not the write happened. AddRecentDocument takes only names that exist, so a
    // declined replace still records the existing file.
    AddRecentDocument(name);
    return written;
}

void ProjectCommands::AddRecentDocument(const QString &FileName) {
    // Ignores an absent recent controller, empty names and files that do not exist.
    if (m_recent && !FileName.isEmpty() && QFileInfo::exists(FileName))
        m_recent->Add(FileName);
}

}  // namespace kln2
