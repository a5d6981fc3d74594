#include "foundation/fixedpoint.h"
#include "trend/trendchart.h"

#include "trend/trendstate.h"
#include "trend/trendtime.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>

#include <cmath>
#include <limits>

namespace kln2 {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The plot's background, beneath everything it draws.
const QColor kBackground = Qt::white;

const QColor kDefaultColors[6] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0),
                                  QColor(0, 128, 0), QColor(128, 0, 128), QColor(0, 255, 255)};

// The plot's picture, kept opaque: painting the plot is then a copy of it, not a blend over a
// background filled first. It is made once and drawn over at every redraw.
class OpaqueBuffer final : public QCPAbstractPaintBuffer {
public:
    OpaqueBuffer(const QSize &size, double ratio, const QColor &background)
        : QCPAbstractPaintBuffer(size, ratio), m_background(background) {
        OpaqueBuffer::reallocateBuffer();
    }
    // What a layer will cover whole at every redraw (nothing when empty): it is not cleared.
    std::function<QRect()> covered;
    QCPPainter *startPainting() override { return new QCPPainter(&m_image); }
    void draw(QCPPainter *painter) const override {
        if (painter && painter->isActive())
            painter->drawImage(0, 0, m_image);
    }
    // The plot asks for a transparent start; the plot's own background is what lies beneath.
    void clear(const QColor &) override {
        const QRect keep = covered ? covered().intersected(m_image.rect()) : QRect();
        if (keep.isEmpty() || mDevicePixelRatio != 1.0) {
            m_image.fill(m_background);
            return;
        }
        QPainter painter(&m_image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect all = m_image.rect();
        painter.fillRect(QRect(all.left(), all.top(), all.width(), keep.top() - all.top()), m_background);
        painter.fillRect(QRect(all.left(), keep.bottom() + 1, all.width(), all.bottom() - keep.bottom()), m_background);
        painter.fillRect(QRect(all.left(), keep.top(), keep.left() - all.left(), keep.height()), m_background);
        painter.fillRect(QRect(keep.right() + 1, keep.top(), all.right() - keep.right(), keep.height()), m_background);
    }

protected:
    void reallocateBuffer() override {
        const QSize pixels = (QSizeF(mSize) * mDevicePixelRatio).toSize();
        if (m_image.size() != pixels) {
            m_image = QImage(pixels, QImage::Format_RGB32);
            m_image.setDevicePixelRatio(mDevicePixelRatio);
        }
    }

private:
    QImage m_image;
    QColor m_background;
};

// The chart's plot: painted from its opaque picture.
class TrendPlot final : public QCustomPlot {
public:
    explicit TrendPlot(QWidget *parent) : QCustomPlot(parent) {
        setBackground(kBackground);
        buffer = new OpaqueBuffer(viewport().size(), bufferDevicePixelRatio(), kBackground);
        mPaintBuffers.clear();
        mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(buffer));
    }
    OpaqueBuffer *buffer = nullptr;  // owned by the plot

protected:
    void paintEvent(QPaintEvent *) override {
        QCPPainter painter(this);
        if (!painter.isActive())
            return;
        for (const QSharedPointer<QCPAbstractPaintBuffer> &picture : std::as_const(mPaintBuffers))
            picture->draw(&painter);
    }
};

}  // namespace

// The lines of a live chart, kept as a picture of the plot area: each redraw moves it on by the
// pixels the window moved and draws only the segments that came since, instead of drawing
// every point in view anew.
class TrendChart::LiveTraces : public QCPLayerable {
public:
    LiveTraces(QCustomPlot *plot, TrendChart *chart) : QCPLayerable(plot, QStringLiteral("live")), m_chart(chart) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override { painter->setAntialiasing(false); }
    QRect clipRect() const override { return m_chart->liveArea(); }
    void draw(QCPPainter *painter) override {
        m_chart->updateTraces();
        // The whole plot area, background and grid included: a copy.
        if (!m_chart->m_traces.isNull())
            painter->drawImage(m_chart->liveArea().topLeft(), m_chart->m_traces);
    }

private:
    TrendChart *m_chart;
};

