#pragma once

#include "comm/transferprogress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kln2 {

// The progress window of the parameter transfers ("Data Transfer"). While it shows it is
// application-modal: the transfer runs inside the handler that started it and processes events
// in its waits, so nothing but this window's Abort and its close box may act meanwhile. Both
// only set the transfer's abort flag; the transfer notices it in its next wait and ends.
//
// One instance is created at program start (see StatusWin) and installs itself as the
// transfers' progress; without one the transfers run without showing progress.
class TStatusWin : public QDialog, public TransferProgress {
    Q_OBJECT
public:
    explicit TStatusWin(QWidget *parent = nullptr);
    ~TStatusWin() override;

    void SetInfo(const QString &text) override;
    // The count that stands for a full bar; 0 leaves the bar where it is.
    void SetStatusMinMax(int Max) override;
    void SetBar(int Position) override;
    // On top of everything, and hidden again.
    void ShowProgress() override;
    void HideProgress() override;

    QLabel *Transfer_Label = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Cancel = nullptr;

public slots:
    void CancelClick();
    // Esc is the keyboard's close box.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void abortByUser();

    int m_maximum = 0;
};

// The instance created at program start (nullptr before it and after it is gone).
extern TStatusWin *StatusWin;

}  // namespace kln2
