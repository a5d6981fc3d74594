#include "widgets/screenfit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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

QMargins measuredFrame(const QWindow *window) {
    return window ? window->frameMargins() : QMargins();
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
    const QMargins own = measuredFrame(window.windowHandle());
    if (!own.isNull())
        return own;
    for (const QWindow *other : QGuiApplication::topLevelWindows()) {
        if (!other->isVisible() || (other->flags() & Qt::FramelessWindowHint) || other->type() == Qt::Popup ||
            other->type() == Qt::ToolTip)
            continue;
        const QMargins seen = measuredFrame(other);
        // A frame that nobody drew (a window manager still deciding, or none at all) says nothing.
        if (!seen.isNull())
            return seen;
    }
    return kUsualFrame;
}

QRect availableAreaFor(const QWidget &window) {
    const QScreen *screen = screenOfWindow(window);
    return screen ? screen->availableGeometry() : QRect();
}

void keepWindowWithinScreen(QWidget &window) {
    if (!window.isWindow() || !isFramedWindowType(window))
        return;
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect area = availableAreaFor(window);
    if (area.isEmpty())
        return;
    const QMargins frame = expectedFrameMargins(window);
    const QSize room = area.size().shrunkBy(frame);

    const QSize before = window.size();
    const QSize fitted = before.boundedTo(room).expandedTo(window.minimumSize());
    const bool shrunk = fitted != before;
    if (shrunk)
        window.resize(fitted);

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
    if (placed.topLeft() == window.geometry().topLeft())
        return;
    // Not a place of the program's choosing: a dialog shown again is centred over its opener again.
    const bool wasMoved = window.testAttribute(Qt::WA_Moved);
    window.setGeometry(placed);
    window.setAttribute(Qt::WA_Moved, wasMoved);
}

}  // namespace kln2
