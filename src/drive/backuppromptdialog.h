#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

// Offers a backup copy of the starter's parameters before the user goes on. The caller shows the
// window modally and reads backupAccepted().
// Created by its caller for each use.
class BackupPromptDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupPromptDialog(QWidget *parent = nullptr);

    QPushButton *yesButton() const { return m_yes; }
    QPushButton *noButton() const { return m_no; }
    QLabel *questionLabel() const { return m_question; }
    // The last showing was left with "&Yes".
    bool backupAccepted() const { return m_accepted; }

public slots:
    void answerYes();
    void answerNo();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_question;
    QPushButton *m_yes;
    QPushButton *m_no;
    bool m_accepted = false;
};

}  // namespace kln2
