/*
 * Draws a meter whose scale slides under a fixed pointer. The housing holds a digital readout of
 * the value and units on top, and below it a tape window showing the span of values centred on the
 * value, so the pointer at the window's middle always marks the value itself. Tick positions and
 * labels come from makeInstrumentScale and instrumentLabel. All geometry is recomputed from the
 * widget's size on each paint, and the setters repaint only on a change.
 */
#include "widgets/slidingscale.h"

#include "widgets/instrumentscale.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kln2 {

SlidingScale::SlidingScale(QWidget *parent) : QWidget(parent) {}

void SlidingScale::setValue(double value) {
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void SlidingScale::setSpan(double span) {
    if (span == m_span)
        return;
    m_span = span;
    update();
}

void SlidingScale::setUnits(const QString &units) {
    if (units == m_units)
        return;
    m_units = units;
    update();
}

void SlidingScale::setDecimals(int decimals) {
    decimals = qBound(0, decimals, 6);
    if (decimals == m_decimals)
        return;
    m_decimals = decimals;
    update();
}

void SlidingScale::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void SlidingScale::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    // A meter has the proportions of a real one: in a tall place it stands in the middle
    // rather than stretching into an empty slab.
    QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The frame is at most 62% of its width tall, but never capped below 110 pixels. A
    // 200-pixel-wide widget gives a 196-wide frame, capped at about 121.5 pixels.
    const double tallest = std::max(110.0, frame.width() * 0.62);
    if (frame.height() > tallest)
        frame = QRectF(frame.left(), frame.center().y() - tallest / 2, frame.width(), tallest);

    // Housing.
    QLinearGradient housing(frame.topLeft(), frame.bottomLeft());
    housing.setColorAt(0, QColor(80, 84, 92));
    housing.setColorAt(1, QColor(40, 42, 48));
    p.setPen(QPen(QColor(20, 20, 24), 1));
    p.setBrush(housing);
    p.drawRoundedRect(frame, 8, 8);

    // Readout strip at the top, tape window below it.
    const double readoutHeight = qBound(18.0, frame.height() * 0.22, 34.0);
    const QRectF readout(frame.left() + 8, frame.top() + 8, frame.width() - 16, readoutHeight);
    // The tape keeps the proportions of a real one however tall the meter is.
    const double room = frame.bottom() - readout.bottom() - 16;
    // The tape is at most 72 pixels tall and is centred in the room below the readout, with 8
    // pixels of margin above it and below it.
    const double tapeHeight = std::min(room, 72.0);
    const QRectF tape(frame.left() + 8, readout.bottom() + 8 + (room - tapeHeight) / 2, frame.width() - 16, tapeHeight);
    p.setBrush(on ? QColor(20, 26, 22) : QColor(80, 80, 80));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(readout, 3, 3);
    QFont digits = font();
    digits.setFamily(QStringLiteral("Monospace"));
    digits.setStyleHint(QFont::TypeWriter);
    // Digits fill 72% of the readout height, never less than 9 pixels; empty or blank units add
    // nothing after the number.
    digits.setPixelSize(std::max(9, int(readout.height() * 0.72)));
    p.setFont(digits);
    p.setPen(on ? QColor(120, 255, 140) : QColor(170, 170, 170));
    const QString units = m_units.trimmed();
    p.drawText(readout.adjusted(6, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(m_value, 'f', m_decimals) + (units.isEmpty() ? QString() : QStringLiteral(" ") + units));

    QLinearGradient paper(tape.topLeft(), tape.bottomLeft());
    paper.setColorAt(0, on ? QColor(200, 202, 196) : QColor(190, 190, 190));
    paper.setColorAt(0.5, on ? QColor(252, 252, 246) : QColor(226, 226, 226));
    paper.setColorAt(1, on ? QColor(200, 202, 196) : QColor(190, 190, 190));
    p.setBrush(paper);
    p.setPen(QPen(QColor(20, 20, 24), 1));
    p.drawRect(tape);

    const QColor ink = on ? QColor(25, 25, 30) : QColor(130, 130, 130);
    // Without a positive, finite span there is no scale, only the empty tape and the pointer; the
    // check also guards the division by the span below.
    if (m_span > 0 && std::isfinite(m_span)) {
        const double low = m_value - m_span / 2;
        const double high = m_value + m_span / 2;
        // A value v lies (v - low) * perUnit pixels from the tape's left edge, so m_value lands on
        // its centre. Example: a span of 10 on a 300-pixel tape gives 30 pixels per unit.
        const double perUnit = tape.width() / m_span;
        // The last argument is one per 50 pixels of tape, never under 2.
        const InstrumentScale scale = makeInstrumentScale(low, high, std::max(2, int(tape.width() / 50)));
        p.save();
        // Ticks near the edges can fall partly outside the tape, and the clip cuts them off. save
        // and restore lift the clip again before the pointer is drawn, whose wedge reaches above
        // the tape.
        p.setClipRect(tape);
        if (scale.step > 0) {
            const double minorStep = scale.step / scale.minorPerMajor;
            p.setPen(QPen(ink, 1));
            // Minor ticks start at the first multiple of the minor step that is not below low: low
            // 95.3 with step 2 starts at 96.
            for (double v = std::ceil(low / minorStep) * minorStep; v <= high; v += minorStep) {
                const double x = tape.left() + (v - low) * perUnit;
                p.drawLine(QPointF(x, tape.top()), QPointF(x, tape.top() + tape.height() * 0.18));
            }
            QFont f = font();
            f.setPixelSize(qBound(8, int(tape.height() * 0.22), 14));
            p.setFont(f);
            const QFontMetricsF metrics(f);
            for (double v : scale.majors) {
                const double x = tape.left() + (v - low) * perUnit;
                p.setPen(QPen(ink, 2));
                // Major ticks are twice as long and twice as thick as minor ones.
                p.drawLine(QPointF(x, tape.top()), QPointF(x, tape.top() + tape.height() * 0.36));
                // A number that the window's edge would cut is left to the tick alone.
                const QString label = instrumentLabel(v, scale.decimals);
                const double half = metrics.horizontalAdvance(label) / 2;
                if (x - half < tape.left() + 2 || x + half > tape.right() - 2)
                    continue;
                p.setPen(ink);
                // The label box is 80 pixels wide, centred on the tick, and sits below the tick's
                // end.
                p.drawText(QRectF(x - 40, tape.top() + tape.height() * 0.4, 80, tape.height() * 0.5),
                           Qt::AlignHCenter | Qt::AlignTop, label);
            }
        }
        p.restore();
    }

    // The fixed pointer: a red hairline with a wedge at the top edge of the tape.
    const double cx = tape.center().x();
    const QColor red = on ? QColor(220, 30, 30) : QColor(150, 110, 110);
    p.setPen(QPen(red, 2));
    p.drawLine(QPointF(cx, tape.top()), QPointF(cx, tape.bottom()));
    QPainterPath wedge;
    wedge.moveTo(cx - 7, tape.top() - 1);
    wedge.lineTo(cx + 7, tape.top() - 1);
    wedge.lineTo(cx, tape.top() + 9);
    wedge.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawPath(wedge);
    // Shade the ends of the window so the tape reads as curved.
    QLinearGradient shade(tape.topLeft(), tape.topRight());
    shade.setColorAt(0, QColor(0, 0, 0, 90));
    shade.setColorAt(0.15, QColor(0, 0, 0, 0));
    shade.setColorAt(0.85, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    p.setBrush(shade);
    // The pen is still off from drawing the wedge, so only the gradient fill is drawn over the
    // tape.
    p.drawRect(tape);
}

}  // namespace kln2
