#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <functional>

namespace kln2 {

// Every message box and question of the program goes through one prompt service,
// so that tests can answer questions by script and read back what was shown.

enum class PromptKind { Information, Warning, Error, Confirmation };

enum PromptButton : unsigned {
    pbNone = 0,
    pbOk = 1u << 0,
    pbCancel = 1u << 1,
    pbYes = 1u << 2,
    pbNo = 1u << 3,
    pbAbort = 1u << 4,
    pbRetry = 1u << 5,
    pbIgnore = 1u << 6,
    pbClose = 1u << 7,
};
using PromptButtons = unsigned;

struct Prompt {
    PromptKind kind = PromptKind::Information;
    QString text;
    PromptButtons buttons = pbOk;
    PromptButton defaultButton = pbNone;  // pbNone: the first of the set, see effectiveDefault()
    QString title;
};

// The button a box presents as default: the given one when it is part of the set,
// otherwise the first of Yes, Ok, Retry, No, Cancel, Abort, Ignore, Close in the set.
PromptButton effectiveDefault(const Prompt &prompt);

// The answer a box gives when it is closed without choosing (Esc or the close box).
PromptButton escapeAnswer(PromptButtons buttons);

QString promptButtonName(PromptButton button);
QString promptKindName(PromptKind kind);

class PromptService {
public:
    virtual ~PromptService() = default;
    virtual PromptButton ask(const Prompt &prompt) = 0;
    virtual void beep() {}
    // True when the service shows real windows to a user (the message boxes); a window that
    // can show itself in place of a box does so only then.
    virtual bool showsWindows() const { return false; }
};

// The service in force. Without an installed one every prompt takes its default answer, as a
// program without windows must; the program installs its message boxes at start.
PromptService &promptService();
// Installs a service (not owned); nullptr restores the default answers.
void installPromptService(PromptService *service);

PromptButton ask(PromptKind kind, const QString &text, PromptButtons buttons,
                 PromptButton defaultButton = pbNone, const QString &title = QString());
void showMessage(PromptKind kind, const QString &text, const QString &title = QString());
inline void showInformation(const QString &text) { showMessage(PromptKind::Information, text); }
inline void showWarning(const QString &text) { showMessage(PromptKind::Warning, text); }
inline void showError(const QString &text) { showMessage(PromptKind::Error, text); }
void beep();

// Answers from a script and records every prompt. A prompt with no scripted answer left
// gets its default button (or, with setStrict(true), is recorded as unexpected and answered
// with the escape answer); either way its text is kept in unscripted(). Used by tests and by
// command-line tools.
class ScriptedPromptService final : public PromptService {
public:
    struct Step {
        QString expectedText;  // empty: any text; otherwise the prompt must contain it
        PromptButton answer = pbNone;
    };

    // Queues an answer for the next prompt, optionally checking that its text contains `expected`.
    ScriptedPromptService &then(PromptButton answer, const QString &expected = QString());

    PromptButton ask(const Prompt &prompt) override;
    void beep() override { ++m_beeps; }

    void setStrict(bool strict) { m_strict = strict; }
    // Called for every prompt after it was answered (tools print them, tests may stop a loop).
    void setObserver(std::function<void(const Prompt &, PromptButton)> observer) {
        m_observer = std::move(observer);
    }

    const QList<Prompt> &shown() const { return m_shown; }
    QStringList shownTexts() const;
    int beeps() const { return m_beeps; }
    bool scriptDone() const { return m_script.empty(); }
    // Problems found while answering: a text that did not match, an unscripted prompt in strict mode,
    // an answer that was not among the prompt's buttons.
    const QStringList &mismatches() const { return m_mismatches; }
    // Texts of the prompts that found no scripted answer left, in the order shown, since the
    // service was made: clear() does not forget them, so none is lost between two phases of a test.
    const QStringList &unscripted() const { return m_unscripted; }
    // Forgets the script, the prompts shown, the mismatches and the beeps.
    void clear();

private:
    std::deque<Step> m_script;
    QList<Prompt> m_shown;
    QStringList m_mismatches;
    QStringList m_unscripted;
    std::function<void(const Prompt &, PromptButton)> m_observer;
    int m_beeps = 0;
    bool m_strict = false;
};

// Installs a service for the lifetime of the guard and restores the previous one.
class PromptServiceGuard {
public:
    explicit PromptServiceGuard(PromptService *service);
    ~PromptServiceGuard();
    PromptServiceGuard(const PromptServiceGuard &) = delete;
    PromptServiceGuard &operator=(const PromptServiceGuard &) = delete;

private:
    PromptService *m_previous;
};

}  // namespace kln2
