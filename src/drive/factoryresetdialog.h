#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace kln2 {

// "System Clear / Factory Reset": which of the starter's clear and reset commands to send. The
// caller shows it modally and reads resetChoice(): 0 none, 1 "Clear THR and Lockout Timers",
// 2 "Reset Factory Default Settings", 3 "Clear kWH". A command is chosen only after the
// user confirmed it.
class FactoryResetDialog : public QDialog {
    Q_OBJECT
public:
    explicit FactoryResetDialog(QWidget *parent = nullptr);

    // The options in the order of their numbers (0 "No Reset").
    QRadioButton *option(int choice) const { return m_options[choice]; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The command the last showing chose and confirmed.
    int resetChoice() const { return m_choice; }

public slots:
    void confirmReset();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QRadioButton *m_options[4];
    QPushButton *m_accept;
    QPushButton *m_cancel;
    int m_choice = 0;
};

}  // namespace kln2
