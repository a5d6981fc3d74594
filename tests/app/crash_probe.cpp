// Runs the program's main window under its own application object and throws from an event
// handler, the way an unexpected failure would. Every message box is answered with its default
// and printed on stdout, and so is the program memory at the moment of the failure, so the test
// that starts this probe can compare what the user would see and what was kept.

#include "app/appservices.h"
#include "comm/programmodules.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "platform/promptservice.h"
#include "support/testprogram.h"

#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace kln2;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::printf("box: %s\n", qPrintable(p.text));
        std::fflush(stdout);
    });
    PromptServiceGuard guard(&prompts);

    initProgramModules();
    AppServices services;
    kln2::test::TestProgram program;
    MainWindow form(program, services);
    programState().programStarted = true;
    form.show();

    // Unsaved edits in the program memory when the failure comes: a few values at their maximum.
    ProgramState &s = programState();
    int edited = 0;
    for (int slot = 1; slot <= s.prmCount && edited < 3; ++slot) {
        const ParameterRecord *p = s.prmTable[static_cast<size_t>(slot)].get();
        if (!p || p->monitorOnly || p->isContinuation || !isEditParameter(slot) || p->parameterId == QStringLiteral("F001"))
            continue;
        setParameterValue(slot, s.selectedControlMode, true, parameterMaximum(slot, s.selectedControlMode));
        ++edited;
    }
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *p = s.prmTable[static_cast<size_t>(slot)].get();
        if (p && !p->parameterId.isEmpty())
            std::printf("value %s %lld\n", qPrintable(p->parameterId),
                        static_cast<long long>(p->valueIndex[s.selectedControlMode]));
    }
    std::printf("modified %d\n", s.projectModified[0] ? 1 : 0);
    std::fflush(stdout);

    QTimer::singleShot(0, &form, [] { throw std::runtime_error("probe failure"); });
    app.exec();
    std::printf("event loop returned\n");
    return 0;
}
