#pragma once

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

}  // namespace kln2::test
