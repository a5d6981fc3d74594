/*
 * Keeps a range, a value, coloured sections and a units text. Each setter repaints only when
 * something changed. setValue widens the low and high pointers as values arrive, and resetPointers
 * collapses them to the current value. paintEvent draws the plate, the units, the track with a bar
 * from zero (or the nearer range end) to the value, the section bands, and the ticks and labels
 * from makeInstrumentScale, then the pointers. When disabled, every part is painted grey.
 */
#include "widgets/lineargauge.h"

#include "widgets/instrumentscale.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kln2 {

LinearGauge::LinearGauge(QWidget *parent) : QWidget(parent) {}

void LinearGauge::setRange(double minimum, double maximum) {
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void LinearGauge::setValue(double value) {
    // A repaint is also needed when the value leaves the low-high span, even if it equals m_value.
    // This is the case right after resetPointers.
    const bool pointersMove = !m_pointersSet || value < m_low || value > m_high;
    if (value == m_value && !pointersMove)
        return;
    m_value = value;
    // The first value ever set seeds both pointers. Before that, m_low and m_high are only their
    // zero defaults.
    if (!m_pointersSet) {
        m_low = m_high = value;
        m_pointersSet = true;
    }
    m_low = std::min(m_low, value);
    m_high = std::max(m_high, value);
    update();
}

void LinearGauge::resetPointers() {
    // Returns early only when the pointers already sit on the value, so nothing would change.
    if (m_pointersSet && m_low == m_value && m_high == m_value)
        return;
    m_low = m_high = m_value;
    m_pointersSet = true;
    update();
}

void LinearGauge::setSections(const QList<Section> &sections) {
    if (sections == m_sections)
        return;
    m_sections = sections;
    update();
}

void LinearGauge::setUnits(const QString &units) {
    if (units == m_units)
        return;
    m_units = units;
    update();
}

void LinearGauge::changeEvent(QEvent *event) {
    // The colours depend on isEnabled(), so enabling or disabling the gauge must repaint it.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void LinearGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    const QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);

    QLinearGradient plate(frame.topLeft(), frame.bottomLeft());
    plate.setColorAt(0, on ? QColor(250, 250, 248) : QColor(232, 232, 232));
    plate.setColorAt(1, on ? QColor(222, 224, 228) : QColor(210, 210, 210));
    p.setPen(QPen(QColor(110, 112, 118), 1.5));
    p.setBrush(plate);
    p.drawRoundedRect(frame, 6, 6);

    const QColor ink = on ? QColor(25, 25, 30) : QColor(140, 140, 140);
    // The side margin is 8 percent of the width but at least 18 pixels, leaving room for the end
    // labels.
    const double margin = std::max(18.0, frame.width() * 0.08);
    const double left = frame.left() + margin;
    const double right = frame.right() - margin;
    const double trackTop = frame.top() + frame.height() * 0.30;
    const double trackHeight = std::max(8.0, frame.height() * 0.16);
    const double bandHeight = std::max(3.0, frame.height() * 0.05);
    const double span = m_maximum - m_minimum;
    // A zero, negative, NaN or infinite span counts as no range. xOf then returns the left end,
    // and the bar, sections and pointers are skipped.
    const bool ranged = span > 0 && std::isfinite(span);
    const auto xOf = [&](double v) {
        // Values outside the range stick to the nearer end. For example, with range 0..100 and
        // left = 20, right = 220, the value 25 maps to 20 + 0.25 * 200 = 70.
        return ranged ? left + (qBound(m_minimum, v, m_maximum) - m_minimum) / span * (right - left) : left;
    };

    // Units in the top corner.
    QFont unitsFont = font();
    unitsFont.setPixelSize(qBound(8, int(frame.height() * 0.1), 15));
    unitsFont.setBold(true);
    p.setFont(unitsFont);
    p.setPen(ink);
    p.drawText(QRectF(frame.left() + 6, frame.top() + 2, frame.width() - 12, trackTop - frame.top() - 12),
               Qt::AlignRight | Qt::AlignVCenter, m_units.trimmed());

    // Track, bar up to the value, coloured sections under the track.
    const QRectF track(left, trackTop, right - left, trackHeight);
    p.setPen(QPen(QColor(90, 90, 96), 1));
    p.setBrush(on ? QColor(40, 44, 52) : QColor(150, 150, 150));
    p.drawRect(track);
    if (ranged) {
        // The bar starts at zero when zero lies in the range, otherwise at the nearer end. Range
        // -50..50 starts at 0, range 10..100 starts at 10, and range -100..-10 starts at -10.
        const double zero = xOf(std::max(m_minimum, std::min(0.0, m_maximum)));
        const double x = xOf(m_value);
        QLinearGradient bar(track.topLeft(), track.bottomLeft());
        bar.setColorAt(0, on ? QColor(120, 200, 255) : QColor(200, 200, 200));
        bar.setColorAt(1, on ? QColor(20, 110, 200) : QColor(160, 160, 160));
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRect(QRectF(QPointF(std::min(zero, x), track.top() + 1), QPointF(std::max(zero, x), track.bottom() - 1)));
        // Sections are drawn in list order, each starting where the previous one ended. Ends above
        // the maximum are cut off. Because `from` never decreases, a section ending at or before
        // the previous end (or the minimum) draws nothing.
        double from = m_minimum;
        for (const Section &s : m_sections) {
            const double to = std::min(s.end, m_maximum);
            if (to > from) {
                p.setBrush(on ? s.color : s.color.lighter(160));
                p.drawRect(QRectF(QPointF(xOf(from), track.bottom() + 2), QPointF(xOf(to), track.bottom() + 2 + bandHeight)));
            }
            from = std::max(from, to);
        }
    }

    // Ticks and numbers below the sections.
    const double tickTop = track.bottom() + 3 + bandHeight;
    // About one major division per 45 pixels of track, but at least 2. A 200-pixel track asks for
    // at most 4.
    const InstrumentScale scale = makeInstrumentScale(m_minimum, m_maximum, std::max(2, int((right - left) / 45)));
    if (scale.step > 0) {
        const double minorStep = scale.step / scale.minorPerMajor;
        p.setPen(QPen(ink, 1));
        // Minor ticks start at the first multiple of minorStep that is not below the minimum. The
        // small tolerances keep rounding from dropping the ticks at either end. With a step of 20
        // and 4 minor divisions, minorStep is 5 and the ticks run 0, 5, … 100.
        for (double v = std::ceil(m_minimum / minorStep - 1e-9) * minorStep; v <= m_maximum + minorStep * 1e-6; v += minorStep)
            p.drawLine(QPointF(xOf(v), tickTop), QPointF(xOf(v), tickTop + frame.height() * 0.05));
        QFont f = font();
        f.setPixelSize(qBound(8, int(frame.height() * 0.1), 13));
        p.setFont(f);
        for (double v : scale.majors) {
            p.setPen(QPen(ink, 1.5));
            p.drawLine(QPointF(xOf(v), tickTop), QPointF(xOf(v), tickTop + frame.height() * 0.1));
            p.setPen(ink);
            // Each label is centred in an 80-pixel box around its tick.
            p.drawText(QRectF(xOf(v) - 40, tickTop + frame.height() * 0.11, 80, frame.height() * 0.2),
                       Qt::AlignHCenter | Qt::AlignTop, instrumentLabel(v, scale.decimals));
        }
    }

    // Minimum and maximum pointers above the track.
    if (ranged && m_pointersSet) {
        const auto pointer = [&](double v, const QColor &color) {
            const double x = xOf(v);
            QPainterPath wedge;
            wedge.moveTo(x, track.top() - 1);
            wedge.lineTo(x - 6, track.top() - 11);
            wedge.lineTo(x + 6, track.top() - 11);
            wedge.closeSubpath();
            p.setPen(QPen(QColor(30, 30, 30), 1));
            p.setBrush(on ? color : QColor(170, 170, 170));
            p.drawPath(wedge);
        };
        // The high pointer is drawn second, so when both coincide the red one is on top.
        pointer(m_low, QColor(40, 90, 220));
        pointer(m_high, QColor(220, 30, 30));
    }
}

}  // namespace kln2
