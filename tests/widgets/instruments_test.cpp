// The instruments of the monitoring windows: their scales, that they repaint only when what
// they show changes, the gauge's glide, and the strip chart's bounded memory and moving window.

#include "foundation/waitclock.h"
#include "widgets/instrumentscale.h"
#include "widgets/lineargauge.h"
#include "widgets/slidingscale.h"
#include "widgets/smoothgauge.h"
#include "widgets/stripchart.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineF>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kln2 {
namespace {

// Each row gives a range, the most major ticks allowed, and the step, ticks and decimals expected.
// Ticks fall on multiples of the step inside the range, so 12.3..17.9 with step 2 gets only 14 and
// 16. An empty or reversed range gets step 0 and no ticks at all.
TEST(InstrumentScale, MajorTicksStepsAndDecimals) {
    const struct {
        double minimum, maximum;
        int maxMajors;
        double step;
        QList<double> majors;
        int decimals;
    } cases[] = {
        {0, 100, 8, 20, {0, 20, 40, 60, 80, 100}, 0},
        {0, 370, 8, 50, {0, 50, 100, 150, 200, 250, 300, 350}, 0},
        {-150, 150, 8, 50, {-150, -100, -50, 0, 50, 100, 150}, 0},
        {0, 10, 8, 2, {0, 2, 4, 6, 8, 10}, 0},
        {0, 1, 8, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1}, 1},
        {0, 2000, 8, 250, {0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000}, 0},
        {0, 0.1, 4, 0.025, {0, 0.025, 0.05, 0.075, 0.1}, 3},
        {12.3, 17.9, 5, 2, {14, 16}, 0},
        {0, 0, 8, 0, {}, 0},
        {5, -5, 8, 0, {}, 0},
    };
    for (const auto &c : cases) {
        const InstrumentScale s = makeInstrumentScale(c.minimum, c.maximum, c.maxMajors);
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        EXPECT_DOUBLE_EQ(s.step, c.step);
        // ASSERT ends this case when the counts differ, so the loop below never indexes past
        // either list.
        ASSERT_EQ(s.majors.size(), c.majors.size());
        for (qsizetype i = 0; i < c.majors.size(); ++i)
            EXPECT_NEAR(s.majors[i], c.majors[i], 1e-12);
        EXPECT_EQ(s.decimals, c.decimals);
    }
    // Limited to the decimals of the value shown.
    const struct {
        double minimum, maximum;
        int maxMajors, maxDecimals;
        double step;
    } limited[] = {
        {0, 20, 8, 0, 5}, {0, 20, 8, 1, 2.5}, {0, 1, 8, 0, 1}, {0, 1, 8, 1, 0.2},
        {0, 0.1, 4, 2, 0.05}, {0, 0.1, 4, 3, 0.025}, {0, 2000, 8, 0, 250}, {-200, 200, 8, 0, 50},
    };
    // With a decimals limit, the step is made coarser so that its labels need no more decimals. On
    // 0..20, up to 8 majors give 2.5 at one decimal but 5 at none. On 0..0.1, they give 0.05 at
    // two decimals but 0.025 at three. The majors still number at most maxMajors + 1.
    for (const auto &c : limited) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " with " << c.maxDecimals << " decimals");
        const InstrumentScale s = makeInstrumentScale(c.minimum, c.maximum, c.maxMajors, c.maxDecimals);
        EXPECT_DOUBLE_EQ(s.step, c.step);
        EXPECT_LE(s.decimals, c.maxDecimals);
        EXPECT_LE(s.majors.size(), c.maxMajors + 1);
    }
    // A tiny negative value rounds to a label without a minus sign: -0.00001 at one decimal reads
    // "0.0".
    EXPECT_EQ(instrumentLabel(-0.00001, 1), QStringLiteral("0.0"));
    EXPECT_EQ(instrumentLabel(250, 0), QStringLiteral("250"));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter is installed at construction, so only paints that arrive after the counter is
    // made are counted.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes every event, paints included, on to the widget, so counting does not
    // change how it draws.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Runs the event loop in real time for at least ms milliseconds, each pass waiting up to 10 ms.
