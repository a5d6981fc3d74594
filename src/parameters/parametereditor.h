#pragma once

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"
#include "widgets/parameterbinding.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTabWidget;
class QToolButton;

namespace kln2 {

class CloseOnDeactivation;
class Program;

// The parameter editor: one parameter of the program memory on a page titled with its group.
// The user types a value or picks an item; the edit lives in the working column 9 until
// "&Save Working Value" (offline) stores it into the setting column, or "&Write to KLN2 and Save
// Working Value" (online) stores it and writes it to the starter together with the parameters
// its limits depend on. Created once at start-up, filled for a slot by fillControls and shown
// modally; the heartbeat stays off while it is open.
class ParameterEditor : public QDialog {
    Q_OBJECT
public:
    explicit ParameterEditor(Program &program, QWidget *parent = nullptr);
    ~ParameterEditor() override;

    // Builds the page for the slot (empty when the parameter is not available in the setting
    // column). The highlight flag is accepted for the callers' sake; the label is always black.
    void fillControls(int slot, bool highlight);

    QTabWidget *parameterTabs() const { return m_tabs; }
    // The bound control; both null when the editor is empty.
    const ParameterBinding &boundControl() const { return m_edit; }
    QPushButton *savePrmButton() const { return m_save; }
    QPushButton *writeButton() const { return m_write; }
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *helpButton() const { return m_help; }
    QToolButton *printButton() const { return m_print; }

public slots:
    void saveParameter();
    void writeParameterToStarter();
    void loadDefault();
    void cancel();
    void showHelp();
    void printWindow();
    // Writes the parameter whose slot is the sender's tag to the starter.
    void transmitParameter(QObject *sender);
    // Esc and the close box leave like "&Cancel".
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Program &m_program;
    void clearPages();
    void checkRange(QObject *sender);
    void checkRangeComboBox(QObject *sender);
    void updateDependenciesField(int index);
    // The working values of the Motor FLA and its dependencies follow the edit.
    void updateDependencies();
    // The bound control into the working column, as leaving it would store it.
    void commitBoundControl();
    void temperatureUnitStep();
    void saveControls();
    void setFields(int mode);
    // Save and Write: the question, then the edit into the setting column. False when the user
    // did not answer Yes.
    bool storeEdit();

    void askGoOnline(QPushButton *sender);
    void finishGroupTransmit(QPushButton *sender);
    bool transmitOne(bool success, int slot);

    QTabWidget *m_tabs;
    QPushButton *m_save;
    QPushButton *m_write;
    QPushButton *m_default;
    QPushButton *m_cancel;
    QPushButton *m_help;
    QToolButton *m_print;
    // Another window of the program taking over closes the editor as Cancel does.
    CloseOnDeactivation *m_deactivation;

    ParameterBinding m_edit;
    int m_boundCount = 0;
    int m_slot = 0;
    QChar m_menu;
    QChar m_menuSub;
    // The setting column as it was when a write started; a refused or failed write puts it back.
    // The drive column of the grid is never used for it.
    std::vector<FixedPoint> m_savedSettings;
    bool m_counted = false;
};

}  // namespace kln2
