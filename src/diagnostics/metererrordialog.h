#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

// The bench meters' error dialog: the message under "Error Information:" with Retry, Abort (also
// Esc and the close box) and Ignore, which the reply check never allows. The answer is left in
// meterRetry and meterIgnore.
class MeterErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit MeterErrorDialog(QWidget *parent = nullptr);

    // Clears the answer, sets the message and whether Ignore may be chosen.
    void prepare(const QString &message, bool allowIgnore);
    // 0 Ignore, 1 Retry, 3 Abort.
    int result() const;

    bool meterRetry = false;
    bool meterIgnore = false;
    QLabel *messageLabel = nullptr;
    QPushButton *retryButton = nullptr;
    QPushButton *abortButton = nullptr;
    QPushButton *ignoreButton = nullptr;

public slots:
    void retry();
    void abortOperation();
    void ignoreError();
};

}  // namespace kln2
