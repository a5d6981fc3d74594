#pragma once

#include <QColor>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QCustomPlot;
class QCPAxisTickerDateTime;
class QCPGraph;

namespace kln2 {

// A small strip chart of one value over time: a time axis that starts at a given moment and
// spans a given time (moving on once the values pass its end), a value axis, one line. It
// keeps at most a day of points and never more than kMaxPoints, so a chart left running
// cannot grow without bound. Replots only when a point or a range changes.
class StripChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPoints = 100000;
    static constexpr double kKeptSeconds = 24 * 3600.0;

    explicit StripChart(QWidget *parent = nullptr);

    // The time axis runs from `start` for `spanSeconds`, titled `title`.
    void setTimeWindow(const QDateTime &start, double spanSeconds, const QString &title);
    double timeAxisLower() const;  // seconds since the epoch
    double timeAxisUpper() const;
    QString timeAxisTitle() const;

    void setValueRange(double minimum, double maximum);
    double valueAxisLower() const;
    double valueAxisUpper() const;

    void setUnits(const QString &units);
    void setLineColor(const QColor &color);
    QColor lineColor() const;

    void addPoint(const QDateTime &time, double value);
    int pointCount() const;
    void clear();

    QSize sizeHint() const override { return {260, 180}; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void replotWhenShown();

    QCustomPlot *m_plot = nullptr;
    QCPGraph *m_graph = nullptr;
    QSharedPointer<QCPAxisTickerDateTime> m_ticker;
    double m_span = 3;
    bool m_replotWhenShown = false;
};

}  // namespace kln2
