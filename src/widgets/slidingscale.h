#pragma once

#include <QString>
#include <QWidget>

namespace kln2 {

// A sliding scale: a graduated tape that moves behind a fixed pointer, the value under the
// pointer, as a ship's compass or a tuning dial. The window shows `span` units of the tape
// centred on the value, with ticks, numbers and the units. Repaints only on a change.
class SlidingScale : public QWidget {
    Q_OBJECT
public:
    explicit SlidingScale(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);

    // Units of the tape visible at once; 0 draws an empty tape.
    double span() const { return m_span; }
    void setSpan(double span);

    QString units() const { return m_units; }
    void setUnits(const QString &units);

    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);

    QSize sizeHint() const override { return {240, 120}; }
    QSize minimumSizeHint() const override { return {120, 70}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double m_value = 0;
    double m_span = 200;
    QString m_units;
    int m_decimals = 0;
};

}  // namespace kln2
