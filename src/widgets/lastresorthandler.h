#pragma once

#include <QString>

#include <functional>

namespace kln2 {

// The application's last-resort handler for exceptions that nothing else caught. Windows install
// it when they are created, each with the wording of its own box, and the latest one is in force.
// It saves what it can (the recovery action of the main window), says what happened and ends
// the program with a failure exit code.
class LastResortHandler {
public:
    // Makes `abortedText` (" Program Aborted!" or " Program Aborted !") the ending of the box.
    static void install(const QString &abortedText);
    static QString abortedText();

    // Work that must happen before the program ends (saving the user's project); it must not throw.
    static void setRecoveryAction(std::function<void()> action);

    // Clears programStarted, runs the recovery action, shows
    // "EXCEPTION ERROR : " + message + the installed ending, then ends the program.
    [[noreturn]] static void handle(const QString &message);
};

}  // namespace kln2
