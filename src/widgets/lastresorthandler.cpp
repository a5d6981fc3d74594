#include "widgets/lastresorthandler.h"

#include "drivemodel/programstate.h"
#include "platform/fatal.h"

namespace kln2 {

namespace {
struct HandlerState {
    QString abortedText = QStringLiteral(" Program Aborted!");
    std::function<void()> recovery;
    bool handling = false;
};

HandlerState &handlerState() {
    static HandlerState s;
    return s;
}
}  // namespace

void LastResortHandler::install(const QString &abortedText) { handlerState().abortedText = abortedText; }

QString LastResortHandler::abortedText() { return handlerState().abortedText; }

void LastResortHandler::setRecoveryAction(std::function<void()> action) {
    handlerState().recovery = std::move(action);
}

void LastResortHandler::handle(const QString &message) {
    HandlerState &h = handlerState();
    // Reached from the event loop and from the program body's last catch, before any window was
    // handed the program object or after the last one is gone: the started flag is cleared in the
    // program-wide state itself, since nothing else is sure to exist.
    programState().programStarted = false;
    // The box pumps events; a second failure meanwhile must not save or ask twice.
    if (!h.handling) {
        h.handling = true;
        if (h.recovery) {
            try {
                h.recovery();
            } catch (...) {
                // Nothing more can be saved; the box below still tells the user.
            }
        }
    }
    try {
        fatalProgramError(QStringLiteral("EXCEPTION ERROR : ") + message + h.abortedText);
    } catch (...) {
        // Only a test's ending returns here; the program itself has ended.
        h.handling = false;
        throw;
    }
}

}  // namespace kln2