TrendChart::TrendChart(TrendState &t, QWidget *parent) : QWidget(parent), m_trend(t) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *plot = new TrendPlot(this);
    m_plot = plot;
    // A live chart's picture covers the plot area at every redraw.
    plot->buffer->covered = [this] {
        return m_follow && !m_traces.isNull() ? liveArea() : QRect();
    };
    layout->addWidget(m_plot);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    // One picture buffer for all layers: a redraw clears and paints it once. The zoom box of
    // the overlay is drawn by a whole redraw then, which only zoom mode does.
    m_plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    // The plot paints every pixel of its area: what lies beneath it is not painted first.
    m_plot->setAttribute(Qt::WA_OpaquePaintEvent);
    m_replotTimer = new QTimer(this);
    m_replotTimer->setSingleShot(true);
    m_replotTimer->setTimerType(Qt::PreciseTimer);
    connect(m_replotTimer, &QTimer::timeout, this, &TrendChart::replotNow);
    // The graphs draw on a layer of their own, below the items; a live chart hides it and shows
    // its kept picture of the lines instead.
    m_plot->addLayer(QStringLiteral("graphs"), m_plot->layer(QStringLiteral("main")), QCustomPlot::limBelow);
    m_plot->addLayer(QStringLiteral("live"), m_plot->layer(QStringLiteral("graphs")), QCustomPlot::limAbove);
    m_plot->layer(QStringLiteral("live"))->setVisible(false);
    m_live = new LiveTraces(m_plot, this);
    for (int c = 0; c < 12; ++c) {
        QCPGraph *g = m_plot->addGraph();
        g->setLayer(QStringLiteral("graphs"));
        g->setName(QStringLiteral("-"));
        g->setAdaptiveSampling(true);
        g->setVisible(false);
        g->setPen(QPen(kDefaultColors[c % 6], 2));
        m_graphs[size_t(c)] = g;
    }
    m_ticker = QSharedPointer<QCPAxisTickerDateTime>(new QCPAxisTickerDateTime);
    m_ticker->setTickCount(6);
    // Six labels at most: the time labels are long, and the report's picture is narrow.
    m_ticker->setTickStepStrategy(QCPAxisTicker::tssMeetTickCount);
    m_ticker->setDateTimeFormat(timeFormat());
    m_plot->xAxis->setTicker(m_ticker);
    m_plot->xAxis->setLabel(QStringLiteral("Time"));
    m_plot->yAxis->ticker()->setTickCount(kYMajorTicks);
    m_plot->yAxis->setNumberFormat(QStringLiteral("f"));
    m_plot->yAxis->setNumberPrecision(2);
    // The lowest value label stands half below the plot area, beside the first time label: the
    // time labels begin under it.
    m_plot->xAxis->setTickLabelPadding(
        std::max(m_plot->xAxis->tickLabelPadding(), QFontMetrics(m_plot->yAxis->tickLabelFont()).height() / 2 + 2));
    placeLegend(false);
    m_cursorLine = new QCPItemStraightLine(m_plot);
    m_cursorLine->setPen(QPen(m_cursorColor, 1));
    m_cursorLine->setVisible(false);
    connect(m_plot, &QCustomPlot::mousePress, this, &TrendChart::onMousePress);
    connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent *event) {
        if (m_mode == Mode::Cursor && (event->buttons() & Qt::LeftButton) && pointCount() > 0)
            setCursorIndex(indexNear((m_plot->xAxis->pixelToCoord(event->position().x()) - m_keyOffset) / 86400.0));
    });
    const double now = trendNow();
    setTimeRange(now, now + m_trend.trendTimeSpan);
    updateYAxis(true);
}

TrendChart::~TrendChart() {
    // The plot takes its legend down with its layout.
    placeLegend(true);
}

double TrendChart::key(double time) const {
    if (!m_keyOffsetSet) {
        auto *self = const_cast<TrendChart *>(this);
        self->m_keyOffset = double(daysToDateTime(time).toMSecsSinceEpoch()) / 1000.0 - time * 86400.0;
        self->m_keyOffsetSet = true;
    }
    return time * 86400.0 + m_keyOffset;
}

// --- the loop's and the loader's operations ---------------------------------------------------

void TrendChart::clearData() {
    beginUpdate();
    m_times.clear();
    m_breakBefore.clear();
    m_breakNext = false;
    for (int c = 0; c < 12; ++c) {
        m_values[size_t(c)].clear();
        m_drawnUpTo[size_t(c)] = 0;
        m_rebuild[size_t(c)] = false;
        graph(c)->data()->clear();
    }
    m_cursorIndex = -1;
    m_cursorLine->setVisible(false);
    m_completePoints = 0;
    m_tracesValid = false;
    removeVerticalLines();
    endUpdate();
}

void TrendChart::beginUpdate() {
    if (m_wrdBeginUpdateCounter == 65535)
        return;
    ++m_wrdBeginUpdateCounter;
}

void TrendChart::endUpdate() {
    if (m_wrdBeginUpdateCounter == 0)
        return;
    if (--m_wrdBeginUpdateCounter == 0)
        present();
}

