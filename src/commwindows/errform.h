#pragma once

#include "comm/commerrorprompt.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

// The dialog in which the user decides what happens after a communication error: Retry,
// Abort or, when the request allows it, Ignore. The answer is left in CommStateData().ErrRetry
// and ErrIgnore; closing the dialog any other way leaves both False, which means Abort.
//
// With the program's own message boxes in force the dialog itself is shown; when another
// prompt service is installed (tests, command-line tools) the same decision is asked there as
// an error prompt titled "Error Detected" with the message as its text, so a script answers it.
// The first instance installs itself as the master's error prompt.
class TErrForm : public QDialog, public CommErrorPrompt {
    Q_OBJECT
public:
    explicit TErrForm(QWidget *parent = nullptr);
    ~TErrForm() override;

    // Sets the message, enables Ignore only when ignoring is allowed and shows the dialog
    // modally. The caller clears the answers first.
    void ShowError(const QString &message, bool allowIgnore) override;

    QLabel *Label1 = nullptr;
    QLabel *ErrMes2 = nullptr;
    QPushButton *RetryB = nullptr;
    QPushButton *AbortB = nullptr;
    QPushButton *Ignore = nullptr;

public slots:
    void RETRYBClick();
    void ABORTBClick();
    void IGNOREClick();
};

// The instance created at program start (nullptr before it and after it is gone).
extern TErrForm *ErrForm;

}  // namespace kln2
