#pragma once

class QAction;
class QMainWindow;
class QString;

namespace kln2 {

class ParameterGridPage;
class Program;

// What the report commands need from the window that shows the parameter page: its commands by
// name, the grid whose view the report shows, the way to that page, and what the last
// identification of the starter found, for the compared starter's column.
class ParameterReportHost {
public:
    virtual ~ParameterReportHost() = default;

    // The window the report panel docks in and the preview and print dialogs open over.
    virtual QMainWindow &hostWindow() = 0;
    virtual Program &program() const = 0;
    // A command by the name of its button ("PrintButton", "btnExport", ...); nullptr when none.
    virtual QAction *command(const QString &name) const = 0;
    virtual ParameterGridPage *parameters() const = 0;
    virtual void showParameterScreen() = 0;
    // The firmware number and frame rating the last identification found; -1 when it found none.
    virtual int scanFirmware() const = 0;
    virtual int scanFrameRating() const = 0;
};

}  // namespace kln2
