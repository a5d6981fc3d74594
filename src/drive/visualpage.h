#pragma once

#include "drive/terminalinfo.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QGridLayout;
class QPushButton;

namespace kln2 {

class TerminalConfigurationDialog;

// The "Visual" page: the starter's terminals, each with a button that tells what the terminal
// is for and, for the programmable ones, what it is programmed for and a way into the parameter
// editor; and buttons for the first parameter groups. The hints of the programmable terminals
// show their programmed values.
class VisualPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGroupButtons = 6;

    explicit VisualPage(const ProgramState &state, QWidget *parent = nullptr);

    // The parameter editor for one slot, shown modally; empty while the program has none.
    void setGroupEditor(std::function<void(int slot)> editor) { m_groupEditor = std::move(editor); }
    // Opens group `tag` (1..6) in the parameter page.
    void setGroupOpener(std::function<void(int tag)> opener) { m_groupOpener = std::move(opener); }
    // The captions of the group buttons, one per group in tree order (a button without a group is hidden).
    void setGroupCaptions(const QStringList &captions);

    TerminalConfigurationDialog *terminalConfigurationDialog() const { return m_terminalConfigurationDialog; }
    QPushButton *button(const QString &objectName) const;

    void showTerminalInfo(QAbstractButton *sender, const TerminalTable *table, const QString &defaultName);
    void showConfigurationDialog(const QString &title, const QString &programmedFor, bool showModify,
                                 const QString &description);
    void setTerminalHints();

public slots:
    void showParameterTerminal();
    void showRelayTerminal();
    void showAnalogTerminal();
    void showInputPowerInfo();
    void showControlPowerInfo();
    void showTriacOutputInfo();
    void showMotorConnectionInfo();
    void openGroup();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *addTerminal(QGridLayout *grid, int row, const QString &name, const QString &terminals,
                             const QString &caption, int tag, void (VisualPage::*handler)());
    void showFixedInfo(const QString &title, const QString &programmedFor, const QString &description);

    const ProgramState &m_state;
    TerminalConfigurationDialog *m_terminalConfigurationDialog;
    QList<QPushButton *> m_groupButtons;
    std::function<void(int)> m_groupEditor;
    std::function<void(int)> m_groupOpener;
};

// An empty Text becomes the button's caption without its mnemonic marks ("&Program" reads
// "Program"); a text that is there, or no button, leaves it as it is.
void fallbackButtonCaption(QString &text, const QAbstractButton *sender);

}  // namespace kln2
