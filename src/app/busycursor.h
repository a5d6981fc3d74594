#pragma once

#include <QCursor>
#include <QPointer>
#include <QWidget>

namespace kln2 {

// The busy cursor over a window while a command waits on the starter; the window's own cursor
// comes back on every way out. Nested commands (going online inside a write) simply keep it.
class BusyCursor {
public:
    explicit BusyCursor(QWidget *window) : m_window(window) {
        if (!m_window)
            return;
        m_hadCursor = m_window->testAttribute(Qt::WA_SetCursor);
        m_previous = m_window->cursor();
        m_window->setCursor(Qt::BusyCursor);
    }
    ~BusyCursor() {
        if (!m_window)
            return;
        if (m_hadCursor)
            m_window->setCursor(m_previous);
        else
            m_window->unsetCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    QPointer<QWidget> m_window;
    QCursor m_previous;
    bool m_hadCursor = false;
};

}  // namespace kln2