void TrendChart::replotIfFree() {
    if (m_wrdBeginUpdateCounter == 0)
        present();
}

void TrendChart::present() {
    m_completePoints = pointCount();
    // A live chart draws its lines from the points themselves: the graphs take them once the
    // chart stops following.
    if (!m_follow)
        flushGraphs();
    // A live recording's legends are shown with the redraw that draws their values.
    if (!m_follow)
        showLegends();
    scheduleReplot();
}

int TrendChart::dueIn(const QElapsedTimer &timer, int intervalMs) {
    const qint64 since = timer.isValid() ? timer.elapsed() : intervalMs;
    return int(std::clamp<qint64>(intervalMs - since, 0, intervalMs));
}

void TrendChart::followNewest(bool on) {
    m_follow = on;
    // A live chart is redrawn many times a second: its lines come from the kept picture,
    // drawn without smoothing. Stopped, the graphs draw every point again, smoothly.
    m_tracesValid = false;
    m_plot->layer(QStringLiteral("grid"))->setVisible(!on);
    m_plot->layer(QStringLiteral("graphs"))->setVisible(!on);
    m_plot->layer(QStringLiteral("live"))->setVisible(on);
    if (!on) {
        flushGraphs();
        showLegends();
        scheduleReplot();
    }
}

int TrendChart::replotInterval() const {
    if (!m_follow)
        return kReplotIntervalMs;
    // A live chart moves on by a pixel in this time: redrawing sooner shows nothing new.
    const int pixels = m_plot->axisRect()->width();
    const double pixelMs = pixels > 0 ? (xMax() - xMin()) * kTrendMsPerDay / pixels : 0;
    return int(std::clamp(pixelMs, double(kReplotIntervalMs), double(kLegendIntervalMs)));
}

void TrendChart::scheduleReplot() {
    if (!m_replotTimer->isActive())
        m_replotTimer->start(dueIn(m_sinceReplot, replotInterval()));
}

void TrendChart::replotNow() {
    m_replotTimer->stop();
    // The legends say what the lines now end on, in the same moment.
    showLegends();
    // Painted at once, on its own: the plot's area is not joined to whatever else waits to be
    // painted (the legends at the foot of the window), which would repaint all between them.
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
    m_sinceReplot.start();
}

void TrendChart::showLegends() {
    for (int n = 1; n <= kTrendChannels; ++n) {
        PendingLegend &legend = m_legends[size_t(n - 1)];
        if (!legend.pending)
            continue;
        legend.pending = false;
        if (valuePlotted)
            valuePlotted(legend.mode, legend.yMax, legend.value, n);
    }
}

int TrendChart::addIndex(double time) {
    m_times.push_back(time);
    m_breakBefore.push_back(m_breakNext);
    m_breakNext = false;
    for (auto &v : m_values)
        v.push_back(kNone);
    if (m_follow)
        keepNewestInView(time);
    return int(m_times.size()) - 1;
}

void TrendChart::keepNewestInView(double time) {
    const QCPRange range = m_plot->xAxis->range();
    const double newest = key(time);
    if (newest <= range.upper)
        return;
    // A strip chart: the window moves on with the newest point at its right edge, by whole
    // pixels, so that the picture of the lines moves with it.
    const int pixels = m_plot->axisRect()->width();
    if (pixels <= 0) {
        m_plot->xAxis->setRange(newest - range.size(), newest);
        return;
    }
    const double perPixel = range.size() / pixels;
    const double lower = range.lower + std::ceil((newest - range.upper) / perPixel - 1e-9) * perPixel;
    m_plot->xAxis->setRange(lower, lower + range.size());
}

QRect TrendChart::liveArea() const {
    // The plot area, and the row above it where the grid draws its line at the top of the Y
    // axis. (Not the column right of it: the picture moves left, and that column would come
    // into view with nothing drawn in it.)
    return m_plot->axisRect()->rect().adjusted(0, -1, 0, 0);
}

