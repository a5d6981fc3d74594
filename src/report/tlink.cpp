/*
 * Makes a label look and act like a link. The palette's WindowText colour is the text colour,
 * which entering swaps for the hover colour and leaving restores. A left-button release inside the
 * label opens the URL when one is set, and otherwise emits clicked.
 */
#include "report/tlink.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace kln2 {

TLink::TLink(const QString &text, QWidget *parent) : QLabel(text, parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setFontColor(QColor(Qt::blue));
    setMinimumWidth(50);
}

QColor TLink::fontColor() const { return palette().color(QPalette::WindowText); }

void TLink::setFontColor(const QColor &color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TLink::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the label (the mouse dragged off) or with another button is not a click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    if (!FLink.isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(FLink));
    else
        emit clicked();
}

void TLink::enterEvent(QEnterEvent *event) {
    PrevColor = fontColor();
    PrevCursor = cursor();
    setFontColor(FHoverColor);
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void TLink::leaveEvent(QEvent *event) {
    // The saved colour is invalid only if no enter came first; then the current colour is kept.
    if (PrevColor.isValid())
        setFontColor(PrevColor);
    setCursor(PrevCursor);
    QLabel::leaveEvent(event);
}

}  // namespace kln2
