#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

// Offers a backup copy of the starter's parameters before the user goes on. The caller sets
// BackupPromptMode, shows the window modally and reads BackupAccepted (ShellState).
// Created by its caller for each use.
class TBackupView : public QDialog {
    Q_OBJECT
public:
    explicit TBackupView(QWidget *parent = nullptr);

    QPushButton *YesButton() const { return m_yes; }
    QPushButton *NoButton() const { return m_no; }
    QLabel *QuestionLabel() const { return m_question; }

public slots:
    void YesClick();
    void NoClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_question;
    QPushButton *m_yes;
    QPushButton *m_no;
};

}  // namespace kln2
