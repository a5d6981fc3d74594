#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kln2 {

// "Password Dialog": asks for the access code of the test mode. Its caller creates it, shows it
// modally, reads passwordAccepted() and frees it: true only after a correct code. A wrong
// or empty entry beeps, says so and keeps the dialog open.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr);

    QLineEdit *password() const { return m_password; }
    QPushButton *okBtn() const { return m_ok; }
    QPushButton *cancelBtn() const { return m_cancel; }
    // The last showing was left with the right access code.
    bool passwordAccepted() const { return m_accepted; }

public slots:
    void checkPassword();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_accepted = false;
};

}  // namespace kln2
