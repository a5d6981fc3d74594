#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QList>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace kln2 {

// An angular gauge: a 270-degree dial with ticks and numbers, a needle that glides to each new
// value, a maximum-hold needle, the units on the dial and the value in digits below the hub.
// It repaints only when something it shows changes; the glide takes a few frames and stops.
// The glide is a movement in time on the wait clock, not a step per frame: however many
// frames come, and however late, each draws the needle where the glide has it by then.
class SmoothGauge : public QWidget {
    Q_OBJECT
public:
    explicit SmoothGauge(QWidget *parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum) { setRange(minimum, m_maximum); }
    void setMaximum(double maximum) { setRange(m_minimum, maximum); }

    double value() const { return m_value; }
    void setValue(double value);
    // Where the needle stands as last drawn (or about to be), on its way to value().
    double needleValue() const { return m_needle; }
    // Brings the needle to where its glide has it by now and marks what it moves over for
    // repainting. The glide's own frames call it; a window that holds its repaints back calls it
    // right before each repaint it lets through, so a late repaint draws the needle where it
    // should be by then.
    void advanceNeedle();

    double maxHoldValue() const { return m_maxHold; }
    void setMaxHoldValue(double value);
    // The maximum-hold needle back to the lower end of the scale.
    void resetMaxHold() { setMaxHoldValue(m_minimum); }

    QString dialText() const { return m_dialText; }
    void setDialText(const QString &text);

    // Decimals of the value shown in digits ("0.0" is 1); the dial's numbers take no more.
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);

    // Whether the digits show the value; a gauge without a signal shows an empty readout.
    bool readingShown() const { return m_readingShown; }
    void setReadingShown(bool shown);

    QSize sizeHint() const override { return {220, 220}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

    // Where the dial's texts go at the widget's present size, in widget coordinates: the box
    // of each scale number as drawn, the units above the hub and the digital readout below it.
    struct Face {
        QPointF centre;
        double radius = 0;        // inner edge of the bezel
        QList<double> majors;     // the numbered ticks
        int minorPerMajor = 0;
        QStringList labels;       // their numbers
        QList<QRectF> labelBoxes; // the numbers' ink boxes
        int labelPixels = 0;
        QRectF units;
        QRectF readout;
        int readoutPixels = 0;    // the digits, shrunk until the value fits the readout
    };
    Face face() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // How far the glide in course still has to go at NowMs (wait clock).
    double glideLeft(qint64 nowMs) const;
    double angleOf(double value) const;  // degrees, counter-clockwise from 3 o'clock
    // The digits' size that lets the value fit the readout.
    int readoutPixels(const QRectF &readout, double radius) const;
    // Bezel, face, scale, units and the readout's box: what does not move with the value.
    void paintDial(QPainter &p, const Face &layout) const;
    // What the dial was drawn for: when any of it changes, the dial is drawn anew.
    struct DialLook {
        QSize size;
        qreal ratio = 0;
        bool enabled = true;
        double minimum = 0;
        double maximum = 0;
        int decimals = 0;
        QFont font;
        QString text;
        QColor background;  // invalid: the dial is drawn on whatever is beneath the gauge
        bool operator==(const DialLook &) const = default;
    };
    DialLook dialLook() const;
    // Draws m_dial, m_face and m_hub anew when what they show has changed.
    void prepareImages();

    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double m_needle = 0;
    // The glide in course: from where, since when (wait clock, ms).
    double m_glideFrom = 0;
    qint64 m_glideStart = 0;
    double m_maxHold = 0;
    QString m_dialText;
    int m_decimals = 1;
    bool m_readingShown = true;
    QBasicTimer m_glide;
    // The dial as last drawn, and what it was drawn for; the dial with the maximum-hold needle
    // on it (which moves seldom), and at what angle; the hub, which lies over the needle, and
    // where its picture goes. A repaint copies the pictures and draws only the needle and the
    // digits.
    QImage m_dial;
    DialLook m_dialLook;
    Face m_dialLayout;
    QImage m_face;
    double m_faceHoldAngle = 0;
    bool m_faceDrawn = false;
    QImage m_hub;
    QPoint m_hubAt;
    // The digits' size for the last readout text.
    QString m_readoutText;
    int m_readoutPixels = 0;
};

}  // namespace kln2
