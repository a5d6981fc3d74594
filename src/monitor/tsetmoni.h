#pragma once

#include "monitor/monitorstate.h"

#include <QDialog>

#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kln2 {

class LedBar;
class LinearGauge;
class SevenSegmentNumber;
class SlidingScale;
class SmoothGauge;
class StripChart;

// "Meter Selection": the kind of display of one meter of the monitor panel with the segment
// colour of the LED display and the line colour and time span of the strip chart, each kind
// beside a small preview. The caller hands in a meter's settings before showing it; Accept
// leaves the choice in settings(), Cancel leaves them as they were handed in.
class TSetMoni : public QDialog {
    Q_OBJECT
public:
    explicit TSetMoni(QWidget *parent = nullptr);

    // The settings shown at the next showing.
    void setSettings(const MeterSettings &Settings) { m_settings = Settings; }
    // What was handed in, or what Accept chose.
    const MeterSettings &settings() const { return m_settings; }

    // The radio buttons in the order of the meter types 0..4.
    std::array<QRadioButton *, 5> TypeButtons{};
    QRadioButton *L1S = nullptr;
    QRadioButton *LS1S = nullptr;
    QRadioButton *DIG = nullptr;
    QRadioButton *Trend = nullptr;
    QRadioButton *LN1S = nullptr;
    QComboBox *COLORBOX = nullptr;
    QComboBox *TIMEBASE = nullptr;
    QComboBox *SIGCOLORBOX = nullptr;
    QFrame *Sig1Color = nullptr;
    QPushButton *SpeedButton1 = nullptr;  // "&Accept"
    QPushButton *BitBtn1 = nullptr;       // "&Cancel"

    // The previews (clicking one chooses its kind).
    SmoothGauge *L1 = nullptr;
    SlidingScale *LS1 = nullptr;
    SevenSegmentNumber *DIG1 = nullptr;
    LedBar *DIG1B = nullptr;
    StripChart *CHART01 = nullptr;
    LinearGauge *LN1 = nullptr;

public slots:
    void FormShow();
    void SpeedButton1Click();
    void BitBtn1Click();
    void COLORBOXChange();
    void SIGCOLORBOXChange();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSwatch();
    MeterSettings m_settings;
};

}  // namespace kln2
