#pragma once

#include "comm/commerrorprompt.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

class Program;

// The dialog in which the user decides what happens after a communication error: Retry,
// Abort or, when the request allows it, Ignore. The answer is left in the program's
// comm().errRetry and errIgnore; closing the dialog any other way leaves both False, which means
// Abort.
//
// With the program's own message boxes in force the dialog itself is shown; when another
// prompt service is installed (tests, command-line tools) the same decision is asked there as
// an error prompt titled "Error Detected" with the message as its text, so a script answers it.
// The first instance installs itself as the master's error prompt.
class CommErrorDialog : public QDialog, public CommErrorPrompt {
    Q_OBJECT
public:
    explicit CommErrorDialog(Program &program, QWidget *parent = nullptr);
    ~CommErrorDialog() override;

    // Sets the message, enables Ignore only when ignoring is allowed and shows the dialog
    // modally. The caller clears the answers first.
    void showError(const QString &message, bool allowIgnore) override;

    QLabel *titleLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QPushButton *retryButton = nullptr;
    QPushButton *abortButton = nullptr;
    QPushButton *ignoreButton = nullptr;

public slots:
    void retry();
    void abortOperation();
    void ignoreError();

private:
    Program &m_program;
};

// The instance created at program start (nullptr before it and after it is gone).
extern CommErrorDialog *commErrorDialog;

}  // namespace kln2
