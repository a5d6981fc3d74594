#pragma once

#include <QDialog>

class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace kln2 {

// A date and time for the starter's clock, in the starter's own fields.
struct ClockSetting {
    quint16 year = 2000;
    quint16 month = 1;
    quint16 day = 1;
    quint16 hour = 0;
    quint16 minute = 0;
    quint16 second = 0;
};

// "Set System Real Time Clock": the date and time to set in the starter, today and now to begin
// with. The caller shows it modally and sends clockSetting() unless clockCancelled().
// The starter's calendar ends with 2047; a later year keeps the window open.
class ClockDialog : public QDialog {
    Q_OBJECT
public:
    explicit ClockDialog(QWidget *parent = nullptr);

    QDateEdit *dateEdit() const { return m_date; }
    QTimeEdit *timeEdit() const { return m_time; }
    QPushButton *setButton() const { return m_set; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The last showing took no valid date and time.
    bool clockCancelled() const { return m_cancelled; }
    // What it took; the start value when it took nothing.
    const ClockSetting &clockSetting() const { return m_setting; }

public slots:
    void setClock();
    void cancel();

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
