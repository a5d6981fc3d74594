/*
 * Chooses the error prompt in force: an installed one, else a built-in one that asks through the
 * prompt service. askCommErrorByPrompt offers Retry and Abort, plus Ignore when allowed, and
 * writes the answer into commStateData.
 */
#include "comm/commerrorprompt.h"

#include "comm/commstate.h"
#include "platform/promptservice.h"

namespace kln2 {

namespace {

class PromptServiceErrorPrompt : public CommErrorPrompt {
public:
    void showError(const QString &message, bool allowIgnore) override { askCommErrorByPrompt(message, allowIgnore); }
};

PromptServiceErrorPrompt g_byPrompt;
CommErrorPrompt *g_installed = nullptr;

}  // namespace

CommErrorPrompt &commErrorPrompt() { return g_installed ? *g_installed : g_byPrompt; }

void setCommErrorPrompt(CommErrorPrompt *prompt) { g_installed = prompt; }

CommErrorPrompt *installedCommErrorPrompt() { return g_installed; }

void askCommErrorByPrompt(const QString &message, bool allowIgnore) {
    Prompt prompt;
    prompt.kind = PromptKind::Error;
    prompt.title = QStringLiteral("Error Detected");
    prompt.text = message;
    // Abort is the default, and Ignore is offered only when allowIgnore is set.
    prompt.buttons = pbRetry | pbAbort | (allowIgnore ? pbIgnore : pbNone);
    prompt.defaultButton = pbAbort;
    auto &answer = commStateData();
    switch (promptService().ask(prompt)) {
    case pbRetry: answer.errRetry = true; break;
    case pbAbort: answer.errRetry = false; break;
    case pbIgnore:
        // Ignore is recorded only when it was offered. errRetry and errIgnore are never cleared
        // here, so a closed prompt keeps whatever the caller set.
        if (allowIgnore)
            answer.errIgnore = true;
        break;
    default: break;  // closed without a choice
    }
}

}  // namespace kln2
