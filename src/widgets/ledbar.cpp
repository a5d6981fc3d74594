/*
 * Draws a row of segments that light from the left up to a percentage. The setters only store the
 * state and ask for a repaint with update(). paintEvent reads litSegments() and divides the inner
 * width into one equal slot per segment. A disabled bar shows every segment dark.
 */
#include "widgets/ledbar.h"

#include <QPainter>

#include <algorithm>

namespace kln2 {

LedBar::LedBar(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LedBar::setPosition(int percent) {
    // Out-of-range input is clamped rather than refused, and an unchanged position returns without
    // scheduling a repaint.
    const int clamped = std::clamp(percent, 0, 100);
    if (clamped == m_position)
        return;
    m_position = clamped;
    update();
}

void LedBar::setSegmentCount(int count) {
    // At least one segment, so paintEvent's division by m_segments never divides by zero.
    m_segments = std::max(1, count);
    update();
}

// Integer division rounds down, so a segment lights only once the position reaches its upper end:
// 47 percent of 20 segments gives 940 / 100 = 9 lit.
int LedBar::litSegments() const { return m_position * m_segments / 100; }

void LedBar::setActiveColor(const QColor &color) {
    m_active = color;
    update();
}

QSize LedBar::sizeHint() const { return {m_segments * 12, 18}; }

QSize LedBar::minimumSizeHint() const { return {m_segments * 4, 12}; }

void LedBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.drawRect(frame);

    const int gap = 2;
    const QRect inner = frame.adjusted(gap, gap, -gap + 1, -gap + 1);
    // Each slot holds a segment plus its trailing gap. Adding one gap to the width lets the last
    // slot's gap fall past the inner edge.
    const double step = double(inner.width() + gap) / m_segments;
    const int lit = isEnabled() ? litSegments() : 0;
    const QColor off = m_active.darker(400);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_segments; ++i) {
        const int left = inner.left() + int(i * step);
        const int right = inner.left() + int((i + 1) * step) - gap;
        painter.setBrush(i < lit ? m_active : off);
        // If a slot is narrower than the gap, right - 1 falls below left. The max keeps the
        // rectangle from turning inside out.
        painter.drawRect(QRect(QPoint(left, inner.top()), QPoint(std::max(left, right - 1), inner.bottom() - 1)));
    }
}

}  // namespace kln2
