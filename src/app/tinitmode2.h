#pragma once

#include <QDialog>

class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace kln2 {

// A date and time for the starter's clock, in the starter's own fields.
struct ClockSetting {
    quint16 Year = 2000;
    quint16 Month = 1;
    quint16 Day = 1;
    quint16 Hour = 0;
    quint16 Minute = 0;
    quint16 Second = 0;
};

// "Set System Real Time Clock": the date and time to set in the starter, today and now to begin
// with. The caller shows it modally and sends clockSetting() unless clockCancelled().
// The starter's calendar ends with 2047; a later year keeps the window open.
class TInitMode2 : public QDialog {
    Q_OBJECT
public:
    explicit TInitMode2(QWidget *parent = nullptr);

    QDateEdit *DateEdit() const { return m_date; }
    QTimeEdit *TimeEdit() const { return m_time; }
    QPushButton *SetButton() const { return m_set; }
    QPushButton *CancelButton() const { return m_cancel; }
    // The last showing took no valid date and time.
    bool clockCancelled() const { return m_cancelled; }
    // What it took; the start value when it took nothing.
    const ClockSetting &clockSetting() const { return m_setting; }

public slots:
    void SetClick();
    void CancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateEdit *m_date;
    QTimeEdit *m_time;
    QPushButton *m_set;
    QPushButton *m_cancel;
    bool m_cancelled = true;
    ClockSetting m_setting;
};

}  // namespace kln2
