/*
 * Paints a rounded indicator lamp with a vertical gradient, bright when lit and dimmed when dark.
 * Both setters repaint only on a real change. A left-button release inside the widget emits
 * clicked().
 */
#include "widgets/ledindicator.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace kln2 {

// With no colour given, the lamp is green.
LedIndicator::LedIndicator(QWidget *parent) : LedIndicator(QColor(0, 200, 0), parent) {}

LedIndicator::LedIndicator(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedIndicator::setLit(bool lit) {
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void LedIndicator::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize LedIndicator::sizeHint() const { return QSize(18, 12); }

QSize LedIndicator::minimumSizeHint() const { return QSize(8, 6); }

void LedIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel inset keeps the antialiased 1-pixel outline inside the widget's rectangle.
    const QRectF body = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);

    // A dark lamp keeps a hint of its colour so that the user can tell which lamp it is.
    const QColor face = m_lit ? m_color : m_color.darker(320);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    // The top of the gradient is lightened more when lit (150 against 115), which gives a lit lamp
    // a stronger shine.
    shade.setColorAt(0.0, face.lighter(m_lit ? 150 : 115));
    shade.setColorAt(1.0, face);

    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(shade);
    p.drawRoundedRect(body, 2.0, 2.0);
}

void LedIndicator::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the widget, after the pointer was dragged off, is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kln2
