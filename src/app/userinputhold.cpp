#include "app/userinputhold.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kln2 {

namespace {

bool isHeldInput(const QEvent &event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Only what comes from the user; the program's own synthetic events pass.
        return event.spontaneous();
    case QEvent::Shortcut:
        // Sent by the shortcut map for a key the user pressed.
        return true;
    default:
        return false;
    }
}

}  // namespace

UserInputHold::UserInputHold(std::function<void()> onFirstInput) : m_onFirstInput(std::move(onFirstInput)) {
    QCoreApplication::instance()->installEventFilter(this);
}

UserInputHold::~UserInputHold() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_held.empty())
        return;
    // Delivered from the event loop, so whatever the input starts runs once the poll's caller
    // has returned too.
    auto held = std::make_shared<std::vector<Held>>(std::move(m_held));
    QTimer::singleShot(0, QCoreApplication::instance(), [held] { deliver(*held); });
}

bool UserInputHold::eventFilter(QObject *watched, QEvent *event) {
    const bool windowClose = event->type() == QEvent::Close && event->spontaneous() && watched->isWidgetType()
                             && static_cast<QWidget *>(watched)->isWindow();
    if (!windowClose && !isHeldInput(*event))
        return false;
    const bool first = m_held.empty();
    if (windowClose) {
        // Refused for now (the window stays), closed again once the poll is over.
        event->ignore();
        m_held.push_back({QPointer<QObject>(watched), nullptr});
    } else {
        event->accept();
        m_held.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
    }
    if (first && m_onFirstInput)
        m_onFirstInput();
    return true;
}

void UserInputHold::deliver(std::vector<Held> &held) {
    for (Held &h : held) {
        if (!h.receiver)
            continue;
        if (!h.event) {
            static_cast<QWidget *>(h.receiver.data())->close();
            continue;
        }
        QCoreApplication::sendEvent(h.receiver, h.event.get());
    }
}

}  // namespace kln2
