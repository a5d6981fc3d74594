/*
 * Connects a setting column's parameter values to dialog controls. Each binder reads the slot from
 * the control's "Tag" property and checks that the parameter is available and editable. It then
 * fills the control from the column (Mode 0) or stores the control into it (Mode 1). The Store
 * functions, called when a control is left, normalize edit text before storing it.
 * ParameterEditKeyHandler passes key presses through ParameterEditKeyPress. The signal, printer
 * and window-command helpers share no state with the binders.
 */
#include "widgets/prmbinding.h"

#include "drivemodel/prmedittext.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "widgets/zanuihelper.h"
#include "platform/fatal.h"
#include "platform/promptservice.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QWidget>

namespace kln2 {

namespace {

// Dynamic property name under which SetControlTag stores the slot; a control that never got it
// reads back as 0 in ControlTag.
const char *const kTagProperty = "Tag";
// Cap on visible drop-down rows: a 12-item list shows 8 rows, a 3-item list shows 3.
constexpr int kMaxDropDownCount = 8;
// Item data for "no value": the store step of BindListCombo skips it, so choosing the "-" item
// never writes the column.
constexpr int kNoValue = -1;

// The item of a parameter that is not available here: it carries "no value", which
// AddComboItem refuses, so it is added directly.
void showUnavailableItem(QComboBox *box) {
    box->clear();
    box->addItem(QStringLiteral("-"), kNoValue);
    box->setCurrentIndex(0);
}

// Rebuilds the box from list entries 1..TOTAL, clamped to kMaxListItems, that are enabled for the
// column's setting. It selects the first entry whose value, scaled by kFixedOne, equals the stored
// column value. No enabled entry is a fatal error. Enabled entries with no match select the first
// item after a warning naming the parameter.
void fillListCombo(int column, QComboBox *box, int slot) {
    const PRM_REC &rec = *ParameterRecord(slot);
    box->clear();
    const size_t c = size_t(SettingColumnOf(column));
    const FixedPoint value = ColumnValue(slot, column, false);
    const DESC_REC &list = rec.ValueSTR;
    const int count = qBound(0, int(list.TOTAL), kMaxListItems);
    int selected = -1;
    for (int i = 1; i <= count; ++i) {
        if (!list.ENABLE_A[size_t(i)][c])
            continue;
        AddComboItem(box, list.STRARRAY[size_t(i)], list.TRVALUE[size_t(i)]);
        if (selected < 0 && FixedPoint(list.TRVALUE[size_t(i)]) * kFixedOne == value)
            selected = box->count() - 1;
    }
    if (box->count() == 0)
        fatalProgramError(QStringLiteral("No enabled items in list."));
    if (selected < 0) {
        showWarning(QStringLiteral("Parameter setting disabled: ") + rec.Title);
        selected = 0;
    }
    box->setCurrentIndex(selected);
    // The tooltip shows the selected text as of filling; nothing in this file updates it when the
    // user picks another item.
    box->setToolTip(box->currentText());
}

}  // namespace

void SetControlTag(QObject *Control, int Tag) {
    if (Control)
        Control->setProperty(kTagProperty, Tag);
}

int ControlTag(const QObject *Control) { return Control ? Control->property(kTagProperty).toInt() : 0; }

// The slot must be a list parameter, else the program stops. The enabled state is set in every
// mode. An unavailable parameter gets the single "-" item instead of being filled or stored, and a
// monitor-only parameter is never written.
void BindListCombo(int Column, QComboBox *Box, int Mode) {
    if (!Box)
        return;
    const int slot = ControlTag(Box);
    if (!IsListParameter(slot))
        fatalProgramError(QStringLiteral("Combo tag number is invalid."));
    Box->setEnabled(IsParameterEditable(slot, Column, 2));
    if (IsParameterAvailable(slot, Column, 2)) {
        if (Mode == 1) {
            if (!ParameterRecord(slot)->MONITOR_ONLY) {
                const int value = ComboSelectedValue(Box, kNoValue);
                if (value != kNoValue)
                    StoreColumnValue(slot, Column, true, FixedPoint(value) * kFixedOne);
            }
        } else if (Mode == 0) {
            fillListCombo(Column, Box, slot);
        }
    } else {
        showUnavailableItem(Box);
    }
    Box->setMaxVisibleItems(qMin(Box->count(), kMaxDropDownCount));
}

// The line-edit counterpart of BindListCombo: an invalid tag stops the program, and an unavailable
// parameter shows "-" and returns before anything is stored. Mode 0 also sets the range tooltip
// when WithHint is set.
void BindValueEdit(int Column, QLineEdit *Edit, bool WithHint, int Mode) {
    if (!Edit)
        return;
    const int slot = ControlTag(Edit);
    if (!IsEditParameter(slot))
        fatalProgramError(QStringLiteral("Edit tag number is invalid."));
    Edit->setEnabled(IsParameterEditable(slot, Column, 2));
    if (!IsParameterAvailable(slot, Column, 2)) {
        Edit->setText(QStringLiteral("-"));
        return;
    }
    if (Mode == 1) {
        if (!ParameterRecord(slot)->MONITOR_ONLY)
            StoreEditText(slot, Column, Edit);
    } else if (Mode == 0) {
        ShowParameterValue(slot, Column, Edit);
        if (WithHint)
            ParameterRangeHint(slot, Column, Edit);
    }
}

// A binding with a combo box takes the list path; otherwise the edit path runs, which returns at
// once for a null EditBox.
void BindParameterControl(int Column, const TPrmEdit &PrmEdit, bool WithHint, int Mode) {
    if (PrmEdit.ComboBox)
        BindListCombo(Column, PrmEdit.ComboBox, Mode);
    else
        BindValueEdit(Column, PrmEdit.EditBox, WithHint, Mode);
}

// Senders that are not combo boxes, or whose tag is not a list parameter, are ignored, so no fatal
// error can come from here.
void StoreComboValue(int Column, QObject *Sender) {
    QComboBox *box = AsComboBox(Sender);
    if (box && IsListParameter(ControlTag(box)))
        BindListCombo(Column, box, 1);
}

// Unlike BindValueEdit, this returns quietly for a non-edit tag. The text is normalized inside the
// control first, so the control shows exactly the text that is then stored.
void StoreEditValue(int Column, QLineEdit *Edit, bool WithHint) {
    if (!Edit)
        return;
    const int slot = ControlTag(Edit);
    if (!IsEditParameter(slot))
        return;
    if (IsTextParameter(slot))
        NormalizeTextEdit(Edit);
    else
        NormalizeNumericEdit(slot, Column, Edit);
    BindValueEdit(Column, Edit, WithHint, 1);
}

void ShowParameterValue(int Slot, int Column, QLineEdit *Control) {
    if (Control)
        Control->setText(ParameterEditText(Slot, Column));
}

void StoreEditText(int Slot, int Column, QLineEdit *Control) {
    if (Control)
        StoreEditText(Slot, Column, Control->text());
}

void NormalizeNumericEdit(int Slot, int Column, QLineEdit *Control) {
    if (Control)
        Control->setText(NormalizeNumericText(Slot, Column, Control->text()));
}

void NormalizeTextEdit(QLineEdit *Control) {
    if (Control)
        Control->setText(NormalizeTextValue(Control->text()));
}

void ParameterRangeHint(int Slot, int Column, QWidget *Control) {
    if (!Control)
        return;
    // When ParameterRangeHintText gives nothing, no tooltip is set and any earlier hint stays.
    if (const auto hint = ParameterRangeHintText(Slot, Column))
        Control->setToolTip(*hint);
}

// Without OnEnter nothing is filtered either. Character filtering applies only to line edits
// tagged with an edit parameter. Return is handled for any sender: it becomes kKeyNone, so the
// caller drops it, and then OnEnter runs.
void ParameterEditKeyPress(QObject *Sender, QChar &Key, const EnterHandler &OnEnter) {
    if (!OnEnter)
        return;
    if (QLineEdit *edit = AsEdit(Sender); edit && IsEditParameter(ControlTag(edit))) {
        const int slot = ControlTag(edit);
        if (IsTextParameter(slot)) {
            TextKeyFilter(Key);
        } else {
            QString text = edit->text();
            NumericKeyFilter(slot, text, Key);
            // The numeric filter may rewrite the whole text; it is set only when it differs, so an
            // unchanged edit keeps its cursor and undo history.
            if (text != edit->text())
                edit->setText(text);
        }
    }
    if (Key == kKeyReturn) {
        Key = kKeyNone;
        OnEnter(Sender);
    }
}

ParameterEditKeyHandler::ParameterEditKeyHandler(EnterHandler onEnter, QObject *parent)
    : QObject(parent), m_onEnter(std::move(onEnter)) {}

// Return and Enter become kKeyReturn, Backspace becomes kKeyBackspace, and a single printable
// character without Ctrl, Alt or Meta is passed as itself. kKeyNone swallows the event. An
// unchanged key lets the line edit handle it normally. A replaced key is inserted in place of the
// original.
bool ParameterEditKeyHandler::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    QChar key;
    switch (keyEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = kKeyReturn; break;
    case Qt::Key_Backspace: key = kKeyBackspace; break;
    default:
        // Keys without a character (arrows, Delete, Home, shortcuts) keep their usual meaning.
        if (keyEvent->text().size() != 1 || !keyEvent->text().at(0).isPrint() ||
            (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return QObject::eventFilter(watched, event);
        key = keyEvent->text().at(0);
        break;
    }
    const QChar typed = key;
    ParameterEditKeyPress(watched, key, m_onEnter);
    if (key == kKeyNone)
        return true;
    if (key == typed)
        return QObject::eventFilter(watched, event);
    // The filter changed the key (a capital for a small letter): type the new one instead.
    if (QLineEdit *edit = AsEdit(watched))
        edit->insert(QString(key));
    return true;
}

// Clears the boxes, then adds to every non-null box each signal from BuildSignalOrder that is
// available, not monitor-only, not a continuation and, unless WithLists, not a list signal.
// LastIndex is clamped to the last box: 5 with three boxes fills boxes 0..2. The count is per box,
// so 4 signals in 3 boxes return 12.
int FillSignalCombos(const QList<QComboBox *> &Combos, int LastIndex, bool WithLists) {
    const int last = qMin(LastIndex, int(Combos.size()) - 1);
    for (int i = 0; i <= last; ++i)
        if (Combos[i])
            Combos[i]->clear();
    int added = 0;
    for (const TLegacyIndexToNum &pair : BuildSignalOrder()) {
        const PRM_REC *rec = SignalRecord(pair.Num);
        if (!rec || !IsSignalAvailable(pair.Num) || (IsListSignal(pair.Num) && !WithLists) || rec->MONITOR_ONLY ||
            rec->IsContinuation)
            continue;
        for (int i = 0; i <= last; ++i) {
            if (!Combos[i])
                continue;
            AddCxComboItem(Combos[i], rec->Title, pair.Num);
            ++added;
        }
    }
    if (added == 0)
        showWarning(QStringLiteral("No signals are available."));
    return added;
}

bool PrinterAvailable() {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    return std::any_of(printers.begin(), printers.end(), [](const QPrinterInfo &p) { return !p.printerName().isEmpty(); });
}

bool HandleSysCommand(QWidget *Form, SysCommand Command, const QWidget *MainWindow) {
    if (!Form)
        return false;
    const bool mainHidden = !MainWindow || !MainWindow->isVisible();
    // A modeless form over a visible main window is left to normal handling; a missing main window
    // counts as hidden.
    if (!Form->isModal() && !mainHidden)
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    switch (Command) {
    case SysCommand::Minimize:
        for (QWidget *window : windows)
            if (window->isVisible())
                window->setWindowState(window->windowState() | Qt::WindowMinimized);
        // True tells the caller the minimize is done and must not be passed on.
        return true;
    case SysCommand::Restore:
        for (QWidget *window : windows)
            if (window->isVisible() && (window->windowState() & Qt::WindowMinimized))
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        // False lets the form's own restore proceed after the other windows have been restored.
        return false;
    case SysCommand::Other:
        break;
    }
    return false;
}

}  // namespace kln2
