#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace kln2 {

// At most one repaint of a window every intervalMs. A window whose instruments change with
// every reading asks to be repainted far more often than anyone can see; the requests that come
// sooner are held and carried out together once the interval has passed. A repaint asked to
// happen at once (QWidget::repaint) is held the same way.
class PaintPace : public QObject {
public:
    // Paces Window's repaints; the pace belongs to the window.
    PaintPace(QWidget *window, int intervalMs);

    int interval() const { return m_interval; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QWidget *m_window;
    int m_interval;
    QElapsedTimer m_sincePaint;
    QBasicTimer m_held;
};

}  // namespace kln2
