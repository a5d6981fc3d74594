#pragma once

#include <QDialog>

class QCommandLinkButton;
class QLabel;

namespace kln2 {

// "Is the starter connected?" with two ways on: "&Yes" continues and scans for the starter,
// "&No" continues to the drive and firmware selection. The caller sets the two texts, shows the
// window modally and reads answer().
class StarterConnectedDialog : public QDialog {
    Q_OBJECT
public:
    explicit StarterConnectedDialog(QWidget *parent = nullptr);

    QCommandLinkButton *yesButton() const { return m_yes; }
    QCommandLinkButton *noButton() const { return m_no; }
    QLabel *questionLabel() const { return m_question; }
    QLabel *noteLabel() const { return m_note; }

    // The question and the note below it, shown from the next showing on.
    void setTexts(const QString &question, const QString &note);
    // How the last showing was left: 0 closed without an answer, 1 "&No", 2 "&Yes".
    int answer() const { return m_answer; }

public slots:
    void answerYes();
    void answerNo();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_question;
    QLabel *m_note;
    QCommandLinkButton *m_yes;
    QCommandLinkButton *m_no;
    QString m_questionText;
    QString m_noteText;
    int m_answer = 0;
};

}  // namespace kln2
