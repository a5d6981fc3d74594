#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kln2 {

// "Configuration": what one terminal of the "Visual" page is, what it is programmed for, and,
// where a parameter programs it, a way into the parameter editor. The caller fills the three
// texts, shows the window modally and reads modifySettingRequested().
class TerminalConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TerminalConfigurationDialog(QWidget *parent = nullptr);

    QLabel *terminalLabel() const { return m_terminal; }
    QLabel *descriptionLabel() const { return m_description; }
    QLabel *programmedForLabel() const { return m_programmedFor; }
    QPushButton *modifyButton() const { return m_modify; }
    QPushButton *closeButton() const { return m_close; }
    // The last showing was left with "Modify Setting".
    bool modifySettingRequested() const { return m_modifyRequested; }

    // Texts as the terminal tables hold them, lines broken by "\r".
    void setTerminal(const QString &title, const QString &programmedFor, bool showModify, const QString &description);

public slots:
    void requestModifySetting();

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
