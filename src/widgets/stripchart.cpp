#include "widgets/stripchart.h"

#include <QVBoxLayout>

#include <qcustomplot.h>

namespace kln2 {

StripChart::StripChart(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    m_plot->setBackground(QColor(250, 250, 248));
    m_plot->axisRect()->setBackground(Qt::white);
    m_graph = m_plot->addGraph();
    m_graph->setPen(QPen(Qt::black, 1.5));
    m_graph->setAdaptiveSampling(true);
    m_ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    m_ticker->setTickCount(3);
    m_plot->xAxis->setTicker(m_ticker);
    QFont small = font();
    small.setPixelSize(10);
    for (QCPAxis *axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setTickLabelFont(small);
        axis->setLabelFont(small);
        axis->grid()->setPen(QPen(QColor(215, 215, 215), 0, Qt::DotLine));
    }
    m_plot->yAxis->setRange(0, 100);
    setTimeWindow(QDateTime::currentDateTime(), 3, QString());
}

void StripChart::setTimeWindow(const QDateTime &start, double spanSeconds, const QString &title) {
    m_span = spanSeconds > 0 ? spanSeconds : 1;
    // Ticks of a few seconds need their tenths to differ; longer spans read as clock times.
    m_ticker->setDateTimeFormat(m_span < 10 ? QStringLiteral("mm:ss.z") : QStringLiteral("hh:mm:ss"));
    const double lower = double(start.toMSecsSinceEpoch()) / 1000.0;
    m_plot->xAxis->setRange(lower, lower + m_span);
    m_plot->xAxis->setLabel(title);
    replotWhenShown();
}

double StripChart::timeAxisLower() const { return m_plot->xAxis->range().lower; }
double StripChart::timeAxisUpper() const { return m_plot->xAxis->range().upper; }
QString StripChart::timeAxisTitle() const { return m_plot->xAxis->label(); }

void StripChart::setValueRange(double minimum, double maximum) {
    if (!(maximum > minimum))
        maximum = minimum + 1;  // an empty range still shows an axis
    const QCPRange wanted(minimum, maximum);
    if (m_plot->yAxis->range() == wanted)
        return;
    m_plot->yAxis->setRange(wanted);
    replotWhenShown();
}

double StripChart::valueAxisLower() const { return m_plot->yAxis->range().lower; }
double StripChart::valueAxisUpper() const { return m_plot->yAxis->range().upper; }

void StripChart::setUnits(const QString &units) {
    const QString text = units.trimmed();
    if (m_plot->yAxis->label() == text)
        return;
    m_plot->yAxis->setLabel(text);
    replotWhenShown();
}

void StripChart::setLineColor(const QColor &color) {
    if (m_graph->pen().color() == color)
        return;
    m_graph->setPen(QPen(color, 1.5));
    replotWhenShown();
}

QColor StripChart::lineColor() const { return m_graph->pen().color(); }

void StripChart::addPoint(const QDateTime &time, double value) {
    const double key = double(time.toMSecsSinceEpoch()) / 1000.0;
    QSharedPointer<QCPGraphDataContainer> points = m_graph->data();
    points->add(QCPGraphData(key, value));
    points->removeBefore(key - kKeptSeconds);
    if (points->size() > kMaxPoints) {
        // The oldest go first: remove everything before the first point that stays.
        const auto firstKept = points->constBegin() + (points->size() - kMaxPoints);
        points->removeBefore(firstKept->key);
    }
    // Once the values pass the end of the time axis the window moves on with them.
    if (key > m_plot->xAxis->range().upper)
        m_plot->xAxis->setRange(key - m_span, key);
    replotWhenShown();
}

int StripChart::pointCount() const { return m_graph->data()->size(); }

// A chart behind another meter kind still takes every point, but drawing it would cost the
// polling loop a plot per value that nobody sees: it draws once it is shown.
void StripChart::replotWhenShown() {
    if (isVisible())
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    else
        m_replotWhenShown = true;
}

void StripChart::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_replotWhenShown) {
        m_replotWhenShown = false;
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void StripChart::clear() {
    m_graph->data()->clear();
    replotWhenShown();
}

}  // namespace kln2
