#pragma once

#include <QString>

namespace kln2 {

// Where the master's error event asks the user what happens after a communication error:
// Retry, Abort or, when the request allows it, Ignore. The answer is left in
// commStateData().errRetry and errIgnore (the caller clears both first); both False means Abort.
//
// The program's error window implements it and installs itself when it is created. Without
// one the same decision is asked through the prompt service (askCommErrorByPrompt), so a
// script answers it.
class CommErrorPrompt {
public:
    virtual ~CommErrorPrompt() = default;
    virtual void showError(const QString &message, bool allowIgnore) = 0;
};

// The error prompt in force: the installed one, else the prompt service's.
CommErrorPrompt &commErrorPrompt();
// Installs an error prompt (not owned); nullptr restores the prompt service's.
void setCommErrorPrompt(CommErrorPrompt *prompt);
CommErrorPrompt *installedCommErrorPrompt();

// Asks the decision as an error prompt titled "Error Detected" with the message as its text;
// closing it without a choice, or choosing Ignore where it is not offered, leaves Abort.
void askCommErrorByPrompt(const QString &message, bool allowIgnore);

}  // namespace kln2
