/*
 * Draws a whole number as a row of seven-segment digits on black. displayText turns the value into
 * exactly digitCount characters, and paintEvent splits the inner width evenly between them and has
 * paintDigit draw each one. Every segment is drawn in each cell, lit or darkened, so blank places
 * show as dark digits.
 */
#include "widgets/sevensegmentdisplay.h"

#include <QPainter>

#include <algorithm>
#include <array>

namespace kln2 {

namespace {

// Segments a..g, lit per digit 0..9 and the minus sign.
constexpr std::array<quint8, 10> kDigitSegments = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
constexpr quint8 kMinusSegments = 0x40;

}  // namespace

SevenSegmentDisplay::SevenSegmentDisplay(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SevenSegmentDisplay::setValue(int value) {
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void SevenSegmentDisplay::setDigitCount(int digits) {
    // Counts are held to 1..10; the size hint depends on the count, hence updateGeometry as well
    // as a repaint.
    m_digits = std::clamp(digits, 1, 10);
    updateGeometry();
    update();
}

QString SevenSegmentDisplay::displayText() const {
    QString text = QString::number(m_value);
    // Example: 1234 on three digits shows "234", and 3 becomes "  3". The result is always exactly
    // m_digits long, which paintEvent relies on when it reads text.at(i) for each place.
    if (text.size() > m_digits)
        text = text.right(m_digits);  // too wide: the low digits stay visible, like the hardware
    return text.rightJustified(m_digits, QLatin1Char(' '));
}

void SevenSegmentDisplay::setSegmentColor(const QColor &color) {
    m_on = color;
    update();
}

// 26 pixels per digit plus a 4-pixel margin on each side: three digits give 86 x 46.
QSize SevenSegmentDisplay::sizeHint() const { return {m_digits * 26 + 8, 46}; }

void SevenSegmentDisplay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), Qt::black);
    const QString text = displayText();
    const double width = double(this->width() - 8) / m_digits;
    for (int i = 0; i < m_digits; ++i)
        paintDigit(painter, QRectF(4 + i * width, 4, width, height() - 8), text.at(i));
}

void SevenSegmentDisplay::paintDigit(QPainter &painter, const QRectF &box, QChar digit) const {
    // A space or any other character lights nothing, so its cell shows only dark segments.
    quint8 lit = 0;
    if (digit.isDigit())
        lit = kDigitSegments[digit.digitValue()];
    else if (digit == QLatin1Char('-'))
        lit = kMinusSegments;

    // The digit is drawn narrower than its cell, 15% off the left and 10% off the right, which
    // leaves a gap between neighbours; bars are never thinner than 2 pixels.
    const QRectF cell = box.adjusted(box.width() * 0.15, 0, -box.width() * 0.1, 0);
    const double t = std::max(2.0, cell.width() * 0.18);
    const double l = cell.left(), r = cell.right(), top = cell.top(), bottom = cell.bottom();
    const double mid = (top + bottom) / 2;
    // a, b, c, d, e, f, g as rectangles of thickness t.
    const std::array<QRectF, 7> segments = {
        QRectF(l + t, top, r - l - 2 * t, t),
        QRectF(r - t, top + t, t, mid - top - 1.5 * t),
        QRectF(r - t, mid + 0.5 * t, t, bottom - mid - 1.5 * t),
        QRectF(l + t, bottom - t, r - l - 2 * t, t),
        QRectF(l, mid + 0.5 * t, t, bottom - mid - 1.5 * t),
        QRectF(l, top + t, t, mid - top - 1.5 * t),
        QRectF(l + t, mid - 0.5 * t, r - l - 2 * t, t),
    };
    const QColor off = m_on.darker(600);
    painter.setPen(Qt::NoPen);
    for (int s = 0; s < 7; ++s) {
        // Bit s of the mask lights segment s, in the a..g order of the array above.
        painter.setBrush((lit >> s) & 1 ? m_on : off);
        painter.drawRoundedRect(segments[s], t / 3, t / 3);
    }
}

}  // namespace kln2
