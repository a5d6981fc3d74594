#pragma once

#include <QColor>
#include <QWidget>

namespace kln2 {

// A horizontal bar of LED segments that light up to a position between 0 and 100 percent,
// as the progress bars of the communication test, the monitor meters and the status window.
class LedBar : public QWidget {
    Q_OBJECT
public:
    explicit LedBar(QWidget *parent = nullptr);

    int position() const { return m_position; }
    void setPosition(int percent);

    int segmentCount() const { return m_segments; }
    void setSegmentCount(int count);
    // Segments lit at the current position (a segment lights once the position reaches it).
    int litSegments() const;

    void setActiveColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_position = 0;
    int m_segments = 20;
    QColor m_active{0x00, 0xc8, 0x3c};
};

}  // namespace kln2
