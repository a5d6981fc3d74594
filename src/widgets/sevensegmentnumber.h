#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace kln2 {

// A decimal number in seven-segment digits on a dark panel: a minus sign, the decimal point
// between two digits, right-aligned in a fixed number of digit places with the unused places
// dark, as an LED panel meter shows it. Repaints only on a change.
class SevenSegmentNumber : public QWidget {
    Q_OBJECT
public:
    explicit SevenSegmentNumber(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);

    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);

    int digitCount() const { return m_digits; }
    void setDigitCount(int digits);

    QColor segmentColor() const { return m_on; }
    void setSegmentColor(const QColor &color);

    // What the display lights: the digits, "-" and "." as shown ("-12.5"); "-" repeated over
    // every place when the number does not fit.
    QString displayText() const;

    QSize sizeHint() const override { return {200, 70}; }
    QSize minimumSizeHint() const override { return {90, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double m_value = 0;
    int m_decimals = 0;
    int m_digits = 6;
    QColor m_on{0, 255, 0};
};

}  // namespace kln2
