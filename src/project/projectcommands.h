#pragma once

#include <QString>

namespace kln2 {

class Program;
class RecentDocuments;
struct ProgramState;
class ProjectInformationDialog;

// What the project commands need from the main window and the windows beside it. The bodies are
// what happens while a window is not part of the program: nothing is shown, the selection
// window counts as cancelled.
class ProjectCommandsHost {
public:
    virtual ~ProjectCommandsHost();

    virtual void updateStatusBar() {}
    virtual void setCaption(const QString &) {}
    virtual void showWelcomeScreen() {}
    // The program-memory view of the parameter page.
    virtual void showProgramMemory() {}
    // The program values changed: the parameter grid redraws the rows that changed.
    virtual void parameterValuesChanged() {}
    // The drive and firmware selection, modally.
    virtual void showSelectionWindow();
    // Plays a trend file in the trend recorder.
    virtual void openTrendFile(const QString &fileName);
    virtual void showCommunicationSetup() {}
    virtual void writeToStarter() {}
};

// The main window's file commands: a new project, opening a project (from the open dialog, a
// recent document or the command line), opening a drive backup, saving, saving under a new
// name, and the project information. The file dialogs go through the file dialog service.
//
// Work in the program memory is never lost by these commands: while the project is modified,
// every command that would replace it first asks "Save KLN2 active parameter settings?", and
// Abort, or a Yes whose save writes nothing, ends the command with nothing changed. The project
// file name and the modified flag change only once a file was read or written completely.
class ProjectCommands {
public:
    // The information window may come later (setInformationWindow); without one nothing is shown.
    // The program memory the commands load into and save from is the program's.
    ProjectCommands(Program &program, ProjectCommandsHost &host, RecentDocuments *recent,
                    ProjectInformationDialog *information);

    // The question before the program memory is replaced. True: go on (saved, or No).
    bool saveBeforeReplacing();

    void startNewProject();
    int openProjectFromDialog() { return openProject(); }
    // 0 when the load was refused or abandoned before the tables were touched, else 1.
    int openProject();
    // A recent document: 0 when it is missing or its load did not succeed.
    int openFile(const QString &fn);
    // The file named on the command line.
    void openProjectFile(const QString &name);
    bool openBackup();
    void saveCurrentProject() { saveproject(false); }
    // True only when a file was written.
    bool saveproject(bool boolSaveProjectAs);
    bool saveProjectUnderNewName() { return saveProjectAs(); }
    bool saveProjectAs();
    void editProjectInformation();

    // The project information window the program body created; not owned.
    void setInformationWindow(ProjectInformationDialog *window) { m_information = window; }
    ProjectInformationDialog *informationWindow() const { return m_information; }

    // Adds an existing file to the recent documents and folders.
    void addRecentDocument(const QString &fileName);

    // The folder the open and save dialogs start in (a recent folder of the backstage); empty:
    // the dialog's own choice.
    void setDialogFolder(const QString &folder) { m_dialogFolder = folder; }
    QString dialogFolder() const { return m_dialogFolder; }

private:
    enum class LoadResult { Loaded, Refused, Failed, Abandoned };
    enum class LoadKind { Project, Backup };

    LoadResult loadProjectFile(const QString &fileName, LoadKind kind, const QString &captionPrefix);
    void afterProjectLoad(bool addToRecent);
    void showProjectInformation(bool viewOnly);
    // Marks the information of a loaded project as one to view, not to edit.
    void viewLoadedInformationOnly();

    ProgramState &m_state;
    ProjectCommandsHost &m_host;
    RecentDocuments *m_recent;
    ProjectInformationDialog *m_information;
    QString m_dialogFolder;
};

}  // namespace kln2
