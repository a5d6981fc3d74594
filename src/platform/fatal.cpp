/*
 * Ends the program on a broken built-in definition: shows the message as an error box, then runs
 * the handler installed with setTerminateHandler, which tests can make throw so exit is never
 * reached.
 */
#include "platform/fatal.h"

#include "platform/promptservice.h"

#include <cstdio>
#include <cstdlib>

namespace kln2 {

namespace {
TerminateHandler &handlerSlot() {
    static TerminateHandler handler;
    return handler;
}
}  // namespace

void fatalProgramError(const QString &message) {
    showMessage(PromptKind::Error, message);
    // A handler that returns normally still falls through to stderr and exit.
    if (const TerminateHandler &h = handlerSlot())
        h(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(EXIT_FAILURE);
}

void setTerminateHandler(TerminateHandler handler) { handlerSlot() = std::move(handler); }

TerminateHandler throwingTerminateHandler() {
    return [](const QString &message) { throw ProgramTerminated(message); };
}

}  // namespace kln2
