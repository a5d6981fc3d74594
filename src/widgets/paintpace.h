#pragma once

#include <QBasicTimer>
#include <QObject>

#include <functional>

class QWidget;

namespace kln2 {

// At most one repaint of a window every intervalMs. A window whose instruments change with
// every reading asks to be repainted far more often than anyone can see; the requests that come
// sooner are held and carried out together once the interval has passed. A repaint asked to
// happen at once (QWidget::repaint) is held the same way.
//
// A window may also keep what changed to itself and put it into its widgets only when they are
// about to be painted: it asks with requestPaint(), and its before-paint call fills the widgets
// right before each repaint that the pace lets through, so the widgets change once per repaint
// instead of once per reading.
//
// The interval is measured on the wait clock. A held repaint goes out by a precise timer when the
// interval has passed; the polling loops wait on the application's events, so the timer ends
// their sleep on time rather than at the next pass of events.
class PaintPace : public QObject {
public:
    // Paces Window's repaints; the pace belongs to the window.
    PaintPace(QWidget *window, int intervalMs);

    int interval() const { return m_interval; }

    // Called right before each repaint that is let through; what it changes in the window's
    // widgets is painted in that same repaint.
    void setBeforePaint(std::function<void()> fill) { m_beforePaint = std::move(fill); }
    // Asks for a repaint at the pace although no widget has been marked yet: the before-paint
    // call will fill them. Cheap when a repaint is already asked for.
    void requestPaint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QWidget *m_window;
    int m_interval;
    qint64 m_lastPaint = -1;  // wait clock, ms; -1 before the first repaint
    QBasicTimer m_held;
    std::function<void()> m_beforePaint;
    bool m_requested = false;
};

}  // namespace kln2
