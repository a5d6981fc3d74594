#pragma once

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kln2 {

class SettingsSection;

// "Signal Scaling": the manual full scale of one meter (1 to 2000) and whether it is in force.
// The caller hands in the meter and its scale before showing it; Accept leaves the new scale
// in fullScale() and scalingActive() and stores the full scale in the settings store ("MSCALE"
// and the meter's number); whether scaling is active is not stored.
class SignalScalingDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignalScalingDialog(QWidget *parent = nullptr);
    ~SignalScalingDialog() override;

    // Meter n (1..6) with its full scale and whether that is in force, shown at the next showing.
    void setScale(int n, FixedPoint fullScale, bool active);
    int meter() const { return m_meter; }
    // What was handed in, or what Accept kept.
    FixedPoint fullScale() const { return m_fullScale; }
    bool scalingActive() const { return m_active; }

    QLineEdit *fullScaleEdit = nullptr;
    QCheckBox *scalingBox = nullptr;
    QLabel *comment = nullptr;
    QPushButton *acceptButton = nullptr;
    QPushButton *cancelButton = nullptr;

public slots:
    void prepareToShow();
    void normalizeFullScale();
    void acceptScaling();  // Accept
    void cancel();  // Cancel

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void formatFullScale();
    SettingsSection *m_settings = nullptr;
    int m_meter = 1;
    FixedPoint m_fullScale = 100 * kFixedOne;
    bool m_active = false;
};

}  // namespace kln2
