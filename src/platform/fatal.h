#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

namespace kln2 {

// A built-in definition that breaks its own rules is a programming error: the program
// shows the message in an error box and ends. Tests replace the ending with a throw, so a
// broken definition can be observed without losing the test process.

struct ProgramTerminated : std::runtime_error {
    explicit ProgramTerminated(const QString &message)
        : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

using TerminateHandler = std::function<void(const QString &message)>;

// Shows `message` as an error box with OK, then ends the program through the handler.
[[noreturn]] void fatalProgramError(const QString &message);

// Installs the handler that ends the program; an empty handler restores the default (exit 1).
void setTerminateHandler(TerminateHandler handler);

// A handler that throws ProgramTerminated, for tests.
TerminateHandler throwingTerminateHandler();

}  // namespace kln2
