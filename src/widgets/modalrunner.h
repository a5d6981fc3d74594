#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <functional>

class QDialog;

namespace kln2 {

// Every window that the program shows modally goes through showModal(), the way every message
// box goes through the prompt service: the program runs the window's own event loop, tests
// install a ModalScript that acts on the window (presses its buttons, fills its edits) and
// record which windows were shown, so no test ever waits on a modal window.

// Shows the window modally and returns its result (QDialog::Accepted, Rejected or the value
// given to done()).
int showModal(QDialog &dialog);

class ModalScript {
public:
    using Action = std::function<void(QDialog &)>;

    // Installs itself for its lifetime; the previous script (or none) comes back afterwards.
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    // Queues the action for the next window shown; `expectedTitle` (when not empty) must equal
    // that window's title.
    ModalScript &then(const QString &expectedTitle, Action action);

    // Called for every window after its action ran, with its title and result.
    void setObserver(std::function<void(const QString &title, int result)> observer) {
        m_observer = std::move(observer);
    }

    const QList<QString> &shown() const { return m_shown; }
    bool scriptDone() const { return m_script.empty(); }
    // Windows shown without a scripted action, titles that did not match, actions that left the
    // window open (it is then rejected, as if closed with Esc).
    const QList<QString> &mismatches() const { return m_mismatches; }

    int run(QDialog &dialog);

private:
    struct Step {
        QString expectedTitle;
        Action action;
    };
    std::deque<Step> m_script;
    QList<QString> m_shown;
    QList<QString> m_mismatches;
    std::function<void(const QString &, int)> m_observer;
    ModalScript *m_previous = nullptr;
};

}  // namespace kln2
