#include "widgets/smoothgauge.h"

#include "foundation/waitclock.h"
#include "widgets/instrumentscale.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRegion>
#include <QTimerEvent>

#include <cmath>
#include <numbers>

namespace kln2 {

namespace {

constexpr double kStartAngle = 225;  // the lower end of the scale, at about 7:30
constexpr double kSweep = 270;
constexpr int kFrameMs = 16;
// The glide covers this share of the way that is left in every kGlideStepMs: at ten values a
// second the needle moves on without a stop, and it settles within a second of the last one.
constexpr double kGlideShare = 0.45;
constexpr double kGlideStepMs = 50;

QPointF polar(QPointF centre, double radius, double degrees) {
    const double rad = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(rad), centre.y() - radius * std::sin(rad)};
}

}  // namespace

SmoothGauge::SmoothGauge(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SmoothGauge::setRange(double minimum, double maximum) {
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void SmoothGauge::setValue(double value) {
    if (value == m_value)
        return;
    // A new glide starts from where the needle stands by now.
    const qint64 now = waitClock().nowMs();
    m_glideFrom = m_glide.isActive() ? m_value + glideLeft(now) : m_needle;
    m_glideStart = now;
    m_value = value;
    // The digits show the new value with the next repaint, wherever the needle is by then.
    if (!m_dial.isNull() && m_dialLook.size == size())
        update(m_dialLayout.readout.toAlignedRect().adjusted(-2, -2, 2, 2));
    else
        update();
    if (!m_glide.isActive())
        m_glide.start(kFrameMs, Qt::PreciseTimer, this);
}

void SmoothGauge::setMaxHoldValue(double value) {
    if (value == m_maxHold)
        return;
    m_maxHold = value;
    update();
}

void SmoothGauge::setDialText(const QString &text) {
    if (text == m_dialText)
        return;
    m_dialText = text;
    update();
}

void SmoothGauge::setReadingShown(bool shown) {
    if (shown == m_readingShown)
        return;
    m_readingShown = shown;
    update();
}

void SmoothGauge::setDecimals(int decimals) {
    decimals = qBound(0, decimals, 6);
    if (decimals == m_decimals)
        return;
    m_decimals = decimals;
    update();
}

void SmoothGauge::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_glide.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    advanceNeedle();
}

double SmoothGauge::glideLeft(qint64 nowMs) const {
    const double steps = double(std::max<qint64>(0, nowMs - m_glideStart)) / kGlideStepMs;
    return (m_glideFrom - m_value) * std::pow(1.0 - kGlideShare, steps);
}

void SmoothGauge::advanceNeedle() {
    if (!m_glide.isActive())
        return;
    const double before = m_needle;
    const qint64 now = waitClock().nowMs();
    if (now < m_glideStart) {
        // Another clock was put in force: the glide goes on from here on that clock.
        m_glideFrom = m_needle;
        m_glideStart = now;
    }
    const double left = glideLeft(now);
    const double span = std::abs(m_maximum - m_minimum);
    if (std::abs(left) <= (span > 0 ? span * 1e-4 : 1e-9) || !isVisible()) {
        m_needle = m_value;
        m_glide.stop();
    } else {
        m_needle = m_value + left;
    }
    // Only where the needle was and is, the hub over it and the readout change.
    if (m_dial.isNull() || m_dialLook.size != size()) {
        update();
        return;
    }
    const QPointF c = m_dialLayout.centre;
    const double r = std::min(width(), height()) / 2.0 - 2;
    const auto needleBox = [&](double value) {
        const double a = angleOf(value);
        QPolygonF needle;
        needle << polar(c, r * 0.78, a) << polar(c, r * 0.05, a + 90) << polar(c, r * 0.16, a + 180)
               << polar(c, r * 0.05, a - 90);
        return needle.boundingRect();
    };
    const QRectF hub(c.x() - r * 0.08, c.y() - r * 0.08, r * 0.16, r * 0.16);
    QRegion changed;
    for (const QRectF &part : {needleBox(before), needleBox(m_needle), hub, m_dialLayout.readout})
        changed += part.toAlignedRect().adjusted(-2, -2, 2, 2);
    // A gauge on a background of its own repaints the box around all of them, which it fills
    // faster than the parts one by one. Where the widgets beneath show through, each part is
    // asked for on its own, or they would paint the whole box again as well.
    if (m_dialLook.background.isValid())
        update(changed.boundingRect());
    else
        update(changed);
}

void SmoothGauge::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

double SmoothGauge::angleOf(double value) const {
    const double span = m_maximum - m_minimum;
    if (!(span > 0))
        return kStartAngle;
    const double fraction = qBound(-0.02, (value - m_minimum) / span, 1.02);
    return kStartAngle - kSweep * fraction;
}

SmoothGauge::Face SmoothGauge::face() const {
    Face f;
    const double side = std::min(width(), height());
    f.centre = QPointF(width() / 2.0, height() / 2.0 + side * 0.04);
    const double r = side / 2.0 - 2;
    f.radius = r * 0.88;
    const QPointF c = f.centre;

    // The numbers stand inside the ticks; where the widest of them would touch its neighbour
    // the scale takes fewer, coarser divisions.
    QFont labelFont = font();
    f.labelPixels = std::max(8, int(r * 0.12));
    labelFont.setPixelSize(f.labelPixels);
    const QFontMetricsF metrics(labelFont);
    for (int divisions = 8; divisions >= 2; --divisions) {
        // Numbered no finer than the value itself is shown.
        const InstrumentScale scale = makeInstrumentScale(m_minimum, m_maximum, divisions, m_decimals);
        f.majors = scale.majors;
        f.minorPerMajor = scale.minorPerMajor;
        f.labels.clear();
        f.labelBoxes.clear();
        for (double v : scale.majors) {
            const QString text = instrumentLabel(v, scale.decimals);
            const QRectF ink = metrics.tightBoundingRect(text);
            // Wide numbers move inwards so their outer edge keeps clear of the ticks.
            const double a = angleOf(v);
            const double reach = r * 0.6 - std::abs(std::cos(a * std::numbers::pi / 180.0)) * ink.width() / 2 -
                                 std::abs(std::sin(a * std::numbers::pi / 180.0)) * ink.height() / 2;
            const QPointF at = polar(c, reach, a);
            f.labels << text;
            f.labelBoxes << QRectF(at.x() - ink.width() / 2, at.y() - ink.height() / 2, ink.width(), ink.height());
        }
        bool clear = true;
        for (qsizetype i = 1; i < f.labelBoxes.size() && clear; ++i)
            clear = !f.labelBoxes[i].adjusted(-2, -1, 2, 1).intersects(f.labelBoxes[i - 1]);
        if (clear)
            break;
    }

    // The readout sits low in the gap between the two ends of the scale, below their numbers.
    double lowestLabel = c.y() + r * 0.3;
    for (const QRectF &box : f.labelBoxes)
        lowestLabel = std::max(lowestLabel, box.bottom());
    const double readoutTop = std::max(lowestLabel + r * 0.05, c.y() + r * 0.46);
    const double readoutHeight = r * 0.2;
    const double halfWidth = r * 0.34;
    f.readout = QRectF(c.x() - halfWidth, readoutTop, 2 * halfWidth, readoutHeight);
    f.readoutPixels = readoutPixels(f.readout, r);
    f.units = QRectF(c.x() - r * 0.2, c.y() - r * 0.3, r * 0.4, r * 0.17);
    return f;
}

int SmoothGauge::readoutPixels(const QRectF &readout, double radius) const {
    QFont digits = font();
    digits.setFamily(QStringLiteral("Monospace"));
    digits.setStyleHint(QFont::TypeWriter);
    const QString value = QString::number(m_value, 'f', m_decimals);
    int pixels = std::max(6, int(radius * 0.15));
    for (; pixels > 6; --pixels) {
        digits.setPixelSize(pixels);
        if (QFontMetricsF(digits).horizontalAdvance(value) <= readout.width() - 8)
            break;
    }
    return pixels;
}

void SmoothGauge::paintDial(QPainter &p, const Face &layout) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = layout.centre;
    const double r = std::min(width(), height()) / 2.0 - 2;
    const bool on = isEnabled();
    // Bezel and face.
    QRadialGradient bezel(c, r);
    bezel.setColorAt(0.88, QColor(90, 94, 102));
    bezel.setColorAt(0.95, QColor(200, 204, 210));
    bezel.setColorAt(1.0, QColor(60, 62, 68));
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(c, r, r);
    QRadialGradient face(c - QPointF(0, r * 0.3), r * 1.2);
    face.setColorAt(0, on ? QColor(255, 255, 252) : QColor(236, 236, 236));
    face.setColorAt(1, on ? QColor(226, 228, 232) : QColor(210, 210, 210));
    p.setBrush(face);
    p.drawEllipse(c, r * 0.9, r * 0.9);

    const QColor ink = on ? QColor(30, 30, 34) : QColor(140, 140, 140);

    // Scale arc, minor and major ticks, numbers.
    p.setPen(QPen(ink, std::max(1.0, r * 0.012)));
    p.setBrush(Qt::NoBrush);
    const QRectF arcBox(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6);
    p.drawArc(arcBox, int(std::lround((kStartAngle - kSweep) * 16)), int(std::lround(kSweep * 16)));
    if (layout.majors.size() >= 2) {
        const double minorStep = (layout.majors[1] - layout.majors[0]) / std::max(1, layout.minorPerMajor);
        const double firstMinor = std::ceil(m_minimum / minorStep - 1e-9) * minorStep;
        p.setPen(QPen(ink, std::max(1.0, r * 0.01)));
        for (double v = firstMinor; v <= m_maximum + minorStep * 1e-6; v += minorStep)
            p.drawLine(polar(c, r * 0.8, angleOf(v)), polar(c, r * 0.74, angleOf(v)));
    }
    QFont labelFont = font();
    labelFont.setPixelSize(layout.labelPixels);
    p.setFont(labelFont);
    for (qsizetype i = 0; i < layout.majors.size(); ++i) {
        const double a = angleOf(layout.majors[i]);
        p.setPen(QPen(ink, std::max(1.5, r * 0.025)));
        p.drawLine(polar(c, r * 0.8, a), polar(c, r * 0.68, a));
        p.setPen(ink);
        p.drawText(layout.labelBoxes[i].adjusted(-4, -4, 4, 4), Qt::AlignCenter, layout.labels[i]);
    }

    // Units above the hub, the value in digits below it.
    QFont units = font();
    units.setPixelSize(std::max(8, int(r * 0.13)));
    units.setBold(true);
    p.setFont(units);
    p.setPen(ink);
    p.drawText(layout.units, Qt::AlignCenter, m_dialText);

    // The readout's box; the digits are drawn into it at every repaint.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(on ? QColor(24, 30, 26) : QColor(90, 90, 90));
    p.drawRoundedRect(layout.readout, 3, 3);
}

