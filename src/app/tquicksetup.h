#pragma once

#include "drivemodel/modeltypes.h"
#include "widgets/prmbinding.h"

#include <QDialog>
#include <QList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace kln2 {

// "Start-up Wizard": the 26 parameters needed to commission a starter on four step pages (motor
// data and overload, the two start ramps, alarm and trip levels, relay outputs), each control
// bound to a fixed parameter. Edits stay in the working column until one of the two "GO" buttons
// of the last page stores them in the program memory and then writes the whole set to the starter
// or saves it as a project file. Created once at start-up and shown modally.
class TQuickSetup : public QDialog {
    Q_OBJECT
public:
    explicit TQuickSetup(QWidget *parent = nullptr);
    ~TQuickSetup() override;

    // The main window's commands the wizard runs: write the program memory to the starter,
    // "Save As" (true when a file was written) and the communication setup.
    struct Commands {
        std::function<void()> Writesettingstodrive1Click;
        std::function<bool()> SaveDriveFile1Click;
        std::function<void()> SerialSetup1Click;
    };
    void setCommands(Commands commands) { m_commands = std::move(commands); }

    // One row of the wizard: its control and the parameter it shows.
    struct Row {
        int Page = 0;
        QString Name;  // "SP1_001"
        TDependencyIndex Parameter = deiNone;
        QLineEdit *Edit = nullptr;
        QComboBox *Combo = nullptr;
        QLabel *Title = nullptr;
        QLabel *Units = nullptr;
    };
    const QList<Row> &Rows() const { return m_rows; }
    // The bound controls of the last Set_Fields, in row order.
    const QList<TPrmEdit> &BoundControls() const { return m_bound; }

    void Set_Fields(TInitializeEditMode Mode);

    QTabWidget *WizardPages() const { return m_pages; }
    QPushButton *TransmitButton() const { return m_transmit; }
    QPushButton *SavePara() const { return m_savePara; }
    QPushButton *NextPage() const { return m_next; }
    QPushButton *BackStepButton() const { return m_back; }
    QPushButton *SpeedButton36() const { return m_print; }
    QPushButton *HelpButton() const { return m_help; }
    QPushButton *F3OK() const { return m_close; }
    QWidget *ButtonPanel() const { return m_buttonPanel; }

public slots:
    void TransmitParameters();
    void SaveParaClick();
    void NextPageClick();
    void BackStepButtonClick();
    void SpeedButton36Click();
    void HelpClick();
    void F3OKClick();
    void WizardPagesChange(int page);
    // Esc and the close box ask like "&Close" (QDialog's close handling calls reject).
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPages();
    void BindWizardField(const Row &row);
    void CheckRange(QLineEdit *Edit);
    bool askExit();

    QTabWidget *m_pages;
    QWidget *m_buttonPanel;
    QPushButton *m_transmit = nullptr;
    QPushButton *m_savePara = nullptr;
    QPushButton *m_next;
    QPushButton *m_back;
    QPushButton *m_print;
    QPushButton *m_help;
    QPushButton *m_close;

    QList<Row> m_rows;
    QList<TPrmEdit> m_bound;
    Commands m_commands;
    bool m_counted = false;
};

}  // namespace kln2
