#include "widgets/paintpace.h"

#include "foundation/waitclock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

namespace kln2 {

PaintPace::PaintPace(QWidget *window, int intervalMs) : QObject(window), m_window(window), m_interval(intervalMs) {
    window->installEventFilter(this);
}

void PaintPace::requestPaint() {
    if (m_requested)
        return;
    m_requested = true;
    // The same request the window's widgets post when they are marked; the application folds
    // the two into one.
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool PaintPace::eventFilter(QObject *watched, QEvent *event) {
    // A window's widgets are painted when the window gets its update request.
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    const qint64 now = waitClock().nowMs();
    const qint64 since = m_lastPaint < 0 ? m_interval : now - m_lastPaint;
    // A clock that went back (another clock put in force) counts as one whose interval has passed.
    if (since < 0 || since >= m_interval) {
        m_held.stop();
        m_lastPaint = now;
        m_requested = false;
        // Widgets marked now are painted by this same request.
        if (m_beforePaint)
            m_beforePaint();
        return false;
    }
    // Held: the window still counts it as asked for, so it asks no more until it is painted.
    if (!m_held.isActive())
        m_held.start(int(m_interval - since), Qt::PreciseTimer, this);
    return true;
}

void PaintPace::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_held.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_held.stop();
    // Painted now, inside whatever waits for events (usually the pause before a request), not
    // one pass of events later.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
}

}  // namespace kln2