SmoothGauge::DialLook SmoothGauge::dialLook() const {
    DialLook look;
    look.size = size();
    look.ratio = devicePixelRatioF();
    look.enabled = isEnabled();
    look.minimum = m_minimum;
    look.maximum = m_maximum;
    look.decimals = m_decimals;
    look.font = font();
    look.text = m_dialText;
    // A gauge that fills its own background with one colour gets it in the picture: the picture
    // then covers the whole gauge and is copied, not blended, for every frame.
    if (autoFillBackground()) {
        const QBrush &back = palette().brush(backgroundRole());
        if (back.style() == Qt::SolidPattern && back.color().alpha() == 255)
            look.background = back.color();
    }
    return look;
}

void SmoothGauge::prepareImages() {
    const DialLook look = dialLook();
    const double r = std::min(width(), height()) / 2.0 - 2;
    if (m_dial.isNull() || !(look == m_dialLook)) {
        const bool opaque = look.background.isValid();
        m_dialLook = look;
        m_faceDrawn = false;
        m_readoutText.clear();
        m_dialLayout = face();
        m_dial = QImage((size() * look.ratio).expandedTo(QSize(1, 1)),
                        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        m_dial.setDevicePixelRatio(look.ratio);
        m_dial.fill(opaque ? look.background : QColor(Qt::transparent));
        QPainter dial(&m_dial);
        paintDial(dial, m_dialLayout);
        dial.end();

        // The hub, drawn where it stands within its whole pixels so that it lands on the very
        // pixels it would cover if drawn on the gauge.
        const QPointF c = m_dialLayout.centre;
        const double hubRadius = r * 0.08;
        m_hubAt = QPoint(int(std::floor(c.x() - hubRadius)) - 1, int(std::floor(c.y() - hubRadius)) - 1);
        const int side = int(std::ceil(2 * hubRadius)) + 4;
        m_hub = QImage((QSize(side, side) * look.ratio).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_hub.setDevicePixelRatio(look.ratio);
        m_hub.fill(Qt::transparent);
        QPainter hubPainter(&m_hub);
        hubPainter.setRenderHint(QPainter::Antialiasing);
        hubPainter.translate(-QPointF(m_hubAt));
        QRadialGradient hub(c, hubRadius);
        hub.setColorAt(0, QColor(160, 160, 170));
        hub.setColorAt(1, QColor(40, 40, 46));
        hubPainter.setPen(Qt::NoPen);
        hubPainter.setBrush(hub);
        hubPainter.drawEllipse(c, hubRadius, hubRadius);
    }
    if (!(m_maximum > m_minimum))
        return;
    const double holdAngle = angleOf(m_maxHold);
    if (m_faceDrawn && holdAngle == m_faceHoldAngle)
        return;
    m_faceDrawn = true;
    m_faceHoldAngle = holdAngle;
    m_face = m_dial.copy();
    m_face.setDevicePixelRatio(look.ratio);
    QPainter p(&m_face);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = m_dialLayout.centre;
    p.setPen(QPen(QColor(230, 40, 30), std::max(1.5, r * 0.02), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, r * 0.1, holdAngle), polar(c, r * 0.8, holdAngle));
}

void SmoothGauge::paintEvent(QPaintEvent *event) {
    // The dial stays as it is while the needle glides: it is drawn once into a picture (with the
    // maximum-hold needle, which moves seldom) and copied for every frame; only the digits and
    // the needle are drawn anew, and the hub's own picture over them.
    prepareImages();
    const bool on = isEnabled();
    const Face &layout = m_dialLayout;
    const QPointF c = layout.centre;
    const double r = std::min(width(), height()) / 2.0 - 2;
    QPainter p(this);
    // Copied rectangle by rectangle: within one rectangle the painter copies the picture
    // straight into place, while through a clip of several it blends it in line by line and
    // hands any taller stretch to its painting threads.
    const QImage &picture = m_maximum > m_minimum ? m_face : m_dial;
    // An owner that declares the gauge opaque leaves nothing beneath it: a picture without a
    // background of its own gets the gauge's background first.
    const bool fillFirst = testAttribute(Qt::WA_OpaquePaintEvent) && !m_dialLook.background.isValid();
    for (const QRect &part : event->region()) {
        p.setClipRect(part);
        if (fillFirst)
            p.fillRect(part, palette().brush(backgroundRole()));
        p.drawImage(0, 0, picture);
    }
    p.setClipping(false);
    if (m_readingShown) {
        const QString text = QString::number(m_value, 'f', m_decimals);
        if (text != m_readoutText) {
            m_readoutText = text;
            m_readoutPixels = readoutPixels(layout.readout, r);
        }
        QFont digits = font();
        digits.setFamily(QStringLiteral("Monospace"));
        digits.setStyleHint(QFont::TypeWriter);
        digits.setPixelSize(m_readoutPixels);
        p.setFont(digits);
        p.setPen(on ? QColor(120, 255, 140) : QColor(170, 170, 170));
        p.drawText(layout.readout.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }

    p.setRenderHint(QPainter::Antialiasing);
    const double a = angleOf(m_needle);
    QPainterPath needle;
    needle.moveTo(polar(c, r * 0.78, a));
    needle.lineTo(polar(c, r * 0.05, a + 90));
    needle.lineTo(polar(c, r * 0.16, a + 180));
    needle.lineTo(polar(c, r * 0.05, a - 90));
    needle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(20, 20, 24) : QColor(130, 130, 130));
    p.drawPath(needle);
    p.drawImage(m_hubAt, m_hub);
}

}  // namespace kln2