void TrendChart::updateTraces() {
    const QRect area = liveArea();
    const QRect lines = m_plot->axisRect()->rect().translated(-area.topLeft());
    if (lines.isEmpty())
        return;
    QCPAxis *x = m_plot->xAxis;
    QCPAxis *y = m_plot->yAxis;
    const QCPRange xRange = x->range();
    TraceLook look;
    look.size = area.size();
    look.span = xRange.size();
    look.yLower = y->range().lower;
    look.yUpper = y->range().upper;
    for (int n = 1; n <= kTrendChannels; ++n) {
        const QCPGraph *g = graph(n - 1 + m_choChannelBase);
        look.pens[size_t(n - 1)] = g->visible() ? g->pen() : QPen(Qt::NoPen);
    }
    for (QCPAxis *axis : {x, y}) {
        const QCPGrid *grid = axis->grid();
        look.grid.push_back(grid->visible() ? grid->pen() : QPen(Qt::NoPen));
        look.grid.push_back(grid->visible() ? grid->zeroLinePen() : QPen(Qt::NoPen));
    }
    const int complete = std::min(m_completePoints, pointCount());
    bool whole = !m_tracesValid || !(look == m_tracesLook) || complete < m_tracesUpTo;
    int moved = 0;
    if (!whole) {
        const double pixels = (xRange.lower - m_tracesLower) / (xRange.size() / lines.width());
        moved = int(std::lround(pixels));
        whole = std::abs(pixels - moved) > 1e-3 || moved < 0 || moved >= lines.width();
    }
    int from = m_tracesUpTo - 1;
    QRect fresh;  // what is new in the picture: background and grid first
    if (whole) {
        if (m_traces.size() != area.size())
            m_traces = QImage(area.size(), QImage::Format_RGB32);
        fresh = m_traces.rect();
        from = std::max(0, indexNear(xMin()) - 1);
    } else if (moved > 0) {
        // The picture moves left with the window; what comes in on the right is new.
        const int keep = area.width() - moved;
        for (int row = 0; row < m_traces.height(); ++row) {
            auto *line = reinterpret_cast<quint32 *>(m_traces.scanLine(row));
            std::memmove(line, line + moved, size_t(keep) * sizeof(quint32));
        }
        m_tracesScrolled += moved;
        fresh = QRect(keep, 0, moved, area.height());
    }
    QPainter painter(&m_traces);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!fresh.isEmpty()) {
        painter.fillRect(fresh, kBackground);
        painter.setClipRect(fresh);
        drawTraceGrid(painter, area);
        painter.setClipping(false);
    }
    const auto at = [&](int index, double value) {
        return QPointF(x->coordToPixel(key(m_times[size_t(index)])) - area.left(), y->coordToPixel(value) - area.top());
    };
    // The lines stay within the plot area, as the graphs' do.
    painter.setClipRect(lines);
    for (int n = 1; n <= kTrendChannels; ++n) {
        const QPen &pen = look.pens[size_t(n - 1)];
        if (pen.style() == Qt::NoPen)
            continue;
        painter.setPen(pen);
        const std::vector<double> &values = m_values[size_t(n - 1 + m_choChannelBase)];
        for (int i = std::max(from, 0) + 1; i < complete; ++i) {
            const double before = values[size_t(i - 1)];
            const double now = values[size_t(i)];
            // As the graph draws it: a line between two points with values, in whole pixels,
            // none across a gap in the sampling.
            if (std::isnan(before) || std::isnan(now) || m_breakBefore[size_t(i)])
                continue;
            painter.drawLine(QLineF(at(i - 1, before), at(i, now)).toLine());
        }
    }
    m_tracesLook = look;
    m_tracesLower = xRange.lower;
    m_tracesUpTo = complete;
    m_tracesValid = true;
}

void TrendChart::drawTraceGrid(QPainter &painter, const QRect &area) const {
    // The lines the grid layer draws, at the same places, in the picture's coordinates.
    // Horizontal lines start a whole number of dash patterns left of where the picture's
    // scrolled part started them, so that patterns meet where it was cut.
    constexpr int kPatterns = 36;  // a multiple of every dash pattern's length in pixels
    const double start = -double(m_tracesScrolled % kPatterns);
    const QRect rect = m_plot->axisRect()->rect();
    for (QCPAxis *axis : {m_plot->xAxis, m_plot->yAxis}) {
        const QCPGrid *grid = axis->grid();
        if (!grid->visible())
            continue;
        const QVector<double> ticks = axis->tickVector();
        const double epsilon = axis->range().size() * 1e-6;
        const bool zeroLine = grid->zeroLinePen().style() != Qt::NoPen && axis->range().lower < 0 && axis->range().upper > 0;
        int zeroIndex = -1;
        for (int i = 0; zeroLine && i < ticks.size(); ++i)
            if (std::abs(ticks[i]) < epsilon) {
                zeroIndex = i;
                break;
            }
        for (int i = 0; i < ticks.size(); ++i) {
            painter.setPen(i == zeroIndex ? grid->zeroLinePen() : grid->pen());
            const double t = axis->coordToPixel(ticks[i]);
            // In whole pixels, as the plot's painter draws lines without smoothing.
            if (axis->orientation() == Qt::Horizontal)
                painter.drawLine(
                    QLineF(t - area.left(), rect.bottom() - area.top(), t - area.left(), rect.top() - area.top()).toLine());
            else
                painter.drawLine(QLineF(start, t - area.top(), rect.right() - area.left(), t - area.top()).toLine());
        }
    }
}

