#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

// The bench meters' error dialog: the message under "Error Information:" with Retry, Abort (also
// Esc and the close box) and Ignore, which the reply check never allows. The answer is left in
// MeterRetry and MeterIgnore.
class TERRFORMFLASH : public QDialog {
    Q_OBJECT
public:
    explicit TERRFORMFLASH(QWidget *parent = nullptr);

    // Clears the answer, sets the message and whether Ignore may be chosen.
    void Prepare(const QString &message, bool allowIgnore);
    // 0 Ignore, 1 Retry, 3 Abort.
    int Result() const;

    bool MeterRetry = false;
    bool MeterIgnore = false;
    QLabel *ErrMes = nullptr;
    QPushButton *RETRYB = nullptr;
    QPushButton *ABORTB = nullptr;
    QPushButton *IGNORE = nullptr;

public slots:
    void RETRYBClick();
    void ABORTBClick();
    void IGNOREClick();
};

}  // namespace kln2
