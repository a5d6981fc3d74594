#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace kln2 {

// Closes a dialog when another window of the program takes over from it, as the selection
// window and the parameter editor do. Windows the dialog opens itself do not count: its message
// boxes and child windows (they lie inside it), and whatever opens while one of its own handlers
// runs (an OwnWindowScope is open): a progress window, the communication error dialog.
class CloseOnDeactivation : public QObject {
    Q_OBJECT
public:
    // `close` ends the dialog the way its window's close does.
    CloseOnDeactivation(QWidget &dialog, std::function<void()> close);

    // Counts a window the dialog opens itself for the lifetime of the scope.
    class OwnWindowScope {
    public:
        explicit OwnWindowScope(CloseOnDeactivation &watch) : m_watch(watch) { ++m_watch.m_ownWindowDepth; }
        ~OwnWindowScope() { --m_watch.m_ownWindowDepth; }
        OwnWindowScope(const OwnWindowScope &) = delete;
        OwnWindowScope &operator=(const OwnWindowScope &) = delete;

    private:
        CloseOnDeactivation &m_watch;
    };

    bool busyWithOwnWindow() const { return m_ownWindowDepth > 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_dialog;
    std::function<void()> m_close;
    int m_ownWindowDepth = 0;
};

}  // namespace kln2
