#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kln2 {

class Program;
struct ProgramState;

// "Project Information": the project name, the user name and up to 20 lines of 80 characters of
// free text that a project file carries. The caller chooses setViewOnly() (only "&Close" instead
// of "&Accept" and "&Cancel"; it holds for every later showing until changed), shows the window
// modally and reads cancelled(). "&Accept" and "&Close" store what the window shows into the
// project information.
//
// While it exists, the window is also what the project-file writer shows when the user wants to
// change or view the information before saving.
class ProjectInformationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 20;
    static constexpr int kMaxLineLength = 80;

    explicit ProjectInformationDialog(Program &program, QWidget *parent = nullptr);
    ~ProjectInformationDialog() override;

    QLineEdit *projectName() const { return m_projectName; }
    QLineEdit *userName() const { return m_userName; }
    QPlainTextEdit *informationEdit() const { return m_userBlock; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const { return m_close; }

    void setViewOnly(bool viewOnly) { m_viewOnly = viewOnly; }
    bool viewOnly() const { return m_viewOnly; }
    // The last showing was left without "&Accept" or "&Close".
    bool cancelled() const { return m_cancelled; }

    // The project information into the window, and the window into the project information.
    void fillProjectInfoDialog();
    void storeProjectInfoDialog();

public slots:
    void acceptInformation();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Keeps the memo within kMaxLines lines of kMaxLineLength characters: an edit that would leave
    // it longer is taken back.
    void keepMemoInBounds();

    ProgramState &m_state;
    QLineEdit *m_projectName;
    QLineEdit *m_userName;
    QPlainTextEdit *m_userBlock;
    QPushButton *m_accept;
    QPushButton *m_cancel;
    QPushButton *m_close;
    QString m_validMemo;
    int m_validCursor = 0;
    bool m_restoring = false;
    bool m_viewOnly = false;
    bool m_cancelled = true;
};

}  // namespace kln2