void TrendChart::setTimeRange(double xMin, double xMax) {
    m_plot->xAxis->setRange(key(xMin), key(xMax));
    replotIfFree();
}

double TrendChart::xMin() const { return (m_plot->xAxis->range().lower - m_keyOffset) / 86400.0; }
double TrendChart::xMax() const { return (m_plot->xAxis->range().upper - m_keyOffset) / 86400.0; }

void TrendChart::applyTimeSpan(double span) {
    TrendState &t = m_trend;
    if (t.trendFileShown) {
        setTimeRange(t.trendStartXMin, t.trendStartXMin + span);
    } else if (m_follow && !m_times.empty() && m_times.back() > xMin() + span) {
        // A live recording keeps its newest point in view.
        setTimeRange(m_times.back() - span, m_times.back());
    } else {
        setTimeRange(xMin(), xMin() + span);
    }
    t.trendStartXMin = xMin();
    t.trendStartXMax = xMax();
}

void TrendChart::setValue(int chartChannel, int index, double value) {
    auto &values = m_values[size_t(chartChannel)];
    if (index < 0 || index >= int(values.size()))
        return;  // a point that was never opened
    values[size_t(index)] = value;
    if (index < m_drawnUpTo[size_t(chartChannel)])
        m_rebuild[size_t(chartChannel)] = true;
    if (index < m_tracesUpTo)
        m_tracesValid = false;
}

void TrendChart::flushGraphs() {
    for (int c = 0; c < 12; ++c) {
        const size_t i = size_t(c);
        if (m_rebuild[i]) {
            rebuildGraph(c);
            continue;
        }
        const int size = int(m_values[i].size());
        if (m_drawnUpTo[i] >= size)
            continue;
        QVector<double> keys, values;
        appendGraphData(c, m_drawnUpTo[i], size, keys, values);
        graph(c)->addData(keys, values, true);
        m_drawnUpTo[i] = size;
    }
    updateCursorLine();
}

void TrendChart::appendGraphData(int chartChannel, int from, int to, QVector<double> &keys,
                                 QVector<double> &values) const {
    keys.reserve(keys.size() + (to - from));
    values.reserve(values.size() + (to - from));
    const std::vector<double> &channelValues = m_values[size_t(chartChannel)];
    for (int k = from; k < to; ++k) {
        const double at = key(m_times[size_t(k)]);
        // A point without a value between two points breaks the graph's line there.
        if (k > 0 && m_breakBefore[size_t(k)]) {
            keys << (key(m_times[size_t(k - 1)]) + at) / 2;
            values << kNone;
        }
        keys << at;
        values << channelValues[size_t(k)];
    }
}

void TrendChart::rebuildGraph(int chartChannel) {
    const size_t i = size_t(chartChannel);
    const int size = int(m_values[i].size());
    QVector<double> keys, values;
    appendGraphData(chartChannel, 0, size, keys, values);
    graph(chartChannel)->setData(keys, values, true);
    m_drawnUpTo[i] = size;
    m_rebuild[i] = false;
}

double TrendChart::minorRange(int bank) const {
    const size_t b = size_t(bankIndex(bank));
    return (m_dblYAxisMax[b] - m_dblYAxisMin[b]) / (kYMajorTicks - 1) / (kYMinorTicks + 1);
}

void TrendChart::plotChannelValue(int bank, int sigSel, FixedPoint v) {
    const size_t b = size_t(bankIndex(bank));
    const double value = double(v) / double(kFixedOne);
    const double step = minorRange(bank);
    m_dblYAxisMax[b] = std::max(m_dblYAxisMax[b], value + step);
    m_dblYAxisMin[b] = std::min(m_dblYAxisMin[b], value - step);
    setValue(bank + sigSel - 1, m_trend.trendChartIndex, value);
    if (bank != m_choChannelBase)
        return;
    bool changed = false;
    QCPRange range = m_plot->yAxis->range();
    if (range.lower > m_dblYAxisMin[b] && m_options.autoScale && m_options.minAdjust) {
        range.lower = m_dblYAxisMin[b];
        changed = true;
    }
    if (range.upper < m_dblYAxisMax[b] && m_options.autoScale && m_options.maxAdjust) {
        range.upper = m_dblYAxisMax[b];
        changed = true;
    }
    if (changed) {
        m_plot->yAxis->setRange(range);
        updateYAxis(false);
    }
}

