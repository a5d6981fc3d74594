// Runs the program's main window under its own application object and throws from an event
// handler, the way an unexpected failure would. Every message box is answered with its default
// and printed on stdout, so the test that starts this probe can read what the user would see.

#include "app/appservices.h"
#include "app/programmodules.h"
#include "app/shellstate.h"
#include "app/tapplication.h"
#include "app/tmainform.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "platform/promptservice.h"

#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace kln2;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::printf("box: %s\n", qPrintable(p.text));
        std::fflush(stdout);
    });
    PromptServiceGuard guard(&prompts);

    InitProgramModules();
    AppServices services;
    TMainForm form(services);
    State().ProgramStarted = true;
    form.show();

    // Unsaved work in the program memory when the failure comes.
    State().ProjectModified.fill(true);

    QTimer::singleShot(0, &form, [] { throw std::runtime_error("probe failure"); });
    app.exec();
    std::printf("event loop returned\n");
    return 0;
}
