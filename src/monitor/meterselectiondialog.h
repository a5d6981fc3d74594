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
class MeterSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit MeterSelectionDialog(QWidget *parent = nullptr);

    // The settings shown at the next showing.
    void setSettings(const MeterSettings &settings) { m_settings = settings; }
    // What was handed in, or what Accept chose.
    const MeterSettings &settings() const { return m_settings; }

    // The radio buttons in the order of the meter types 0..4.
    std::array<QRadioButton *, 5> typeButtons{};
    QRadioButton *gaugeRadio = nullptr;
    QRadioButton *slidingScaleRadio = nullptr;
    QRadioButton *digitalRadio = nullptr;
    QRadioButton *chartRadio = nullptr;
    QRadioButton *linearGaugeRadio = nullptr;
    QComboBox *ledColorBox = nullptr;
    QComboBox *timeBaseBox = nullptr;
    QComboBox *signalColorBox = nullptr;
    QFrame *signalColorSwatch = nullptr;
    QPushButton *acceptButton = nullptr;  // "&Accept"
    QPushButton *cancelButton = nullptr;       // "&Cancel"

    // The previews (clicking one chooses its kind).
    SmoothGauge *gaugePreview = nullptr;
    SlidingScale *slidingScalePreview = nullptr;
    SevenSegmentNumber *digitalPreview = nullptr;
    LedBar *digitalBarPreview = nullptr;
    StripChart *chartPreview = nullptr;
    LinearGauge *linearGaugePreview = nullptr;

public slots:
    void prepareToShow();
    void acceptMeterType();
    void cancel();
    void onLedColorChanged();
    void onSignalColorChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSwatch();
    MeterSettings m_settings;
};

}  // namespace kln2
