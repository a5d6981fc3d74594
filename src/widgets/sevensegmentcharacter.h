#pragma once

#include <QColor>
#include <QWidget>

namespace kln2 {

// One character of a seven-segment display that is either powered (its segments lit) or
// switched off (all segments dark), as the starter's front-panel display characters.
class SevenSegmentCharacter : public QWidget {
    Q_OBJECT
public:
    explicit SevenSegmentCharacter(QWidget *parent = nullptr);

    // Switched off: every segment dark.
    bool powerOff() const { return m_powerOff; }
    void setPowerOff(bool off);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_powerOff = true;
    QColor m_on{0xff, 0x30, 0x20};
};

}  // namespace kln2
