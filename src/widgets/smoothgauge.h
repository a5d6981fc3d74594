#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>

namespace kln2 {

// An angular gauge: a 270-degree dial with ticks and numbers, a needle that glides to each new
// value, a maximum-hold needle, the units on the dial and the value in digits below the hub.
// It repaints only when something it shows changes; the glide takes a few frames and stops.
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
    // Where the needle stands now, on its way to value().
    double needleValue() const { return m_needle; }

    double maxHoldValue() const { return m_maxHold; }
    void setMaxHoldValue(double value);
    // The maximum-hold needle back to the lower end of the scale.
    void resetMaxHold() { setMaxHoldValue(m_minimum); }

    QString dialText() const { return m_dialText; }
    void setDialText(const QString &text);

    // Decimals of the value shown in digits ("0.0" is 1).
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);

    QSize sizeHint() const override { return {220, 220}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double angleOf(double value) const;  // degrees, counter-clockwise from 3 o'clock

    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double m_needle = 0;
    double m_maxHold = 0;
    QString m_dialText;
    int m_decimals = 1;
    QBasicTimer m_glide;
};

}  // namespace kln2
