/*
 * Closes the watched dialog when another window of the program becomes active. The filter on the
 * dialog notices it losing activation and defers the decision to the next event-loop turn, when
 * the new active window is known; windows inside the dialog and open OwnWindowScopes keep it open.
 */
#include "widgets/closeondeactivation.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kln2 {

namespace {

// True when owner is window itself or any of its parent widgets, so a message box parented to the
// dialog counts as inside.
bool isInside(const QWidget *window, const QWidget *owner) {
    for (const QWidget *w = window; w; w = w->parentWidget())
        if (w == owner)
            return true;
    return false;
}

}  // namespace

CloseOnDeactivation::CloseOnDeactivation(QWidget &dialog, std::function<void()> close)
    : QObject(&dialog), m_dialog(dialog), m_close(std::move(close)) {
    dialog.installEventFilter(this);
}

bool CloseOnDeactivation::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &m_dialog && event->type() == QEvent::ActivationChange && !m_dialog.isActiveWindow() &&
        m_dialog.isVisible()) {
        // The window that takes the focus is known only once the change is complete.
        QTimer::singleShot(0, this, [this] {
            // Checked again after the delay, since the dialog may have been hidden or reactivated
            // meanwhile.
            if (!m_dialog.isVisible() || m_dialog.isActiveWindow() || busyWithOwnWindow())
                return;
            const QWidget *active = QApplication::activeWindow();
            // With no active window, as when another application took focus, the dialog stays
            // open.
            if (active && !isInside(active, &m_dialog))
                m_close();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kln2