void TrendChart::plotArray(int plotMode, FixedPoint yMin, FixedPoint yMax, FixedPoint vl, int sigSel) {
    if (sigSel < 1 || sigSel > kTrendChannels)
        return;
    plotChannelValue(0, sigSel, vl);
    plotChannelValue(kBankPercent, sigSel, trendPercentValue(yMin, yMax, vl));
    m_legends[size_t(sigSel - 1)] = {true, plotMode, yMax, vl};
    replotIfFree();
}

void TrendChart::checkLoadedValue(FixedPoint vl) {
    if (!realValues() || m_options.autoScale)
        return;
    if (double(vl) / double(kFixedOne) > m_plot->yAxis->range().upper) {
        m_options.autoScale = m_options.maxAdjust = m_options.minAdjust = true;
        if (autoScaleNeeded)
            autoScaleNeeded();
    }
}

void TrendChart::repeatPreviousPoint(int sigSel) {
    const int index = m_trend.trendChartIndex;
    // Only a value the point is still waiting for, and never one from before a gap.
    if (sigSel < 1 || sigSel > kTrendChannels || index < 1 || index >= pointCount() || !joinsPrevious(index))
        return;
    for (int c : {sigSel - 1, sigSel - 1 + kBankPercent})
        if (std::isnan(m_values[size_t(c)][size_t(index)]))
            setValue(c, index, m_values[size_t(c)][size_t(index - 1)]);
    replotIfFree();
}

bool TrendChart::joinsPrevious(int index) const {
    return index > 0 && index < pointCount() && !m_breakBefore[size_t(index)];
}

// --- banks and the Y axis -----------------------------------------------------------------------

void TrendChart::setRealValues(bool real) {
    const int base = real ? 0 : kBankPercent;
    if (base == m_choChannelBase)
        return;
    m_choChannelBase = base;
    for (int n = 1; n <= kTrendChannels; ++n)
        showChannel(n, m_visible[size_t(n - 1)]);
    updateYAxis(false);
}

void TrendChart::updateYAxis(bool reset) {
    if (reset) {
        m_dblYAxisMax[0] = 0;
        m_dblYAxisMin[0] = 0;
    }
    const bool maxAdjust = m_options.autoScale && m_options.maxAdjust;
    const bool minAdjust = m_options.autoScale && m_options.minAdjust;
    double max = m_dblYAxisMax[1];
    double min = m_dblYAxisMin[1];
    if (reset || !realValues()) {
        if (reset || !maxAdjust)
            max = 120.0;
        if (reset || !minAdjust)
            min = m_options.symmetric ? -120.0 : 0.0;
    } else if (m_options.autoScale && m_dblYAxisMax[0] != m_dblYAxisMin[0]) {
        if (maxAdjust)
            max = m_dblYAxisMax[0];
        if (minAdjust)
            min = m_dblYAxisMin[0];
    }
    m_plot->yAxis->setRange(min, max);
    if (reset) {
        m_dblYAxisMax[1] = m_plot->yAxis->range().upper;
        m_dblYAxisMin[1] = m_plot->yAxis->range().lower;
    }
    m_plot->yAxis->setLabel(realValues() ? QStringLiteral("Actual Values") : QStringLiteral("%"));
    replotIfFree();
}

double TrendChart::yAxisMin() const { return m_plot->yAxis->range().lower; }
double TrendChart::yAxisMax() const { return m_plot->yAxis->range().upper; }
QString TrendChart::yAxisTitle() const { return m_plot->yAxis->label(); }

// --- channels -----------------------------------------------------------------------------------

void TrendChart::setupChannel(int n, bool selected, const QString &title) {
    if (n < 1 || n > kTrendChannels)
        return;
    for (int c : {n - 1, n - 1 + kBankPercent})
        graph(c)->setName(selected ? title : QStringLiteral("-"));
    showChannel(n, selected);
}

void TrendChart::showChannel(int n, bool visible) {
    if (n < 1 || n > kTrendChannels)
        return;
    m_visible[size_t(n - 1)] = visible;
    graph(n - 1 + m_choChannelBase)->setVisible(visible);
    graph(n - 1 + (kBankPercent - m_choChannelBase))->setVisible(false);
    for (int c : {n - 1, n - 1 + kBankPercent}) {
        // The legend lists what is shown.
        if (graph(c)->visible())
            graph(c)->addToLegend();
        else
            graph(c)->removeFromLegend();
    }
    replotIfFree();
}

bool TrendChart::channelVisible(int n) const {
    return n >= 1 && n <= kTrendChannels && graph(n - 1 + m_choChannelBase)->visible();
}

