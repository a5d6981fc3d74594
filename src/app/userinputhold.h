#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QEvent;

namespace kln2 {

// Holds back the user's clicks, keys, shortcuts and window closes for as long as it lives, so
// that nothing the user asks for runs inside a background poll that waits by processing events.
// The first input held calls `onFirstInput` (the poll cancels itself there); once the hold ends,
// everything held is delivered in its order from the event loop, after the poll has unwound.
class UserInputHold : public QObject {
    Q_OBJECT
public:
    explicit UserInputHold(std::function<void()> onFirstInput);
    ~UserInputHold() override;
    UserInputHold(const UserInputHold &) = delete;
    UserInputHold &operator=(const UserInputHold &) = delete;

    bool holdsInput() const { return !m_held.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;  // null: a close of the window `receiver`
    };
    static void deliver(std::vector<Held> &held);

    std::function<void()> m_onFirstInput;
    std::vector<Held> m_held;
};

}  // namespace kln2
