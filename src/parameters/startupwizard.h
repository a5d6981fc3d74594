#pragma once

#include "drivemodel/modeltypes.h"
#include "widgets/parameterbinding.h"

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

class Program;

// "Start-up Wizard": the 26 parameters needed to commission a starter on four step pages (motor
// data and overload, the two start ramps, alarm and trip levels, relay outputs), each control
// bound to a fixed parameter. Edits stay in the working column until one of the two "GO" buttons
// of the last page stores them in the program memory and then writes the whole set to the starter
// or saves it as a project file. Created once at start-up and shown modally.
class StartupWizard : public QDialog {
    Q_OBJECT
public:
    explicit StartupWizard(Program &program, QWidget *parent = nullptr);
    ~StartupWizard() override;

    // The main window's commands the wizard runs: write the program memory to the starter,
    // "Save As" (true when a file was written) and the communication setup.
    struct Commands {
        std::function<void()> writeToStarter;
        std::function<bool()> saveProjectUnderNewName;
        std::function<void()> showCommunicationSetup;
    };
    void setCommands(Commands commands) { m_commands = std::move(commands); }

    // One row of the wizard: its control and the parameter it shows.
    struct Row {
        int page = 0;
        QString name;  // "SP1_001"
        DependencyIndex parameter = deiNone;
        QLineEdit *edit = nullptr;
        QComboBox *combo = nullptr;
        QLabel *title = nullptr;
        QLabel *units = nullptr;
    };
    const QList<Row> &rows() const { return m_rows; }
    // The bound controls of the last Set_Fields, in row order.
    const QList<ParameterBinding> &boundControls() const { return m_bound; }

    void setFields(InitializeEditMode mode);

    QTabWidget *wizardPages() const { return m_pages; }
    QPushButton *transmitButton() const { return m_transmit; }
    QPushButton *saveToProgramButton() const { return m_savePara; }
    QPushButton *nextPageButton() const { return m_next; }
    QPushButton *backStepButton() const { return m_back; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *helpButton() const { return m_help; }
    QPushButton *closeButton() const { return m_close; }
    QWidget *buttonPanel() const { return m_buttonPanel; }

public slots:
    void transmitParameters();
    void saveToProgram();
    void nextPage();
    void previousPage();
    void printWizard();
    void showHelp();
    void closeWindow();
    void onPageChanged(int page);
    // Esc and the close box close like "&Close" (QDialog's close handling calls reject).
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPages();
    void bindWizardField(const Row &row);
    void checkRange(QLineEdit *edit);
    bool askExit();

    Program &m_program;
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
    QList<ParameterBinding> m_bound;
    Commands m_commands;
    bool m_counted = false;
};

}  // namespace kln2
