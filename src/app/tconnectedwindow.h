#pragma once

#include <QDialog>

class QCommandLinkButton;
class QLabel;

namespace kln2 {

// "Is the starter connected?" with two ways on: "&Yes" continues and scans for the starter,
// "&No" continues to the drive and firmware selection. The caller sets ConnectedQuestionText
// and ConnectedNoteText, shows the window modally and reads ConnectedAnswer (ShellState).
class TConnectedWindow : public QDialog {
    Q_OBJECT
public:
    explicit TConnectedWindow(QWidget *parent = nullptr);

    QCommandLinkButton *YesButton() const { return m_yes; }
    QCommandLinkButton *NoButton() const { return m_no; }
    QLabel *QuestionLabel() const { return m_question; }
    QLabel *NoteLabel() const { return m_note; }

public slots:
    void YesClick();
    void NoClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_question;
    QLabel *m_note;
    QCommandLinkButton *m_yes;
    QCommandLinkButton *m_no;
};

}  // namespace kln2
