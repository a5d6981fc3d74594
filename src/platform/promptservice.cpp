/*
 * Routes every message box and question through one replaceable service: a global pointer selects
 * the installed service, or else a built-in one that answers each prompt with its default button.
 * The free functions ask, showMessage and beep fill in a Prompt and hand it to whichever service
 * is in force. effectiveDefault and escapeAnswer pick a button from the bit set by fixed orders of
 * preference. The scripted service answers from queued steps in order and records what it saw, and
 * the guard swaps the global pointer for one scope.
 */
#include "platform/promptservice.h"

namespace kln2 {

namespace {

// Preference order used when no valid default is given; e.g. Yes|No|Abort gives Yes, and No|Cancel
// gives No.
constexpr PromptButton kDefaultOrder[] = {pbYes, pbOk, pbRetry, pbNo, pbCancel, pbAbort, pbIgnore, pbClose};

// Not owned; null means the default answers are in force.
PromptService *g_installed = nullptr;

// Answers every prompt with its default button: what a program without windows can do.
class DefaultAnswers final : public PromptService {
public:
    PromptButton ask(const Prompt &prompt) override { return effectiveDefault(prompt); }
};

// A function-local static exists from its first use, so it does not depend on the order in which
// globals are made.
DefaultAnswers &defaultAnswers() {
    static DefaultAnswers service;
    return service;
}

}  // namespace

// A default outside the set is ignored: default Retry with buttons Ok|Cancel falls through to the
// order and gives Ok. An empty set gives Ok.
PromptButton effectiveDefault(const Prompt &prompt) {
    if (prompt.defaultButton != pbNone && (prompt.buttons & prompt.defaultButton))
        return prompt.defaultButton;
    for (PromptButton b : kDefaultOrder)
        if (prompt.buttons & b)
            return b;
    return pbOk;
}

PromptButton escapeAnswer(PromptButtons buttons) {
    // Closing a box without a choice means the most cautious answer it offers.
    for (PromptButton b : {pbCancel, pbAbort, pbNo, pbClose, pbOk, pbIgnore, pbRetry, pbYes})
        if (buttons & b)
            return b;
    return pbOk;
}

QString promptButtonName(PromptButton button) {
    switch (button) {
    case pbOk: return QStringLiteral("OK");
    case pbCancel: return QStringLiteral("Cancel");
    case pbYes: return QStringLiteral("Yes");
    case pbNo: return QStringLiteral("No");
    case pbAbort: return QStringLiteral("Abort");
    case pbRetry: return QStringLiteral("Retry");
    case pbIgnore: return QStringLiteral("Ignore");
    case pbClose: return QStringLiteral("Close");
    case pbNone: break;
    }
    return QStringLiteral("None");
}

QString promptKindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::Information: return QStringLiteral("Information");
    case PromptKind::Warning: return QStringLiteral("Warning");
    case PromptKind::Error: return QStringLiteral("Error");
    case PromptKind::Confirmation: return QStringLiteral("Confirmation");
    }
    return QString();
}

PromptService &promptService() { return g_installed ? *g_installed : defaultAnswers(); }

void installPromptService(PromptService *service) { g_installed = service; }

PromptButton ask(PromptKind kind, const QString &text, PromptButtons buttons, PromptButton defaultButton,
                 const QString &title) {
    Prompt p;
    p.kind = kind;
    p.text = text;
    // An empty set would leave the box with nothing to press, so it becomes a single OK.
    p.buttons = buttons == pbNone ? pbOk : buttons;
    p.defaultButton = defaultButton;
    p.title = title;
    return promptService().ask(p);
}

void showMessage(PromptKind kind, const QString &text, const QString &title) {
    ask(kind, text, pbOk, pbOk, title);
}

void beep() { promptService().beep(); }

ScriptedPromptService &ScriptedPromptService::then(PromptButton answer, const QString &expected) {
    m_script.push_back(Step{expected, answer});
    return *this;
}

// A step is used up even when its text does not match, so one unexpected prompt shifts every later
// answer by one. The scripted answer is returned even when the prompt does not offer it; that is
// only recorded as a mismatch.
PromptButton ScriptedPromptService::ask(const Prompt &prompt) {
    m_shown.append(prompt);
    PromptButton answer;
    if (m_script.empty()) {
        m_unscripted.append(prompt.text);
        if (m_strict) {
            m_mismatches.append(QStringLiteral("unscripted prompt: ") + prompt.text);
            answer = escapeAnswer(prompt.buttons);
        } else {
            answer = effectiveDefault(prompt);
        }
    } else {
        const Step step = m_script.front();
        m_script.pop_front();
        if (!step.expectedText.isEmpty() && !prompt.text.contains(step.expectedText))
            m_mismatches.append(QStringLiteral("expected \"%1\" but was shown \"%2\"").arg(step.expectedText, prompt.text));
        answer = step.answer;
        if (!(prompt.buttons & answer))
            m_mismatches.append(QStringLiteral("answer %1 is not offered by \"%2\"")
                                    .arg(promptButtonName(answer), prompt.text));
    }
    // The observer sees the answer that is actually returned, whether scripted, default or escape.
    if (m_observer)
        m_observer(prompt, answer);
    return answer;
}

QStringList ScriptedPromptService::shownTexts() const {
    QStringList texts;
    for (const Prompt &p : m_shown)
        texts.append(p.text);
    return texts;
}

// Keeps the unscripted texts, the strict flag and the observer.
void ScriptedPromptService::clear() {
    m_script.clear();
    m_shown.clear();
    m_mismatches.clear();
    m_beeps = 0;
}

// Each guard restores the pointer it found, so nested guards must end in reverse order. A service
// installed while a guard is alive is replaced when that guard ends.
PromptServiceGuard::PromptServiceGuard(PromptService *service) : m_previous(g_installed) {
    g_installed = service;
}

PromptServiceGuard::~PromptServiceGuard() { g_installed = m_previous; }

}  // namespace kln2
