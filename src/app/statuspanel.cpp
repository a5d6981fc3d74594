/*
 * A status-bar label that acts as a button: it is reached by Tab, shows a pointing hand, and emits
 * clicked on a left click or on Space, Return or Enter.
 */
#include "app/statuspanel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kln2 {

StatusPanel::StatusPanel(const QString &objectName, QWidget *parent) : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumWidth(120);
    setContentsMargins(4, 0, 8, 0);
    setStyleSheet(QStringLiteral("kln2--StatusPanel { border-right: 1px solid #c5ccd6; }"));
}

// Releasing outside the panel emits nothing, so dragging off cancels the click; the event still
// goes to QLabel.
void StatusPanel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

// The three activating keys are consumed here; any other key goes on to QLabel.
void StatusPanel::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace kln2
