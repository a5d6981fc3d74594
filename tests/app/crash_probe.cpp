// Runs the program's main window under its own application object and throws from an event
// handler, the way an unexpected failure would. Every message box is answered with its default
// and printed on stdout, and so is the program memory at the moment of the failure, so the test
// that starts this probe can compare what the user would see and what was kept.

#include "app/appservices.h"
#include "app/programmodules.h"
#include "app/tapplication.h"
#include "app/tmainform.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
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

    // Unsaved edits in the program memory when the failure comes: a few values at their maximum.
    ProgramState &s = State();
    int edited = 0;
    for (int slot = 1; slot <= s.PrmCount && edited < 3; ++slot) {
        const PRM_REC *p = s.PrmTable[static_cast<size_t>(slot)].get();
        if (!p || p->MONITOR_ONLY || p->IsContinuation || !IsEditParameter(slot) || p->PARAMETER_ID == QStringLiteral("F001"))
            continue;
        SetParameterValue(slot, s.SelectedControlMode, true, ParameterMaximum(slot, s.SelectedControlMode));
        ++edited;
    }
    for (int slot = 1; slot <= s.PrmCount; ++slot) {
        const PRM_REC *p = s.PrmTable[static_cast<size_t>(slot)].get();
        if (p && !p->PARAMETER_ID.isEmpty())
            std::printf("value %s %lld\n", qPrintable(p->PARAMETER_ID),
                        static_cast<long long>(p->Value_Index[s.SelectedControlMode]));
    }
    std::printf("modified %d\n", s.ProjectModified[0] ? 1 : 0);
    std::fflush(stdout);

    QTimer::singleShot(0, &form, [] { throw std::runtime_error("probe failure"); });
    app.exec();
    std::printf("event loop returned\n");
    return 0;
}
