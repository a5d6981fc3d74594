#pragma once

#include <QColor>
#include <QWidget>

namespace kln2 {

// A number shown in seven-segment digits, right-aligned, leading positions dark; used for the
// node address during a network scan and by the monitor's LED displays.
class SevenSegmentDisplay : public QWidget {
    Q_OBJECT
public:
    explicit SevenSegmentDisplay(QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);

    int digitCount() const { return m_digits; }
    void setDigitCount(int digits);

    // The digits as they are lit, for reading the display back ("  3" for 3 on three digits).
    QString displayText() const;

    void setSegmentColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintDigit(QPainter &painter, const QRectF &box, QChar digit) const;

    int m_value = 0;
    int m_digits = 3;
    QColor m_on{0xff, 0x30, 0x20};
};

}  // namespace kln2
