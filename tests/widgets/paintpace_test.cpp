// A paced window: however often its widgets change, it is painted at most once per interval, and
// the last change is always painted.

#include "support/paintedtexts.h"
#include "support/testsupport.h"
#include "widgets/paintpace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

using test::changeTextAtEveryPass;
using test::PaintedTexts;
using test::pumpEventsFor;

TEST(PaintPace, AWindowIsPaintedAtMostOncePerIntervalAndShowsTheLastChange) {
    constexpr int kInterval = 40;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("start"), &window);
    label->setFixedSize(200, 30);
    layout->addWidget(label);
    new PaintPace(&window, kInterval);
    window.show();
    pumpEventsFor(150);
    PaintedTexts painted(label);

    // A change at every pass of events, as a polling loop makes them.
    const auto [changes, ms] = changeTextAtEveryPass(label, 400);
    ASSERT_GT(changes, 50);
    EXPECT_GE(painted.texts.size(), 2);
    EXPECT_LE(painted.texts.size(), ms / kInterval + 2) << changes << " changes in " << ms << " ms";

    // Once the changes stop, the held repaint shows the last one.
    pumpEventsFor(3 * kInterval);
    ASSERT_FALSE(painted.texts.isEmpty());
    EXPECT_EQ(painted.texts.last(), QString::number(changes));
}

// A window that keeps its changes to itself and asks for a repaint at every change: its
// before-paint call fills the widgets at most once per interval, always in the repaint that
// paints them (between two repaints the label holds what the last one painted), and the last
// change is shown once the changes stop. A hidden window is still filled at the pace.
TEST(PaintPace, TheBeforePaintCallFillsTheWidgetsInTheRepaintItself) {
    constexpr int kInterval = 40;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("start"), &window);
    label->setFixedSize(200, 30);
    layout->addWidget(label);
    auto *pace = new PaintPace(&window, kInterval);
    int latest = 0;
    int fills = 0;
    pace->setBeforePaint([&] {
        ++fills;
        label->setText(QString::number(latest));
    });
    window.show();
    pumpEventsFor(150);
    PaintedTexts painted(label);
    fills = 0;

    QElapsedTimer elapsed;
    elapsed.start();
    QStringList unpainted;
    while (elapsed.elapsed() < 400) {
        ++latest;
        pace->requestPaint();
        QApplication::processEvents();
        if (!painted.texts.isEmpty() && label->text() != painted.texts.last())
            unpainted << label->text();
    }
    const qint64 ms = elapsed.elapsed();
    ASSERT_GT(latest, 50);
    EXPECT_GE(fills, 2);
    EXPECT_LE(fills, ms / kInterval + 2) << latest << " changes in " << ms << " ms";
    EXPECT_TRUE(unpainted.isEmpty()) << unpainted.join(QLatin1Char(' ')).toStdString();

    pumpEventsFor(3 * kInterval);
    ASSERT_FALSE(painted.texts.isEmpty());
    EXPECT_EQ(painted.texts.last(), QString::number(latest));

    window.hide();
    const int before = fills;
    ++latest;
    pace->requestPaint();
    pumpEventsFor(3 * kInterval);
    EXPECT_EQ(fills, before + 1);
    EXPECT_EQ(label->text(), QString::number(latest));
}

}  // namespace
}  // namespace kln2
