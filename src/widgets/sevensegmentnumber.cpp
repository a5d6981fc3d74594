/*
 * Shows a decimal number as seven-segment digits on a dark rounded panel. displayText formats the
 * value with the set decimals and puts dashes in every place when the number does not fit.
 * paintEvent folds each point into the digit before it, pads with blank places on the left, and
 * draws every place as seven bars made by bar, plus a point, each lit or faint. The setters clamp
 * their input and repaint only on a real change.
 */
#include "widgets/sevensegmentnumber.h"

#include <QEvent>
#include <QPainter>
#include <QPolygonF>

#include <array>
#include <cmath>

namespace kln2 {

namespace {

// Segments a..g of each character, lit or dark.
std::array<bool, 7> segmentsOf(QChar c) {
    switch (c.unicode()) {
    case '0': return {true, true, true, true, true, true, false};
    case '1': return {false, true, true, false, false, false, false};
    case '2': return {true, true, false, true, true, false, true};
    case '3': return {true, true, true, true, false, false, true};
    case '4': return {false, true, true, false, false, true, true};
    case '5': return {true, false, true, true, false, true, true};
    case '6': return {true, false, true, true, true, true, true};
    case '7': return {true, true, true, false, false, false, false};
    case '8': return {true, true, true, true, true, true, true};
    case '9': return {true, true, true, true, false, true, true};
    case '-': return {false, false, false, false, false, false, true};
    // Any other character, the padding space included, lights no segment.
    default: return {};
    }
}

// One segment as a hexagon-ended bar from `a` to `b`, `w` thick.
QPolygonF bar(QPointF a, QPointF b, double w) {
    // Only an exactly level bar counts as horizontal; anything else is drawn as vertical. Both
    // kinds have pointed ends at a and b, with h half the thickness.
    const bool horizontal = std::abs(a.y() - b.y()) < 1e-6;
    const double h = w / 2;
    if (horizontal)
        return QPolygonF({a, {a.x() + h, a.y() - h}, {b.x() - h, b.y() - h}, b, {b.x() - h, b.y() + h}, {a.x() + h, a.y() + h}});
    return QPolygonF({a, {a.x() + h, a.y() + h}, {b.x() + h, b.y() - h}, b, {b.x() - h, b.y() - h}, {a.x() - h, a.y() + h}});
}

}  // namespace

SevenSegmentNumber::SevenSegmentNumber(QWidget *parent) : QWidget(parent) {}

void SevenSegmentNumber::setValue(double value) {
    if (value == m_value)
        return;
    // The value is compared as it is shown: a change that rounds to the same text does not
    // repaint.
    const QString before = displayText();
    m_value = value;
    if (displayText() != before)
        update();
}

void SevenSegmentNumber::setDecimals(int decimals) {
    decimals = qBound(0, decimals, 6);
    if (decimals == m_decimals)
        return;
    m_decimals = decimals;
    update();
}

void SevenSegmentNumber::setDigitCount(int digits) {
    digits = qBound(1, digits, 12);
    if (digits == m_digits)
        return;
    m_digits = digits;
    update();
}

void SevenSegmentNumber::setSegmentColor(const QColor &color) {
    if (color == m_on)
        return;
    m_on = color;
    update();
}

QString SevenSegmentNumber::displayText() const {
    QString text = QString::number(m_value, 'f', m_decimals);
    // A small negative that rounds to zero loses its sign: -0.04 with one decimal gives "-0.0",
    // which is shown as "0.0".
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0)
        text.remove(0, 1);  // no "-0.0"
    // The point takes no place but the minus sign does, so "-12.5" needs four places.
    const qsizetype places = text.size() - (text.contains(QLatin1Char('.')) ? 1 : 0);
    // An infinite or NaN value, or one needing more places than there are, fills every place with
    // dashes.
    if (places > m_digits || !std::isfinite(m_value))
        return QString(m_digits, QLatin1Char('-'));
    return text;
}

void SevenSegmentNumber::changeEvent(QEvent *event) {
    // The colours depend on isEnabled, so the panel is repainted when that changes.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void SevenSegmentNumber::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(14, 16, 14));
    p.drawRoundedRect(frame, 4, 4);

    // Characters with the point attached to the digit before it.
    const QString text = displayText();
    QList<QPair<QChar, bool>> cells;
    // A point becomes a flag on the cell before it, so "12.5" makes three cells. There are never
    // more cells than digitCount, because displayText never uses more places than that.
    for (QChar c : text) {
        if (c == QLatin1Char('.') && !cells.isEmpty())
            cells.last().second = true;
        else
            cells.append({c, false});
    }
    while (cells.size() < m_digits)
        cells.prepend({QChar(' '), false});

    // Disabled digits are grey. Unlit segments use the same colour at alpha 28, so dark places
    // stay faintly visible.
    const QColor lit = isEnabled() ? m_on : QColor(150, 150, 150);
    QColor dark = lit;
    dark.setAlpha(28);
    const double pad = frame.height() * 0.14;
    const double cellWidth = (frame.width() - 2 * pad) / m_digits;
    const double digitHeight = frame.height() - 2 * pad;
    // The digit is never wider than 55% of its height, so it does not stretch in a wide panel;
    // bars are never thinner than 2 pixels.
    const double digitWidth = std::min(cellWidth * 0.72, digitHeight * 0.55);
    const double w = std::max(2.0, digitWidth * 0.18);
    for (int i = 0; i < cells.size(); ++i) {
        // The digit is centred in its cell, then shifted left by 0.3 of a bar's thickness to leave
        // room for the point at its lower right.
        const double left = frame.left() + pad + i * cellWidth + (cellWidth - digitWidth) / 2 - w * 0.3;
        const double top = frame.top() + pad;
        const QPointF tl(left, top), tr(left + digitWidth, top);
        const QPointF ml(left, top + digitHeight / 2), mr(left + digitWidth, top + digitHeight / 2);
        const QPointF bl(left, top + digitHeight), br(left + digitWidth, top + digitHeight);
        const double g = w * 0.35;  // gap between segments
        const std::array<QPolygonF, 7> polys = {
            bar({tl.x() + g, tl.y()}, {tr.x() - g, tr.y()}, w),  // a
            bar({tr.x(), tr.y() + g}, {mr.x(), mr.y() - g}, w),  // b
            bar({mr.x(), mr.y() + g}, {br.x(), br.y() - g}, w),  // c
            bar({bl.x() + g, bl.y()}, {br.x() - g, br.y()}, w),  // d
            bar({ml.x(), ml.y() + g}, {bl.x(), bl.y() - g}, w),  // e
            bar({tl.x(), tl.y() + g}, {ml.x(), ml.y() - g}, w),  // f
            bar({ml.x() + g, ml.y()}, {mr.x() - g, mr.y()}, w),  // g
        };
        const std::array<bool, 7> on = segmentsOf(cells[i].first);
        p.setPen(Qt::NoPen);
        for (int s = 0; s < 7; ++s) {
            p.setBrush(on[size_t(s)] ? lit : dark);
            p.drawPolygon(polys[size_t(s)]);
        }
        p.setBrush(cells[i].second ? lit : dark);
        // The point is always drawn, but it is lit only for a cell flagged above.
        p.drawEllipse(QPointF(br.x() + w * 0.9, br.y() - w * 0.1), w * 0.55, w * 0.55);
    }
}

}  // namespace kln2