QString TrendChart::channelTitle(int n) const {
    return n >= 1 && n <= kTrendChannels ? graph(n - 1)->name() : QString();
}

void TrendChart::setChannelColor(int n, const QColor &color) {
    if (n < 1 || n > kTrendChannels)
        return;
    for (int c : {n - 1, n - 1 + kBankPercent}) {
        QPen pen = graph(c)->pen();
        pen.setColor(color);
        graph(c)->setPen(pen);
    }
    replotIfFree();
}

QColor TrendChart::channelColor(int n) const {
    return n >= 1 && n <= kTrendChannels ? graph(n - 1)->pen().color() : QColor();
}

void TrendChart::setChannelLineWidth(int n, int item) {
    if (n < 1 || n > kTrendChannels)
        return;
    const int width = 2 * qBound(0, item, 3) + 2;
    for (int c : {n - 1, n - 1 + kBankPercent}) {
        QPen pen = graph(c)->pen();
        pen.setWidth(width);
        graph(c)->setPen(pen);
    }
    replotIfFree();
}

int TrendChart::channelLineWidth(int n) const {
    return n >= 1 && n <= kTrendChannels ? graph(n - 1)->pen().width() : 0;
}

void TrendChart::setGridStyle(int item) {
    static const Qt::PenStyle kStyles[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                            Qt::DashDotDotLine};
    m_gridStyle = qBound(0, item, 5);
    for (QCPAxis *axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->grid()->setVisible(m_gridStyle < 5);
        if (m_gridStyle < 5)
            axis->grid()->setPen(QPen(QColor(160, 160, 160), 0, kStyles[m_gridStyle]));
    }
    replotIfFree();
}

void TrendChart::setAmPm(bool amPm) {
    m_amPm = amPm;
    m_ticker->setDateTimeFormat(timeFormat());
    replotIfFree();
}

QString TrendChart::timeFormat() const {
    return m_amPm ? QStringLiteral("hh:mm:ss.zzz ap") : QStringLiteral("hh:mm:ss.zzz");
}

void TrendChart::setLegendVisible(bool visible) {
    placeLegend(visible);
    replotIfFree();
}

void TrendChart::placeLegend(bool visible) {
    QCPLegend *legend = m_plot->legend;
    QCPLayoutInset *inset = m_plot->axisRect()->insetLayout();
    legend->setVisible(visible);
    // A hidden legend left in the layout is still measured at every redraw, the text of each of
    // its twelve entries laid out anew: out of the layout it costs nothing.
    const bool placed = legend->layout() == inset;
    if (visible && !placed)
        inset->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    else if (!visible && placed)
        inset->take(legend);
}

// --- data by index ------------------------------------------------------------------------------

double TrendChart::pointTime(int index) const {
    return index >= 0 && index < pointCount() ? m_times[size_t(index)] : 0;
}

double TrendChart::bankValueAt(int chartChannel, int index) const {
    if (chartChannel < 0 || chartChannel >= 12 || index < 0 || index >= pointCount())
        return 0;
    const double v = m_values[size_t(chartChannel)][size_t(index)];
    return std::isnan(v) ? 0 : v;
}

double TrendChart::channelValueAt(int n, int index) const {
    // The real-value bank in both displays: the percent bank holds rounded percents.
    if (n < 1 || n > kTrendChannels || index < 0 || index >= pointCount())
        return 0;
    return m_values[size_t(n - 1)][size_t(index)];
}

std::optional<double> TrendChart::measure(MeasureKind kind, int n, int index1, int index2) const {
    const int from = std::min(index1, index2);
    const int to = std::max(index1, index2);
    if (from < 0 || to >= pointCount())
        return std::nullopt;
    // A point where nothing was sampled has no value: counted as 0 it would pull the mean and
    // the minimum down.
    std::vector<double> values;
    values.reserve(size_t(to - from + 1));
    for (int i = from; i <= to; ++i)
        if (const double v = channelValueAt(n, i); !std::isnan(v))
            values.push_back(v);
    if (values.empty())
        return std::nullopt;
    return measureStatistic(kind, values);
}

// --- modes and cursor ---------------------------------------------------------------------------

void TrendChart::setMode(TrendChart::Mode newMode) {
    m_mode = newMode;
    m_plot->setInteractions(newMode == Mode::Scroll ? QCP::Interactions(QCP::iRangeDrag) : QCP::Interactions());
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    m_plot->setSelectionRectMode(newMode == Mode::Zoom ? QCP::srmZoom : QCP::srmNone);
    if (newMode == Mode::Cursor && m_cursorIndex < 0 && pointCount() > 0)
        m_cursorIndex = pointCount() / 2;
    updateCursorLine();
    m_plot->setToolTip(modeHint());
    scheduleReplot();
    if (newMode == Mode::Cursor)
        emit cursorChanged();
}

