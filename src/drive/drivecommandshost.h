#pragma once

class QAction;
class QComboBox;
class QMainWindow;
class QString;
class QToolBar;

namespace kln2 {

class ParameterGridPage;
class Program;
class ProjectCommands;

// What the commands that act on the starter, and the launchers of the monitor panel, the trend
// recorder and the status window, need from the main window: its commands by name, its network
// selector, the parameter page and the project, and the views they turn to afterwards.
class DriveCommandsHost {
public:
    virtual ~DriveCommandsHost() = default;

    // The window the commands belong to: the parent of their dialogs and windows, under the busy
    // cursor while a command waits on the starter.
    virtual QMainWindow &hostWindow() = 0;
    virtual Program &program() const = 0;
    // A command by the name of its button or handler ("OLN", "ScanNetwork", ...); nullptr when none.
    virtual QAction *command(const QString &name) const = 0;
    // The node selector of a multi-drop network and the toolbar that holds it.
    virtual QComboBox *network() const = 0;
    virtual QToolBar *networkBar() const = 0;
    virtual ParameterGridPage *parameters() const = 0;
    virtual ProjectCommands &project() = 0;

    virtual void updateStatusBar() = 0;
    virtual void showParameterScreen() = 0;
    // The program-memory view of the parameter page.
    virtual void showProgramMemory() = 0;
    // The connected question: 0 closed without an answer (or no window), 1 "&No", 2 "&Yes".
    virtual int askDriveConnected() = 0;
    virtual void getHelp(const QString &topic) = 0;
};

}  // namespace kln2
