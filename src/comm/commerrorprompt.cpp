#include "comm/commerrorprompt.h"

#include "comm/commstate.h"
#include "platform/promptservice.h"

namespace kln2 {

namespace {

class PromptServiceErrorPrompt : public CommErrorPrompt {
public:
    void ShowError(const QString &message, bool allowIgnore) override { AskCommErrorByPrompt(message, allowIgnore); }
};

PromptServiceErrorPrompt g_byPrompt;
CommErrorPrompt *g_installed = nullptr;

}  // namespace

CommErrorPrompt &commErrorPrompt() { return g_installed ? *g_installed : g_byPrompt; }

void setCommErrorPrompt(CommErrorPrompt *prompt) { g_installed = prompt; }

CommErrorPrompt *installedCommErrorPrompt() { return g_installed; }

void AskCommErrorByPrompt(const QString &message, bool allowIgnore) {
    Prompt prompt;
    prompt.kind = PromptKind::Error;
    prompt.title = QStringLiteral("Error Detected");
    prompt.text = message;
    prompt.buttons = pbRetry | pbAbort | (allowIgnore ? pbIgnore : pbNone);
    prompt.defaultButton = pbAbort;
    auto &answer = CommStateData();
    switch (promptService().ask(prompt)) {
    case pbRetry: answer.ErrRetry = true; break;
    case pbAbort: answer.ErrRetry = false; break;
    case pbIgnore:
        if (allowIgnore)
            answer.ErrIgnore = true;
        break;
    default: break;  // closed without a choice
    }
}

}  // namespace kln2
