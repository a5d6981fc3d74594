/*
 * Turns a QLabel into a link: underlined blue text that switches to the hover colour and a hand
 * cursor while the mouse is over it, and that either opens its URL or emits clicked on a left
 * click inside it.
 */
#include "report/linklabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace kln2 {

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setFontColor(QColor(Qt::blue));
    setMinimumWidth(50);
}

QColor LinkLabel::fontColor() const { return palette().color(QPalette::WindowText); }

void LinkLabel::setFontColor(const QColor &color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event) {
    // Other buttons, and releases outside the label after dragging off it, go to QLabel and
    // trigger nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    if (!m_fLink.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromUserInput(m_fLink));
        emit urlOpened();
    } else {
        emit clicked();
    }
}

void LinkLabel::enterEvent(QEnterEvent *event) {
    // These are saved so that leaveEvent restores the colour and cursor that were in force before
    // the hover.
    m_prevColor = fontColor();
    m_prevCursor = cursor();
    setFontColor(m_fHoverColor);
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event) {
    if (m_prevColor.isValid())
        setFontColor(m_prevColor);
    setCursor(m_prevCursor);
    QLabel::leaveEvent(event);
}

}  // namespace kln2