// This lets timers, posted updates and the gauge's glide run between checks.
void settle(int ms = 120) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One row per instrument: make returns a new widget that the test owns, and the two functions
// drive it.
struct RepaintCase {
    const char *name;
    std::function<QWidget *()> make;
    std::function<void(QWidget *)> change;  // a change of what the instrument shows
    std::function<void(QWidget *)> same;    // setting everything to what it already shows
};

TEST(Instruments, RepaintOnlyOnChange) {
    const RepaintCase cases[] = {
        {"gauge",
         [] {
             auto *g = new SmoothGauge;
             g->setRange(0, 100);
             g->setValue(40);
             g->setDialText(QStringLiteral("A"));
             return g;
         },
         [](QWidget *w) { static_cast<SmoothGauge *>(w)->setValue(60); },
         [](QWidget *w) {
             auto *g = static_cast<SmoothGauge *>(w);
             g->setRange(g->minimum(), g->maximum());
             g->setValue(g->value());
             g->setMaxHoldValue(g->maxHoldValue());
             g->setDialText(g->dialText());
             g->setDecimals(g->decimals());
         }},
        {"sliding scale",
         [] {
             auto *s = new SlidingScale;
             s->setSpan(200);
             s->setValue(30);
             return s;
         },
         [](QWidget *w) { static_cast<SlidingScale *>(w)->setValue(31); },
         [](QWidget *w) {
             auto *s = static_cast<SlidingScale *>(w);
             s->setValue(s->value());
             s->setSpan(s->span());
             s->setUnits(s->units());
             s->setDecimals(s->decimals());
         }},
        {"linear gauge",
         [] {
             auto *g = new LinearGauge;
             g->setRange(0, 50);
             g->setValue(20);
             g->setSections({{40, Qt::green}, {45, Qt::yellow}, {50, Qt::red}});
             return g;
         },
         [](QWidget *w) { static_cast<LinearGauge *>(w)->setValue(25); },
         [](QWidget *w) {
             auto *g = static_cast<LinearGauge *>(w);
             g->setRange(g->minimum(), g->maximum());
             g->setValue(g->value());
             g->setSections(g->sections());
             g->setUnits(g->units());
         }},
    };
    for (const RepaintCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The unique_ptr takes the widget make allocated, so each case's instrument is deleted
        // when the loop body ends.
        std::unique_ptr<QWidget> w(c.make());
        w->resize(240, 200);
        w->show();
        // The counter attaches after show(); the paints of the first showing are then waited out
        // before counting starts.
        PaintCounter counter(w.get());
        // Whatever the first showing draws (the gauge's needle glides to its first value) ends.
        QElapsedTimer quiet;
        quiet.start();
        // Settles in 150 ms slices until a whole slice passes with no new paint, or 5 s have gone,
        // so counting starts from a quiet widget.
        for (int last = -1; last != counter.count && quiet.elapsed() < 5000;) {
            last = counter.count;
            settle(150);
        }
        counter.count = 0;
        // Five rounds of setting every property to what it already is, each with 30 ms for any
        // update to arrive; a single paint among them fails the case.
        for (int i = 0; i < 5; ++i) {
            c.same(w.get());
            settle(30);
        }
        EXPECT_EQ(counter.count, 0);
        // One real change must then reach the screen within 250 ms.
        c.change(w.get());
        settle(250);
        EXPECT_GE(counter.count, 1);
    }
}

