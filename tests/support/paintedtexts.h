#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QStringList>

namespace kln2::test {

// The texts a label showed when it was painted: what the user saw, not what was set in between.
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

// A new text at every pass of events for at least `ms` milliseconds, as a polling loop changes a
// value: how many texts were set (the last one is that number) and how long it took.
struct TextChanges {
    int count = 0;
    qint64 ms = 0;
};
inline TextChanges changeTextAtEveryPass(QLabel *label, int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    TextChanges changes;
    while (elapsed.elapsed() < ms) {
        label->setText(QString::number(++changes.count));
        QCoreApplication::processEvents();
    }
    changes.ms = elapsed.elapsed();
    return changes;
}

}  // namespace kln2::test
