#include "widgets/screenfit.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace kln2 {

namespace {

// A title bar and a thin border: what most window managers draw, for a window shown before any
// window of the program could measure its frame.
constexpr QMargins kUsualFrame(5, 35, 5, 5);

bool isFramedWindowType(const QWidget &window) {
    switch (window.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
    case Qt::SplashScreen:
        return true;
    default:
        return false;
    }
}

bool coversScreen(Qt::WindowStates states) {
    return states & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Maximised, full-screen and minimised windows are the window system's to place and size.
bool leftToTheWindowSystem(Qt::WindowStates states) { return coversScreen(states) || states.testFlag(Qt::WindowMinimized); }

// The size a window wishing to be `wished` takes where its frame is to fit in `area`: no larger
// than the room, and never below the window's minimum.
QSize sizeWithin(QSize wished, const QRect &area, const QMargins &frame, const QWidget &window) {
    return wished.boundedTo(area.size().shrunkBy(frame)).expandedTo(window.minimumSize());
}

// Keeps `frame` (a rectangle of the frame's size) within `area` where it can; a frame larger than
// the area keeps to its top left.
QRect placedWithin(QRect frame, const QRect &area) {
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

// Moves the window to `geometry` without making its place one of the program's choosing: a
// dialog shown again is centred over its opener again.
void setGeometryKeepingPlacement(QWidget &window, const QRect &geometry) {
    const bool wasMoved = window.testAttribute(Qt::WA_Moved);
    window.setGeometry(geometry);
    window.setAttribute(Qt::WA_Moved, wasMoved);
}

// The frame of a window shown as most are (not maximised: a maximised window loses its borders):
// as measured on another of the program's windows on the screen, else a usual one.
QMargins frameOfAWindow(const QWindow *except) {
    for (const QWindow *other : QGuiApplication::topLevelWindows()) {
        if (other == except || !other->isExposed() || (other->flags() & Qt::FramelessWindowHint) ||
            other->type() == Qt::Popup || other->type() == Qt::ToolTip || coversScreen(other->windowStates()))
            continue;
        const QMargins seen = other->frameMargins();
        // A frame that nobody drew (a window manager still deciding, or none at all) says nothing.
        if (!seen.isNull())
            return seen;
    }
    return kUsualFrame;
}

QMargins largerOf(const QMargins &a, const QMargins &b) {
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
            std::max(a.bottom(), b.bottom())};
}

// Fits a window a second time once its frame is known: when it has come on the screen after
// being shown, and when it is restored from covering the screen. It lives as long as the window.
class FrameFit : public QObject {
public:
    static FrameFit &of(QWidget &window) {
        for (QObject *child : window.children())
            if (auto *fit = dynamic_cast<FrameFit *>(child))
                return *fit;
        return *new FrameFit(window);
    }

    // The window is about to show at `fitted`, having wished to be `wished`.
    void expectFrame(QSize wished, QSize fitted) {
        m_wished = wished;
        m_fitted = fitted;
        m_restoring = false;
        QWindow *handle = m_window.windowHandle();
        if (handle != m_handle) {
            if (m_handle)
                m_handle->removeEventFilter(this);
            m_handle = handle;
            if (handle)
                handle->installEventFilter(this);
        }
        m_awaitingFrame = handle && !handle->isExposed();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_handle) {
            if (event->type() == QEvent::Expose && m_awaitingFrame && m_handle->isExposed()) {
                m_awaitingFrame = false;
                fit();
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (coversScreen(static_cast<QWindowStateChangeEvent *>(event)->oldState()) &&
                !coversScreen(m_window.windowState())) {
                m_wished = QSize();
                // The window manager gives the normal place and frame back in steps of its own
                // order (and, restoring at the program's request, only later): the window is
                // fitted again at each until the window system reports a place that fits. The
                // frame the window system reports may still be the maximised one for a while,
                // which has lost its borders: the larger of it and a normal window's is taken.
                m_restoring = true;
                fit();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_restoring && event->spontaneous() && !fit())
                m_restoring = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit FrameFit(QWidget &window) : QObject(&window), m_window(window) { window.installEventFilter(this); }

    // False where the window already fits (or is not to be fitted).
    bool fit() {
        if (!m_window.isVisible() || leftToTheWindowSystem(m_window.windowState()))
            return false;
        const QRect area = availableAreaFor(m_window);
        if (area.isEmpty())
            return false;
        QMargins frame = expectedFrameMargins(m_window);
        if (m_restoring && !(m_window.windowFlags() & Qt::FramelessWindowHint))
            frame = largerOf(frame, frameOfAWindow(m_handle));
        // A window that had to shrink to a guessed frame may be larger with its own.
        QSize size = m_window.size();
        if (m_wished.isValid() && size == m_fitted)
            size = m_wished;
        size = sizeWithin(size, area, frame, m_window);
        const QRect outer = QRect(m_window.geometry().topLeft(), size).marginsAdded(frame);
        const QRect placed = placedWithin(outer, area).marginsRemoved(frame);
        if (placed == m_window.geometry())
            return false;
        setGeometryKeepingPlacement(m_window, placed);
        return true;
    }

    QWidget &m_window;
    QPointer<QWindow> m_handle;
    QSize m_wished;
    QSize m_fitted;
    bool m_awaitingFrame = false;
    bool m_restoring = false;
};

}  // namespace

QScreen *screenOfWindow(const QWidget &window) {
    if (const QWindow *handle = window.windowHandle(); handle && handle->isVisible() && handle->screen())
        return handle->screen();
    if (const QWidget *parent = window.parentWidget())
        if (QScreen *screen = parent->window()->screen())
            return screen;
    if (QScreen *screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

QMargins expectedFrameMargins(const QWidget &window) {
    if (window.windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow *own = window.windowHandle()) {
        // On the screen, the window has the frame it has, none included.
        if (own->isExposed())
            return own->frameMargins();
        if (const QMargins known = own->frameMargins(); !known.isNull())
            return known;
    }
    return frameOfAWindow(window.windowHandle());
}

QRect availableAreaFor(const QWidget &window) {
    const QScreen *screen = screenOfWindow(window);
    return screen ? screen->availableGeometry() : QRect();
}

void keepWindowWithinScreen(QWidget &window) {
    if (!window.isWindow() || !isFramedWindowType(window))
        return;
    FrameFit &frameFit = FrameFit::of(window);
    const QSize before = window.size();
    frameFit.expectFrame(before, before);
    if (leftToTheWindowSystem(window.windowState()))
        return;
    const QRect area = availableAreaFor(window);
    if (area.isEmpty())
        return;
    const QMargins frame = expectedFrameMargins(window);
    const QSize fitted = sizeWithin(before, area, frame, window);
    const bool shrunk = fitted != before;
    if (shrunk) {
        window.resize(fitted);
        frameFit.expectFrame(before, fitted);
    }

    // Qt places a dialog over the window it opens over, and a window the program moved stays
    // where it was put: those are kept on the screen here. Any other window the window manager
    // places, and keeps on the screen itself; it is only centred over its opener once it shrank.
    const bool placedByProgram = qobject_cast<QDialog *>(&window) || window.testAttribute(Qt::WA_Moved);
    if (!placedByProgram && !shrunk)
        return;
    if (!placedByProgram && !window.parentWidget())
        return;

    QRect outer = window.geometry().marginsAdded(frame);
    if (shrunk) {
        const QWidget *over = window.parentWidget() ? window.parentWidget()->window() : nullptr;
        const QRect centre = over && over->isVisible() ? over->frameGeometry() : area;
        outer.moveCenter(centre.center());
    }
    const QRect placed = placedWithin(outer, area).marginsRemoved(frame);
    if (placed.topLeft() != window.geometry().topLeft())
        setGeometryKeepingPlacement(window, placed);
}

}  // namespace kln2
