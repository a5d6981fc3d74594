/*
 * Paints the command bar's own icons with QPainter instead of loading image files. commandIcon
 * renders each kind at four pixel sizes, once as normal and once faded for the disabled state, and
 * puts them all into one QIcon so Qt can choose the nearest size. For each rendering, render
 * scales a transparent pixmap so that paint can always draw on a 32 by 32 grid, whatever the
 * target size.
 */
#include "app/commandicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace kln2 {

namespace {

// kInk is the outline colour shared by every kind; kAccent marks one highlight in each drawing.
const QColor kInk(40, 62, 96);
const QColor kAccent(232, 120, 24);

// Draws on a 32 x 32 grid; smaller sizes are scaled down by the painter.
void paint(QPainter &p, CommandIconKind kind) {
    // The pen set here is the starting state for every kind; each case changes pen and brush as it
    // goes.
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case CommandIconKind::Link: {
        // Two connectors joined by a cable.
        p.setBrush(QColor(214, 222, 234));
        p.drawRoundedRect(QRectF(3, 10, 9, 12), 2, 2);
        p.drawRoundedRect(QRectF(20, 10, 9, 12), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(12, 14), QPointF(20, 14));
        p.drawLine(QPointF(12, 18), QPointF(20, 18));
        // The accent strokes leave the connectors' centres (7.5 lies midway across 3..12, 24.5
        // midway across 20..29): one runs down from the left connector and one up from the right.
        p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 22), QPointF(7.5, 28));
        p.drawLine(QPointF(24.5, 4), QPointF(24.5, 10));
        break;
    }
    case CommandIconKind::Firmware: {
        // A chip with its pins.
        p.setBrush(QColor(60, 70, 84));
        p.drawRoundedRect(QRectF(8, 8, 16, 16), 2, 2);
        p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            // c takes the values 11.5, 16 and 20.5, giving three pins per side, 4.5 apart and
            // centred on 16. Each pin runs from the grid edge at 3 or 29 to the chip body at 8 or
            // 24.
            const qreal c = 11.5 + i * 4.5;
            p.drawLine(QPointF(c, 3), QPointF(c, 8));
            p.drawLine(QPointF(c, 24), QPointF(c, 29));
            p.drawLine(QPointF(3, c), QPointF(8, c));
            p.drawLine(QPointF(24, c), QPointF(29, c));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // A marker dot near the chip's top-left corner.
        p.drawEllipse(QPointF(12.5, 12.5), 1.8, 1.8);
        break;
    }
    case CommandIconKind::Gauge: {
        // A meter dial with its needle.
        p.setBrush(QColor(244, 246, 250));
        p.drawEllipse(QRectF(3, 5, 26, 26));
        QPainterPath arc;
        // Qt measures angles counterclockwise from three o'clock. Starting at 200 degrees and
        // sweeping -220 runs clockwise over the top to -20 degrees, which leaves the scale open at
        // the bottom.
        arc.arcMoveTo(QRectF(7, 9, 18, 18), 200);
        arc.arcTo(QRectF(7, 9, 18, 18), 200, -220);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(120, 132, 150), 1.6));
        p.drawPath(arc);
        p.setPen(QPen(kAccent, 2.4, Qt::SolidLine, Qt::RoundCap));
        // The needle points 50 degrees above the horizontal; the sine is subtracted because y
        // grows downward. The tip lands near (21.1, 11.9).
        const qreal a = 50.0 * M_PI / 180.0;
        p.drawLine(QPointF(16, 18), QPointF(16 + 8 * std::cos(a), 18 - 8 * std::sin(a)));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(16, 18), 2.2, 2.2);
        break;
    }
    case CommandIconKind::Starter: {
        // The starter's front: housing, display, three lamps.
        p.setBrush(QColor(214, 222, 234));
        p.drawRoundedRect(QRectF(7, 2, 18, 28), 3, 3);
        p.setBrush(QColor(36, 44, 56));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(10, 6, 12, 6));
        // Lamp colours from left to right.
        const QColor lamps[3] = {QColor(40, 200, 60), QColor(240, 190, 30), QColor(220, 50, 40)};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(lamps[i]);
            // The lamps sit at x = 11.5, 16 and 20.5, the same spacing as the chip pins.
            p.drawEllipse(QPointF(11.5 + i * 4.5, 16.5), 1.6, 1.6);
        }
        p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
        // One vertical stroke under each lamp.
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(11.5 + i * 4.5, 21), QPointF(11.5 + i * 4.5, 27));
        break;
    }
    }
}

QPixmap render(CommandIconKind kind, int size, bool disabled) {
    QPixmap pixmap(size, size);
    // The pixmap is cleared to transparent first, so only the painted strokes show.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // For size 16 the scale is 0.5, so the grid's edge at 32 lands on pixel 16.
    p.scale(size / 32.0, size / 32.0);
    if (disabled)
        p.setOpacity(0.35);
    paint(p, kind);
    return pixmap;
}

}  // namespace

QIcon commandIcon(CommandIconKind kind) {
    QIcon icon;
    // Each size gets a normal and a disabled pixmap.
    for (int size : {16, 24, 32, 48}) {
        icon.addPixmap(render(kind, size, false), QIcon::Normal);
        icon.addPixmap(render(kind, size, true), QIcon::Disabled);
    }
    return icon;
}

}  // namespace kln2
