#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kln2 {

class TReg;

// "Signal Scaling": the manual full scale of one meter (1 to 2000) and whether it is in force.
// The full scales are read from the settings store when the dialog is created and written by
// Accept; whether scaling is active is not stored.
class TScale : public QDialog {
    Q_OBJECT
public:
    explicit TScale(QWidget *parent = nullptr);
    ~TScale() override;

    QLineEdit *MaxL = nullptr;
    QCheckBox *CB1 = nullptr;
    QLabel *Comment = nullptr;
    QPushButton *OKBTN = nullptr;
    QPushButton *CANCEL = nullptr;

public slots:
    void FormShow();
    void MaxLExit();
    void BitBtn1Click();  // Accept
    void BitBtn2Click();  // Cancel

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MaxLEnter();
    TReg *m_regist = nullptr;
};

}  // namespace kln2
