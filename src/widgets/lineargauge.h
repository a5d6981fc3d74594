#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace kln2 {

// A linear gauge: a horizontal scale with ticks and numbers, coloured sections under it, a bar
// filled up to the value and two pointers that keep the lowest and the highest value since
// they were last reset (the maximum pointer red). Repaints only on a change.
class LinearGauge : public QWidget {
    Q_OBJECT
public:
    struct Section {
        double end = 0;  // the section runs from the previous end (or the minimum) to here
        QColor color;
        bool operator==(const Section &other) const { return end == other.end && color == other.color; }
    };

    explicit LinearGauge(QWidget *parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double minimum, double maximum);

    double value() const { return m_value; }
    void setValue(double value);

    double minimumPointer() const { return m_low; }
    double maximumPointer() const { return m_high; }
    // Both pointers to the current value.
    void resetPointers();

    QList<Section> sections() const { return m_sections; }
    void setSections(const QList<Section> &sections);

    QString units() const { return m_units; }
    void setUnits(const QString &units);

    QSize sizeHint() const override { return {240, 110}; }
    QSize minimumSizeHint() const override { return {120, 70}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double m_low = 0;
    double m_high = 0;
    bool m_pointersSet = false;
    QList<Section> m_sections;
    QString m_units;
};

}  // namespace kln2