TEST(Instruments, GaugeNeedleGlidesToTheValueAndStops) {
    SmoothGauge g;
    g.resize(200, 200);
    g.setRange(0, 100);
    g.show();
    settle(50);
    PaintCounter counter(&g);
    // value() takes the new value at once; only needleValue() moves over time.
    g.setValue(80);
    EXPECT_EQ(g.value(), 80);
    QList<double> seen;
    QElapsedTimer t;
    t.start();
    // Polls in 5 ms slices for up to 3 s and records each distinct needle position, so the path
    // can be checked afterwards.
    while (g.needleValue() != 80 && t.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (seen.isEmpty() || seen.last() != g.needleValue())
            seen << g.needleValue();
    }
    EXPECT_EQ(g.needleValue(), 80);
    // Several steps in between, each further on, none past the value.
    ASSERT_GE(seen.size(), 3);
    for (qsizetype i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]);
        EXPECT_LE(seen[i], 80);
    }
    // 100 ms after the needle arrives, the paint count must then hold still over another 200 ms.
    settle(100);
    const int afterGlide = counter.count;
    settle(200);
    EXPECT_EQ(counter.count, afterGlide);  // the glide has stopped and nothing more is drawn

    // resetMaxHold puts the hold back at the range's minimum, not at zero or the current value. It
    // gives 0 on 0..100 after a hold of 90, and -20 once the range is -20..20.
    g.setMaxHoldValue(90);
    g.resetMaxHold();
    EXPECT_EQ(g.maxHoldValue(), 0);
    g.setRange(-20, 20);
    g.resetMaxHold();
    EXPECT_EQ(g.maxHoldValue(), -20);
}

// The needle's glide is a movement in time: at any moment it stands where the elapsed time puts
// it, however many frames were drawn on the way and however late they came.
TEST(Instruments, TheNeedleStandsWhereTheElapsedTimePutsItWhateverTheFrames) {
    const struct {
        const char *frames;
        QList<int> stepsMs;  // the clock's steps; a frame is drawn after each
    } cases[] = {
        {"one late frame", {240}},
        {"a frame every 10 ms", QList<int>(24, 10)},
        {"a frame every 40 ms", QList<int>(6, 40)},
        {"uneven frames", {5, 95, 100, 40}},
    };
    // The first case's needle position and image are the reference that every later case must
    // match exactly.
    std::optional<double> firstStand;
    QImage firstPicture;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frames);
        // Time in this test moves only by sleepMs on this clock. Each case has its own clock and
        // gauge, so their glides start alike.
        VirtualWaitClock clock;
        SmoothGauge g;
        g.resize(200, 200);
        g.setRange(0, 200);
        g.show();
        settle(50);
        g.setValue(40);
        // Five seconds let the glide to 40 finish, so the glide under test starts from a needle at
        // rest.
        clock.sleepMs(5000);
        g.advanceNeedle();
        ASSERT_EQ(g.needleValue(), 40);
        g.setValue(160);
        // The steps of every case add up to 240 ms (240; 24 × 10; 6 × 40; 5 + 95 + 100 + 40). The
        // needle must therefore stand at one same point, past 100 on its way from 40 to 160.
        for (const int ms : c.stepsMs) {
            clock.sleepMs(ms);
            g.advanceNeedle();
        }
        // On its way, and at the same place and drawn the same whatever the frames were.
        EXPECT_GT(g.needleValue(), 100);
        EXPECT_LT(g.needleValue(), 160);
        const QImage picture = g.grab().toImage();
        if (!firstStand) {
            firstStand = g.needleValue();
            firstPicture = picture;
        } else {
            EXPECT_EQ(g.needleValue(), *firstStand);
            EXPECT_TRUE(picture == firstPicture);
        }
        // Given time, the glide ends on the value.
        clock.sleepMs(5000);
        g.advanceNeedle();
        EXPECT_EQ(g.needleValue(), 160);
    }
}

