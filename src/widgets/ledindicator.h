#pragma once

#include <QColor>
#include <QWidget>

namespace kln2 {

// A small rectangular indicator lamp for status bars and instrument panels: lit in its
// colour, dark when off. It only paints; what it means is up to the window that owns it.
class LedIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ isLit WRITE setLit)
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    explicit LedIndicator(QWidget *parent = nullptr);
    LedIndicator(const QColor &color, QWidget *parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    // Lit becomes dark and dark becomes lit.
    void toggle() { setLit(!m_lit); }

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
    bool m_lit = false;
};

}  // namespace kln2
