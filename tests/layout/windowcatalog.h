#pragma once

// Every window the program opens, as the layout test and the layout probe open them: each with
// the views a user brings it to (its tabs, pages and panels), shown the way the program shows it
// over a main window that covers the screen as the program's does.

#include "support/testprogram.h"
#include "support/testsupport.h"

#include "app/appservices.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kln2 {
class MainWindow;
}

namespace kln2::test {

// Called for each view of a window while the window shows it.
using ViewCheck = std::function<void(QWidget &window, const QString &view)>;

class WindowTour;

struct WindowEntry {
    // The window's class as the code names it (the test holds the catalog against the code).
    QString className;
    // Opens the window, calls the check for each of its views, and closes it again.
    std::function<void(WindowTour &tour, const ViewCheck &check)> visit;
};

const std::vector<WindowEntry> &windowCatalog();

// What the windows need: the program's state with its tables built for the newest firmware, a
// program object, a settings folder of its own, prompts that take their default answers, and
// the main window shown as the program shows it.
class WindowTour {
public:
    explicit WindowTour(IsolatedEnvironment &environment);
    ~WindowTour();
    WindowTour(const WindowTour &) = delete;
    WindowTour &operator=(const WindowTour &) = delete;

    Program &program() { return m_program; }
    IsolatedEnvironment &environment() { return m_environment; }
    // Created and shown maximised on first use.
    MainWindow &mainWindow();

    // Shows the window as the program shows it (not waiting on it) and lets it settle.
    void show(QWidget &window);
    // Lets what was asked of the windows (layouts, painting) happen.
    static void settle();

private:
    IsolatedEnvironment &m_environment;
    TestProgram m_program;
    AppServices m_services;
    std::unique_ptr<MainWindow> m_mainWindow;
};

}  // namespace kln2::test