QString TrendChart::modeHint() const {
    switch (m_mode) {
    case Mode::Plot:
        return QStringLiteral("Click here to activate cursor, right button to hide cursor");
    case Mode::Cursor:
        return QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor");
    case Mode::Scroll:
        return QStringLiteral("Hold left mouse button down to scroll");
    case Mode::Zoom:
        return QStringLiteral("Hold right mouse button down to draw zoom box");
    }
    return QString();
}

void TrendChart::setCursorIndex(int index) {
    if (pointCount() == 0)
        index = -1;
    else
        index = qBound(0, index, pointCount() - 1);
    m_cursorIndex = index;
    updateCursorLine();
    scheduleReplot();
    emit cursorChanged();
}

void TrendChart::setCursorColor(const QColor &color) {
    m_cursorColor = color;
    m_cursorLine->setPen(QPen(color, 1));
    scheduleReplot();
}

void TrendChart::updateCursorLine() {
    const bool shown = m_mode == Mode::Cursor && m_cursorIndex >= 0 && m_cursorIndex < pointCount();
    m_cursorLine->setVisible(shown);
    if (shown) {
        const double x = key(m_times[size_t(m_cursorIndex)]);
        m_cursorLine->point1->setCoords(x, 0);
        m_cursorLine->point2->setCoords(x, 1);
    }
}

void TrendChart::addVerticalLine(int index) {
    if (index < 0 || index >= pointCount())
        return;
    auto *line = new QCPItemStraightLine(m_plot);
    line->setPen(QPen(m_cursorColor, 1, Qt::DashLine));
    const double x = key(m_times[size_t(index)]);
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
    m_verticalLines.push_back(line);
    scheduleReplot();
}

void TrendChart::removeVerticalLines() {
    for (QCPItemStraightLine *line : m_verticalLines)
        m_plot->removeItem(line);
    m_verticalLines.clear();
    scheduleReplot();
}

int TrendChart::indexNear(double time) const {
    if (m_times.empty())
        return -1;
    const auto it = std::lower_bound(m_times.begin(), m_times.end(), time);
    if (it == m_times.begin())
        return 0;
    if (it == m_times.end())
        return pointCount() - 1;
    const int after = int(it - m_times.begin());
    return time - m_times[size_t(after - 1)] <= m_times[size_t(after)] - time ? after - 1 : after;
}

void TrendChart::onMousePress(QMouseEvent *event) {
    if (mousePressFilter && mousePressFilter(event))
        return;
    if (m_mode == Mode::Cursor && event->button() == Qt::LeftButton && pointCount() > 0) {
        const double x = m_plot->xAxis->pixelToCoord(event->position().x());
        setCursorIndex(indexNear((x - m_keyOffset) / 86400.0));
    }
}

QImage TrendChart::picture(const QSize &size) {
    flushGraphs();
    // A picture narrower than the window gets shorter time labels, so they do not overlap.
    const bool narrow = size.width() < m_plot->width();
    if (narrow) {
        m_ticker->setDateTimeFormat(m_amPm ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("hh:mm:ss"));
        m_ticker->setTickCount(4);
    }
    const QImage picture = m_plot->toPixmap(size.width(), size.height()).toImage();
    if (narrow) {
        m_ticker->setDateTimeFormat(timeFormat());
        fitTimeLabels(m_plot->width());
        scheduleReplot();
    }
    return picture;
}

QSize TrendChart::minimumSizeHint() const {
    constexpr int kGap = 3;  // between two value labels, and around the plot area
    const int valueLine = QFontMetrics(m_plot->yAxis->tickLabelFont()).height();
    const QCPAxis *time = m_plot->xAxis;
    const double mostIntervals = kYMajorTicks * 1.5;
    const int plotArea = int(std::ceil(mostIntervals * (valueLine + kGap)));
    const int above = valueLine / 2 + kGap;
    const int below = time->tickLabelPadding() + QFontMetrics(time->tickLabelFont()).height() + time->labelPadding() +
                      QFontMetrics(time->labelFont()).height() + kGap;
    return QSize(QWidget::minimumSizeHint().width(), above + plotArea + below);
}

void TrendChart::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitTimeLabels(width());
}

void TrendChart::fitTimeLabels(int width) {
    // A label with milliseconds and am/pm takes about 120 pixels; the ticker may place up to
    // twice the count asked for.
    m_ticker->setTickCount(std::clamp(width / 220, 2, 6));
}

}  // namespace kln2
