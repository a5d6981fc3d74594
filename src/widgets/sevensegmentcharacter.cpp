/*
 * Paints one seven-segment character on a dark background. Every segment is drawn on each paint,
 * lit when powered and in that colour darkened when switched off, so the figure stays visible
 * either way; all geometry comes from the widget's current size.
 */
#include "widgets/sevensegmentcharacter.h"

#include <QPainter>
#include <QPainterPath>

namespace kln2 {

SevenSegmentCharacter::SevenSegmentCharacter(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SevenSegmentCharacter::setPowerOff(bool off) {
    if (m_powerOff == off)
        return;
    m_powerOff = off;
    update();
}

QSize SevenSegmentCharacter::sizeHint() const { return QSize(34, 54); }

void SevenSegmentCharacter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(20, 20, 20));
    // A 6-pixel margin on every side; t is a fifth of the inner width and h half the inner height.
    // At the 34 x 54 hint the box is 22 x 42, so t is 4.4 and h is 21.
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
    const qreal t = box.width() / 5;  // segment thickness
    const qreal w = box.width(), h = box.height() / 2;
    const QColor segment = m_powerOff ? m_on.darker(500) : m_on;

    // A horizontal segment at height y, a vertical one at x between y0 and y0 + h.
    const auto horizontal = [&](qreal y) {
        QPainterPath path;
        const qreal x0 = box.left() + t / 2, x1 = box.left() + w - t / 2;
        path.moveTo(x0, y);
        path.lineTo(x0 + t / 2, y - t / 2);
        path.lineTo(x1 - t / 2, y - t / 2);
        path.lineTo(x1, y);
        path.lineTo(x1 - t / 2, y + t / 2);
        path.lineTo(x0 + t / 2, y + t / 2);
        path.closeSubpath();
        p.fillPath(path, segment);
    };
    const auto vertical = [&](qreal x, qreal y0) {
        QPainterPath path;
        // Each vertical bar stops half a thickness plus one pixel short of the horizontal bars,
        // which leaves a small gap at every corner.
        const qreal ya = y0 + t / 2 + 1, yb = y0 + h - t / 2 - 1;
        path.moveTo(x, ya);
        path.lineTo(x + t / 2, ya + t / 2);
        path.lineTo(x + t / 2, yb - t / 2);
        path.lineTo(x, yb);
        path.lineTo(x - t / 2, yb - t / 2);
        path.lineTo(x - t / 2, ya + t / 2);
        path.closeSubpath();
        p.fillPath(path, segment);
    };
    const qreal left = box.left() + t / 2, right = box.left() + w - t / 2, top = box.top();
    // The top, middle and bottom bars come first, then the upper and lower pairs of verticals; the
    // ends of the horizontal bars sit on the verticals' centre lines.
    horizontal(top + t / 2);
    horizontal(top + h);
    horizontal(top + 2 * h - t / 2);
    vertical(left, top);
    vertical(right, top);
    vertical(left, top + h);
    vertical(right, top + h);
}

}  // namespace kln2
