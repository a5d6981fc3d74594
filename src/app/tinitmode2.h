#pragma once

#include <QDialog>

class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace kln2 {

// "Set System Real Time Clock": the date and time to set in the starter, today and now to begin
// with. The caller shows it modally and sends ClockSetting (ShellState) unless ClockCancelled.
// The starter's calendar ends with 2047; a later year keeps the window open.
class TInitMode2 : public QDialog {
    Q_OBJECT
public:
    explicit TInitMode2(QWidget *parent = nullptr);

    QDateEdit *DateEdit() const { return m_date; }
    QTimeEdit *TimeEdit() const { return m_time; }
    QPushButton *SetButton() const { return m_set; }
    QPushButton *CancelButton() const { return m_cancel; }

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
};

}  // namespace kln2
