#pragma once

// The binding between parameter value columns and the controls of the dialogs that edit them
// (a combo box for a list parameter, a line edit for the others; the control's tag holds the
// parameter's slot), the filling of signal selectors, and two small window services.
// It lives with the widgets so that the drive model itself knows none.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace kln2 {

// One parameter bound to dialog controls: the combo box of a list parameter or the edit of
// any other one, with the labels that show its name and units.
struct ParameterBinding {
    QComboBox *comboBox = nullptr;
    QLineEdit *editBox = nullptr;
    int index = 0;      // parameter slot
    QString name;       // name of the control
    QLabel *units = nullptr;
};

// The tag of a control (a parameter or signal slot); 0 when none was set.
void setControlTag(QObject *control, int tag);
int controlTag(const QObject *control);

// Mode 0 shows the column's value in the control, Mode 1 stores the control into the column.
void bindListCombo(int column, QComboBox *box, int mode);
void bindValueEdit(int column, QLineEdit *edit, bool withHint, int mode);
void bindParameterControl(int column, const ParameterBinding &prmEdit, bool withHint, int mode);

// What the dialogs call when a control is left.
void storeComboValue(int column, QObject *sender);
void storeEditValue(int column, QLineEdit *edit, bool withHint);

void showParameterValue(int slot, int column, QLineEdit *control);
void storeEditText(int slot, int column, QLineEdit *control);
void normalizeNumericEdit(int slot, int column, QLineEdit *control);
void normalizeTextEdit(QLineEdit *control);
// The control's tooltip := "minimum to maximum units [or Off]".
void showParameterRangeHint(int slot, int column, QWidget *control);

// Key handling of a parameter edit: filters Key (kKeyNone drops it) and turns Return into
// a call of onEnter. Nothing happens without an onEnter handler.
using EnterHandler = std::function<void(QObject *sender)>;
void handleParameterEditKey(QObject *sender, QChar &key, const EnterHandler &onEnter);

// Routes the key presses of the line edits it is installed on through handleParameterEditKey.
class ParameterEditKeyHandler : public QObject {
    Q_OBJECT
public:
    ParameterEditKeyHandler(EnterHandler onEnter, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EnterHandler m_onEnter;
};

// Refills the signal selectors 0..lastIndex with the signals a user may pick, in selector
// order (list signals only withLists); returns the number of items added over all boxes.
int fillSignalCombos(const QList<QComboBox *> &combos, int lastIndex, bool withLists);

// A printer with a name exists.
bool printerAvailable();

enum class SysCommand { Minimize, Restore, Other };
// For a modal window, or any window while the main window is hidden: minimizing minimizes the
// whole application (handled, True); restoring restores it and is passed on (False).
bool handleSysCommand(QWidget *form, SysCommand command, const QWidget *mainWindow);

}  // namespace kln2