// The dial's numbers, the units and the readout never cover one another, at the panel's sizes
// and with the ranges the meters get (manual scales up to 2000, negative ranges, decimals).
TEST(Instruments, GaugeTextsKeepClearOfEachOther) {
    // Each row gives the square side in pixels, the range, the value shown and its decimals.
    const struct {
        int side;
        double minimum, maximum, value;
        int decimals;
    } cases[] = {
        {120, 0, 100, 0, 0},        {220, 0, 100, 100, 0},     {300, 0, 180, 123, 0},
        {180, -200, 200, -150, 0},  {220, 0, 2000, 1999.5, 1}, {140, -2000, 2000, -1234.56, 2},
        {220, 0, 10, 0.86, 2},      {260, 0, 480, 480, 0},     {120, 0, 1, 0.5, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " px, " << c.minimum << ".." << c.maximum);
        SmoothGauge g;
        g.resize(c.side, c.side);
        g.setRange(c.minimum, c.maximum);
        g.setDecimals(c.decimals);
        g.setValue(c.value);
        const SmoothGauge::Face f = g.face();
        ASSERT_GE(f.labelBoxes.size(), 2);
        // A box counts as inside the dial when all four of its corners lie within the radius of
        // the centre.
        const auto inside = [&](const QRectF &box) {
            for (const QPointF &corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
                if (QLineF(f.centre, corner).length() > f.radius)
                    return false;
            return true;
        };
        // Each label box must lie inside the dial and stay clear of the readout, the units and
        // every later label. Comparing i only with k > i checks each pair once.
        for (qsizetype i = 0; i < f.labelBoxes.size(); ++i) {
            SCOPED_TRACE(f.labels[i].toStdString());
            EXPECT_TRUE(inside(f.labelBoxes[i]));
            EXPECT_FALSE(f.labelBoxes[i].intersects(f.readout));
            EXPECT_FALSE(f.labelBoxes[i].intersects(f.units));
            for (qsizetype k = i + 1; k < f.labelBoxes.size(); ++k)
                EXPECT_FALSE(f.labelBoxes[i].intersects(f.labelBoxes[k])) << f.labels[k].toStdString();
        }
        EXPECT_TRUE(inside(f.readout));
        // Both ends of the scale carry a number.
        EXPECT_DOUBLE_EQ(f.majors.first(), c.minimum);
        // Measures the value as the readout draws it, in a monospace face at the readout's pixel
        // size. For example, "-1234.56" at two decimals must fit within the readout's width less 8
        // pixels.
        QFont digits = g.font();
        digits.setFamily(QStringLiteral("Monospace"));
        digits.setStyleHint(QFont::TypeWriter);
        digits.setPixelSize(f.readoutPixels);
        EXPECT_LE(QFontMetricsF(digits).horizontalAdvance(QString::number(c.value, 'f', c.decimals)),
                  f.readout.width() - 8);
    }
}

// The dial is numbered no finer than the value: a signal without decimals on 0..20 is never
// numbered 2.5 ... 17.5.
TEST(Instruments, GaugeNumbersFollowTheSignalsDecimals) {
    const struct {
        int decimals;
        QStringList labels;
    } cases[] = {
        {0, {"0", "5", "10", "15", "20"}},
        {1, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5", "15.0", "17.5", "20.0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decimals);
        SmoothGauge g;
        // At 400 px there is room for every label. Zero decimals give a step of 5; one decimal
        // gives 2.5, with each label written to one decimal, such as "0.0".
        g.resize(400, 400);
        g.setRange(0, 20);
        g.setDecimals(c.decimals);
        EXPECT_EQ(g.face().labels, c.labels);
    }
}

// The gauge keeps a picture of its dial between frames; whatever changes what the dial shows
// (range, units, enabled state, size) draws it anew: the gauge then looks exactly as one made
// with those settings from the start.
TEST(Instruments, TheGaugesDialFollowsWhatItShows) {
    // Waits up to 3 s for the needle to reach the value, then grabs the gauge as RGB32. This lets
    // two images compare pixel by pixel whatever format grab returns.
    const auto settled = [](SmoothGauge &g) {
        QElapsedTimer t;
        t.start();
        while (g.needleValue() != g.value() && t.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return g.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    struct Look {
        double minimum, maximum, value;
        QString units;
        bool enabled;
        QSize size;
        double maxHold;
        int decimals;
        QColor background;  // invalid: none of its own
    };
    // The starting look; each row of changes below differs from the row before it in one field.
    const Look first{0, 100, 40, QStringLiteral("A"), true, QSize(220, 220), 0, 1, {}};
    // Each row changes one thing the gauge shows from the row before.
    const Look changes[] = {
        {0, 480, 40, QStringLiteral("A"), true, QSize(220, 220), 0, 1, {}},
        {0, 480, 40, QStringLiteral("V"), true, QSize(220, 220), 0, 1, {}},
        {0, 480, 40, QStringLiteral("V"), true, QSize(220, 220), 300, 1, {}},
        {0, 480, 41, QStringLiteral("V"), true, QSize(220, 220), 300, 1, {}},
        {0, 480, 41, QStringLiteral("V"), true, QSize(220, 220), 300, 1, QColor(200, 220, 240)},
        {0, 480, 41, QStringLiteral("V"), true, QSize(220, 220), 450, 1, QColor(200, 220, 240)},
        {0, 480, 41, QStringLiteral("V"), true, QSize(220, 220), 450, 1, QColor(250, 240, 200)},
        {0, 480, 41, QStringLiteral("V"), true, QSize(220, 220), 450, 1, {}},
        {0, 480, 41, QStringLiteral("V"), true, QSize(220, 220), 450, 3, {}},
        {0, 480, 41, QStringLiteral("V"), false, QSize(220, 220), 450, 3, {}},
        {0, 480, 41, QStringLiteral("V"), false, QSize(260, 240), 450, 3, {}},
        {-50, 50, -20, QStringLiteral("kW"), true, QSize(260, 240), -50, 1, QColor(200, 220, 240)},
    };
    // Sets every field of the Look each time, in one order, for both the running gauge and the
    // fresh one. Without a colour of its own, the palette's Window gets the same grey as the
    // widget beneath, and autoFill is switched off.
    const auto apply = [](SmoothGauge &g, const Look &l) {
        g.resize(l.size);
        g.setRange(l.minimum, l.maximum);
        g.setValue(l.value);
        g.setMaxHoldValue(l.maxHold);
        g.setDecimals(l.decimals);
        g.setDialText(l.units);
        g.setEnabled(l.enabled);
        g.setAutoFillBackground(l.background.isValid());
        QPalette colours = g.palette();
        colours.setColor(QPalette::Window, l.background.isValid() ? l.background : QColor(230, 230, 230));
        g.setPalette(colours);
    };
    // A grey parent that shows through wherever the gauge paints no background; each fresh gauge
    // sits on an identical parent, so the grabs are comparable.
    QWidget beneath;
    beneath.setAutoFillBackground(true);
    QPalette under = beneath.palette();
    under.setColor(QPalette::Window, QColor(230, 230, 230));
    beneath.setPalette(under);
    beneath.resize(300, 300);
    // The gauge is a child of beneath, which deletes it.
    SmoothGauge &gauge = *new SmoothGauge(&beneath);
    apply(gauge, first);
    beneath.show();
    QImage before = settled(gauge);
    for (const Look &l : changes) {
        SCOPED_TRACE(testing::Message() << l.minimum << ".." << l.maximum << " " << l.value << " "
                                        << l.units.toStdString() << " " << l.enabled << " " << l.size.width() << " "
                                        << l.maxHold << " " << l.decimals << " " << l.background.name().toStdString());
        apply(gauge, l);
        const QImage after = settled(gauge);
        // Each change must alter the picture. The running gauge must then match, pixel for pixel,
        // one built with the new look from the start; before moves on for the next row.
        EXPECT_NE(after, before);
        QWidget freshBeneath;
        freshBeneath.setPalette(under);
        freshBeneath.setAutoFillBackground(true);
        freshBeneath.resize(300, 300);
        SmoothGauge &fresh = *new SmoothGauge(&freshBeneath);
        apply(fresh, l);
        freshBeneath.show();
        EXPECT_EQ(after, settled(fresh));
        before = after;
    }
}

// A gliding needle repaints only where it was and is (and the readout): what the window shows
// afterwards is what a whole new painting of the gauge shows, without a trail.
TEST(Instruments, TheGlidingNeedleLeavesNoTrail) {
    // On whatever is beneath it, on a background of its own, and declared opaque by its owner
    // with a background of its own or without (then nothing is painted beneath it).
    struct Setting {
        QColor background;  // invalid: none of its own
        bool opaque;
    };
    // Four settings: no background or one of its own, each without and with WA_OpaquePaintEvent.
    for (const Setting &setting : {Setting{QColor(), false}, Setting{QColor(200, 220, 240), false},
                                   Setting{QColor(200, 220, 240), true}, Setting{QColor(), true}}) {
        SCOPED_TRACE(testing::Message() << setting.background.name().toStdString() << " " << setting.opaque);
        SmoothGauge g;
        g.resize(220, 220);
        g.setRange(0, 200);
        g.setDialText(QStringLiteral("A"));
        if (setting.background.isValid()) {
            g.setAutoFillBackground(true);
            QPalette colours = g.palette();
            colours.setColor(QPalette::Window, setting.background);
            g.setPalette(colours);
        }
        g.setAttribute(Qt::WA_OpaquePaintEvent, setting.opaque);
        g.show();
        // Waits up to 3 s for the needle to reach the value, then 60 ms more so the last partial
        // repaints are on the screen.
        const auto glide = [&g] {
            QElapsedTimer t;
            t.start();
            while (g.needleValue() != g.value() && t.elapsed() < 3000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            settle(60);
        };
        for (const double value : {10.0, 190.0, 95.5, 0.0}) {
            SCOPED_TRACE(value);
            g.setValue(value);
            // The hold follows the highest value so far (10, 190, 190, 190), so the hold mark is
            // drawn from the second value on.
            g.setMaxHoldValue(std::max(g.maxHoldValue(), value));
            glide();
            // grabWindow takes what the screen holds after the partial repaints, while grab()
            // paints the gauge whole. A needle left where it was before would make the two differ.
            const QImage shown = QGuiApplication::primaryScreen()->grabWindow(g.winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
            const QImage whole = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), whole.size());
            EXPECT_EQ(shown, whole);
        }
    }
}

// Each instrument gets a zero span or range. Each must still render a non-null image, and the
// strip chart's value axis must keep a positive extent.
TEST(Instruments, EmptyRangesDrawWithoutAScale) {
    SmoothGauge g;
    g.setRange(0, 0);
    g.setValue(3);
    SlidingScale s;
    s.setSpan(0);
    s.setValue(3);
    LinearGauge l;
    l.setRange(0, 0);
    l.setValue(3);
    StripChart c;
    c.setValueRange(0, 0);
    for (QWidget *w : std::initializer_list<QWidget *>{&g, &s, &l, &c}) {
        w->resize(200, 150);
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull());
    }
    EXPECT_LT(c.valueAxisLower(), c.valueAxisUpper());
}

// Over 50, 70, 20 and 40, the pointers keep 20 and 70. Resetting sets both to the current value,
// 40, the last one given.
TEST(Instruments, LinearGaugePointersKeepLowestAndHighest) {
    LinearGauge g;
    g.setRange(0, 100);
    for (double v : {50.0, 70.0, 20.0, 40.0})
        g.setValue(v);
    EXPECT_EQ(g.minimumPointer(), 20);
    EXPECT_EQ(g.maximumPointer(), 70);
    g.resetPointers();
    EXPECT_EQ(g.minimumPointer(), 40);
    EXPECT_EQ(g.maximumPointer(), 40);
}

// 200000 points 10 ms apart span 2000 s, well within a day, so only the point limit trims them.
// The count ends at kMaxPoints or one below it.
TEST(Instruments, StripChartKeepsABoundedNumberOfPoints) {
    StripChart c;
    const QDateTime start(QDate(2024, 3, 14), QTime(8, 0));
    for (int i = 0; i < 200000; ++i)
        c.addPoint(start.addMSecs(i * 10), i % 100);
    EXPECT_LE(c.pointCount(), StripChart::kMaxPoints);
    EXPECT_GE(c.pointCount(), StripChart::kMaxPoints - 1);

    // Points older than a day before the newest go.
    c.clear();
    c.addPoint(start, 1);
    c.addPoint(start.addSecs(3600), 2);
    EXPECT_EQ(c.pointCount(), 2);
    // The point at 25 h drops the one at 0 h, which is 25 h older. The one at 1 h, exactly 24 h
    // older, stays, leaving two points.
    c.addPoint(start.addSecs(25 * 3600), 3);
    EXPECT_EQ(c.pointCount(), 2);
}

TEST(Instruments, StripChartWindowStartsAtItsTimeAndMovesWithTheValues) {
    StripChart c;
    const QDateTime start(QDate(2024, 3, 14), QTime(8, 0));
    // The time axis is in seconds since the epoch, as a double.
    const double t0 = double(start.toMSecsSinceEpoch()) / 1000.0;
    c.setTimeWindow(start, 3, QStringLiteral("Time Span: 3 sec"));
    EXPECT_DOUBLE_EQ(c.timeAxisLower(), t0);
    EXPECT_DOUBLE_EQ(c.timeAxisUpper(), t0 + 3);
    EXPECT_EQ(c.timeAxisTitle(), QStringLiteral("Time Span: 3 sec"));
    // A point at 2 s lies inside the 3 s window, which stays where it is.
    c.addPoint(start.addMSecs(2000), 5);
    EXPECT_DOUBLE_EQ(c.timeAxisUpper(), t0 + 3);
    // A point at 4.5 s moves the window to end on it while keeping the 3 s span, so the lower end
    // becomes t0 + 1.5.
    c.addPoint(start.addMSecs(4500), 5);
    EXPECT_DOUBLE_EQ(c.timeAxisUpper(), t0 + 4.5);
    EXPECT_DOUBLE_EQ(c.timeAxisLower(), t0 + 1.5);
    c.setValueRange(-150, 150);
    EXPECT_EQ(c.valueAxisLower(), -150);
    EXPECT_EQ(c.valueAxisUpper(), 150);
    c.setLineColor(Qt::red);
    EXPECT_EQ(c.lineColor(), QColor(Qt::red));
}

// A chart behind another meter kind keeps its points but plots nothing until it is shown; a
// shown chart plots each new point.
TEST(Instruments, HiddenStripChartPlotsOnlyOnceShown) {
    QWidget window;
    window.resize(300, 200);
    auto *chart = new StripChart(&window);
    chart->resize(260, 180);
    chart->hide();
    window.show();
    // The chart's QCustomPlot child is reached so that its replots can be counted through
    // afterReplot.
    auto *plot = chart->findChild<QCustomPlot *>();
    ASSERT_NE(plot, nullptr);
    int plots = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, [&plots] { ++plots; });
    QApplication::processEvents();
    // Replots caused by the window's first showing are discarded.
    plots = 0;

    const QDateTime start(QDate(2024, 3, 14), QTime(8, 0));
    for (int i = 0; i < 50; ++i) {
        chart->addPoint(start.addMSecs(i * 100), i);
        QApplication::processEvents();
    }
    chart->setValueRange(0, 100);
    chart->setUnits(QStringLiteral(" A"));
    QApplication::processEvents();
    // While hidden, 50 new points and the range and units changes cause no replot, yet all 50
    // points are kept.
    EXPECT_EQ(plots, 0);
    EXPECT_EQ(chart->pointCount(), 50);

    // Showing the chart replots what gathered while it was hidden; after that, each new point
    // replots.
    chart->show();
    QApplication::processEvents();
    EXPECT_GE(plots, 1);
    const int shownPlots = plots;
    chart->addPoint(start.addMSecs(5000), 7);
    QApplication::processEvents();
    EXPECT_GT(plots, shownPlots);
}

}  // namespace
}  // namespace kln2
