// A paced window: however often its widgets change, it is painted at most once per interval, and
// the last change is always painted.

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

// The texts a label showed when it was painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            texts << m_label->text();
        return false;
    }

private:
    QLabel *m_label;
};

void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(PaintPace, AWindowIsPaintedAtMostOncePerIntervalAndShowsTheLastChange) {
    constexpr int kInterval = 40;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("start"), &window);
    label->setFixedSize(200, 30);
    layout->addWidget(label);
    new PaintPace(&window, kInterval);
    window.show();
    pumpFor(150);
    PaintedTexts painted(label);

    // A change at every pass of events, as a polling loop makes them.
    QElapsedTimer elapsed;
    elapsed.start();
    int changes = 0;
    while (elapsed.elapsed() < 400) {
        label->setText(QString::number(++changes));
        QApplication::processEvents();
    }
    const qint64 ms = elapsed.elapsed();
    ASSERT_GT(changes, 50);
    EXPECT_GE(painted.texts.size(), 2);
    EXPECT_LE(painted.texts.size(), ms / kInterval + 2) << changes << " changes in " << ms << " ms";

    // Once the changes stop, the held repaint shows the last one.
    pumpFor(3 * kInterval);
    ASSERT_FALSE(painted.texts.isEmpty());
    EXPECT_EQ(painted.texts.last(), QString::number(changes));
}

}  // namespace
}  // namespace kln2
