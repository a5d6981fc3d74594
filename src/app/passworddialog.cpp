/*
 * Implements the test-mode password prompt. The constructor builds a masked, length-limited edit
 * with Ok and Cancel. Each non-spontaneous show clears the accepted flag. checkPassword compares
 * the entry with kTestModeAccessCode and closes with accept only on a match. Callers read
 * passwordAccepted after the modal run; Cancel, Escape or a wrong code leave it false.
 */
#include "app/passworddialog.h"

#include "app/testaccesscode.h"
#include "platform/promptservice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kln2 {

namespace {
// Also the edit's maxLength, so longer typing or pasted text is cut to 20 characters.
constexpr int kMaxPasswordLength = 20;
}

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent),
      m_password(new QLineEdit(this)),
      m_ok(new QPushButton(QStringLiteral("&Ok"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)) {
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    setModal(true);

    auto *label = new QLabel(QStringLiteral("PASSWORD (case sensitive):"), this);
    label->setBuddy(m_password);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setMaxLength(kMaxPasswordLength);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    // Enter in the edit presses the default button.
    m_ok->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_password);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(m_ok, &QPushButton::clicked, this, &PasswordDialog::checkPassword);
    connect(m_cancel, &QPushButton::clicked, this, &PasswordDialog::cancel);
}

void PasswordDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimized dialog; it
    // keeps the flag and the focus as they were.
    if (event->spontaneous())
        return;
    // Each new showing starts unaccepted, so a dialog shown again does not report an earlier
    // success.
    m_accepted = false;
    m_password->setFocus();
}

void PasswordDialog::checkPassword() {
    // An empty entry is no code: it is refused like a wrong one.
    if (m_password->text() == kTestModeAccessCode) {
        m_accepted = true;
        accept();
        return;
    }
    // On a mismatch the dialog stays open and m_accepted stays false.
    beep();
    showMessage(PromptKind::Warning,
                QStringLiteral("The password that you entered is not correct. Please try again."));
    // The message box took the focus; the user types the next try straight away.
    activateWindow();
    m_password->selectAll();
    m_password->setFocus();
}

void PasswordDialog::cancel() { reject(); }

}  // namespace kln2
