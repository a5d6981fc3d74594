#pragma once

#include "comm/transferprogress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kln2 {

class Program;

// The progress window of the parameter transfers ("Data Transfer"). While it shows it is
// application-modal: the transfer runs inside the handler that started it and processes events
// in its waits, so nothing but this window's Abort and its close box may act meanwhile. Both
// only set the transfer's abort flag; the transfer notices it in its next wait and ends.
//
// One instance is created at program start (see transferProgressWindow) and installs itself as the
// transfers' progress; without one the transfers run without showing progress.
class TransferProgressWindow : public QDialog, public TransferProgress {
    Q_OBJECT
public:
    explicit TransferProgressWindow(Program &program, QWidget *parent = nullptr);
    ~TransferProgressWindow() override;

    void setInfo(const QString &text) override;
    // The count that stands for a full bar; 0 leaves the bar where it is.
    void setStatusMinMax(int max) override;
    void setBar(int position) override;
    // On top of everything, and hidden again.
    void showProgress() override;
    void hideProgress() override;

    QLabel *transferLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *cancelButton = nullptr;

public slots:
    void cancel();
    // Esc is the keyboard's close box.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void abortByUser();

    Program &m_program;
    int m_maximum = 0;
};

// The instance created at program start (nullptr before it and after it is gone).
extern TransferProgressWindow *transferProgressWindow;

}  // namespace kln2
