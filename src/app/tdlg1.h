#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

// "Configuration": what one terminal of the "Visual" page is, what it is programmed for, and,
// where a parameter programs it, a way into the parameter editor. The caller fills the three
// texts, shows the window modally and reads modifySettingRequested().
class TDlg1 : public QDialog {
    Q_OBJECT
public:
    explicit TDlg1(QWidget *parent = nullptr);

    QLabel *TERMINALTEXT() const { return m_terminal; }
    QLabel *TERMINALDESCRIPTION() const { return m_description; }
    QLabel *TERMINALPROGRAMMEDFOR() const { return m_programmedFor; }
    QPushButton *PRGBUTTON() const { return m_modify; }
    QPushButton *CloseButton() const { return m_close; }
    // The last showing was left with "Modify Setting".
    bool modifySettingRequested() const { return m_modifyRequested; }

    // Texts as the terminal tables hold them, lines broken by "\r".
    void setTerminal(const QString &Title, const QString &ProgrammedFor, bool ShowModify, const QString &Description);

public slots:
    void PRGBUTTONClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_terminal;
    QLabel *m_description;
    QLabel *m_programmedFor;
    QPushButton *m_modify;
    QPushButton *m_close;
    bool m_modifyRequested = false;
};

}  // namespace kln2
