#pragma once

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

namespace kln2 {

// The busy cursor over the windows of a command while it waits on the starter (each widget
// given stands for its window; null ones are skipped); every window's own cursor comes back on
// every way out. Nested commands (going online inside a write) simply keep it. A window that
// is gone by then is left alone.
class BusyCursor {
public:
    explicit BusyCursor(QWidget *window) : BusyCursor({window}) {}
    BusyCursor(std::initializer_list<QWidget *> windows) : BusyCursor(std::vector<QWidget *>(windows)) {}
    explicit BusyCursor(const std::vector<QWidget *> &windows) {
        for (QWidget *widget : windows) {
            QWidget *window = widget ? widget->window() : nullptr;
            if (!window || isHeld(window))
                continue;
            m_held.push_back({window, window->cursor(), window->testAttribute(Qt::WA_SetCursor)});
            window->setCursor(Qt::BusyCursor);
        }
    }
    ~BusyCursor() {
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
            if (!it->window)
                continue;
            if (it->hadCursor)
                it->window->setCursor(it->previous);
            else
                it->window->unsetCursor();
        }
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    struct Held {
        QPointer<QWidget> window;
        QCursor previous;
        bool hadCursor = false;
    };

    bool isHeld(const QWidget *window) const {
        for (const Held &held : m_held)
            if (held.window == window)
                return true;
        return false;
    }

    std::vector<Held> m_held;
};

// The windows the user waits on while `dialog` waits: the dialog, the window it was opened
// from, and, while it is modal, every window it keeps him from (a dialog made without a parent
// still holds the main window).
inline std::vector<QWidget *> windowsWaitingWith(QWidget *dialog) {
    std::vector<QWidget *> windows{dialog, dialog->parentWidget()};
    if (dialog->window()->windowModality() == Qt::ApplicationModal)
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && window != dialog->window())
                windows.push_back(window);
    return windows;
}

}  // namespace kln2
