/*
 * Binds parameter controls to parameter slots. The slot number is stored in each combo box or line
 * edit as a "Tag" property. In the bind functions, mode 0 fills the control from the stored value
 * and mode 1 stores the control's content back. Other modes only set the enabled state (and, for
 * combos, the list height). A key filter reshapes what is typed into parameter edits and routes
 * Enter to a handler. The remaining helpers fill signal combos, look for a printer and handle
 * minimize and restore for modal forms.
 */
#include "foundation/fixedpoint.h"
#include "widgets/parameterbinding.h"

#include "drivemodel/parameteredittext.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "widgets/uihelper.h"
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

// The dynamic property name that setControlTag writes and controlTag reads.
const char *const kTagProperty = "Tag";
// The drop-down list shows at most 8 rows before it scrolls.
constexpr int kMaxDropDownCount = 8;
// The item data that marks "no value". It is also comboSelectedValue's fallback, so nothing is
// stored from the "-" item.
constexpr int kNoValue = -1;

// The item of a parameter that is not available here: it carries "no value", which
// addComboItem refuses, so it is added directly.
void showUnavailableItem(QComboBox *box) {
    box->clear();
    box->addItem(QStringLiteral("-"), kNoValue);
    box->setCurrentIndex(0);
}

// Adds list entries 1..total (total clamped to 0..kMaxListItems) that are enabled for this
// column's setting. It selects the first entry whose value, scaled by kFixedOne, equals the stored
// value. If no entry is enabled, that is fatal. If none matches, a warning is shown and the first
// item is selected.
void fillListCombo(int column, QComboBox *box, int slot) {
    const ParameterRecord &rec = *parameterRecord(slot);
    box->clear();
    const size_t c = size_t(settingColumnOf(column));
    const FixedPoint value = columnValue(slot, column, false);
    const ValueList &list = rec.valueStr;
    const int count = qBound(0, int(list.total), kMaxListItems);
    int selected = -1;
    for (int i = 1; i <= count; ++i) {
        if (!list.enableA[size_t(i)][c])
            continue;
        addComboItem(box, list.strarray[size_t(i)], list.trvalue[size_t(i)]);
        if (selected < 0 && FixedPoint(list.trvalue[size_t(i)]) * kFixedOne == value)
            selected = box->count() - 1;
    }
    if (box->count() == 0)
        fatalProgramError(QStringLiteral("No enabled items in list."));
    if (selected < 0) {
        showWarning(QStringLiteral("Parameter setting disabled: ") + rec.title);
        selected = 0;
    }
    box->setCurrentIndex(selected);
    box->setToolTip(box->currentText());
}

}  // namespace

void setControlTag(QObject *control, int tag) {
    if (control)
        control->setProperty(kTagProperty, tag);
}

// A null control, or one never tagged, gives 0.
int controlTag(const QObject *control) { return control ? control->property(kTagProperty).toInt() : 0; }

// The tag must name a list parameter, or the program ends. The enabled state is set before the
// mode is handled.
void bindListCombo(int column, QComboBox *box, int mode) {
    if (!box)
        return;
    const int slot = controlTag(box);
    if (!isListParameter(slot))
        fatalProgramError(QStringLiteral("Combo tag number is invalid."));
    box->setEnabled(isParameterEditable(slot, column, 2));
    if (isParameterAvailable(slot, column, 2)) {
        if (mode == 1) {
            if (!parameterRecord(slot)->monitorOnly) {
                // When the selected item carries kNoValue, nothing is stored.
                const int value = comboSelectedValue(box, kNoValue);
                if (value != kNoValue)
                    storeColumnValue(slot, column, true, FixedPoint(value) * kFixedOne);
            }
        } else if (mode == 0) {
            fillListCombo(column, box, slot);
        }
    } else {
        showUnavailableItem(box);
    }
    // The height follows the item count up to the limit: 3 items show 3 rows, 12 items show 8.
    box->setMaxVisibleItems(qMin(box->count(), kMaxDropDownCount));
}

// An unavailable parameter shows "-" and returns before the mode is handled, so nothing is stored
// from it.
void bindValueEdit(int column, QLineEdit *edit, bool withHint, int mode) {
    if (!edit)
        return;
    const int slot = controlTag(edit);
    if (!isEditParameter(slot))
        fatalProgramError(QStringLiteral("Edit tag number is invalid."));
    edit->setEnabled(isParameterEditable(slot, column, 2));
    if (!isParameterAvailable(slot, column, 2)) {
        edit->setText(QStringLiteral("-"));
        return;
    }
    if (mode == 1) {
        if (!parameterRecord(slot)->monitorOnly)
            storeEditText(slot, column, edit);
    } else if (mode == 0) {
        showParameterValue(slot, column, edit);
        if (withHint)
            showParameterRangeHint(slot, column, edit);
    }
}

// When a binding has both controls, the combo box wins and the edit is left alone.
void bindParameterControl(int column, const ParameterBinding &prmEdit, bool withHint, int mode) {
    if (prmEdit.comboBox)
        bindListCombo(column, prmEdit.comboBox, mode);
    else
        bindValueEdit(column, prmEdit.editBox, withHint, mode);
}

// Unlike bindListCombo, a sender that is not a tagged list combo is ignored here rather than
// fatal.
void storeComboValue(int column, QObject *sender) {
    QComboBox *box = asComboBox(sender);
    if (box && isListParameter(controlTag(box)))
        bindListCombo(column, box, 1);
}

// The text is normalized first, so the stored value matches what the edit then shows. A tag that
// is no edit parameter returns silently.
void storeEditValue(int column, QLineEdit *edit, bool withHint) {
    if (!edit)
        return;
    const int slot = controlTag(edit);
    if (!isEditParameter(slot))
        return;
    if (isTextParameter(slot))
        normalizeTextEdit(edit);
    else
        normalizeNumericEdit(slot, column, edit);
    bindValueEdit(column, edit, withHint, 1);
}

void showParameterValue(int slot, int column, QLineEdit *control) {
    if (control)
        control->setText(parameterEditText(slot, column));
}

void storeEditText(int slot, int column, QLineEdit *control) {
    if (control)
        storeEditText(slot, column, control->text());
}

void normalizeNumericEdit(int slot, int column, QLineEdit *control) {
    if (control)
        control->setText(normalizeNumericText(slot, column, control->text()));
}

void normalizeTextEdit(QLineEdit *control) {
    if (control)
        control->setText(normalizeTextValue(control->text()));
}

void showParameterRangeHint(int slot, int column, QWidget *control) {
    if (!control)
        return;
    if (const auto hint = parameterRangeHintText(slot, column))
        control->setToolTip(*hint);
}

// Does nothing at all without an Enter handler. Text parameters filter the key alone. Numeric ones
// may also rewrite the edit's text, which is written back only when it changed.
void handleParameterEditKey(QObject *sender, QChar &key, const EnterHandler &onEnter) {
    if (!onEnter)
        return;
    if (QLineEdit *edit = asEdit(sender); edit && isEditParameter(controlTag(edit))) {
        const int slot = controlTag(edit);
        if (isTextParameter(slot)) {
            textKeyFilter(key);
        } else {
            QString text = edit->text();
            numericKeyFilter(slot, text, key);
            if (text != edit->text())
                edit->setText(text);
        }
    }
    // Enter is consumed and passed to onEnter for any sender, even one that is not a tagged edit.
    if (key == kKeyReturn) {
        key = kKeyNone;
        onEnter(sender);
    }
}

ParameterEditKeyHandler::ParameterEditKeyHandler(EnterHandler onEnter, QObject *parent)
    : QObject(parent), m_onEnter(std::move(onEnter)) {}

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
    // The original key is kept to tell whether the filter consumed it, left it alone or replaced
    // it.
    const QChar typed = key;
    handleParameterEditKey(watched, key, m_onEnter);
    if (key == kKeyNone)
        return true;
    // An unchanged key goes on to the line edit's normal handling.
    if (key == typed)
        return QObject::eventFilter(watched, event);
    // The filter changed the key (a capital for a small letter): type the new one instead.
    if (QLineEdit *edit = asEdit(watched))
        edit->insert(QString(key));
    return true;
}

int fillSignalCombos(const QList<QComboBox *> &combos, int lastIndex, bool withLists) {
    // last is capped at the list's final index. A negative lastIndex or an empty list clears and
    // fills nothing.
    const int last = qMin(lastIndex, int(combos.size()) - 1);
    for (int i = 0; i <= last; ++i)
        if (combos[i])
            combos[i]->clear();
    int added = 0;
    for (const LegacySignalPosition &pair : buildSignalOrder()) {
        const ParameterRecord *rec = signalRecord(pair.num);
        if (!rec || !isSignalAvailable(pair.num) || (isListSignal(pair.num) && !withLists) || rec->monitorOnly ||
            rec->isContinuation)
            continue;
        for (int i = 0; i <= last; ++i) {
            if (!combos[i])
                continue;
            addComboItem(combos[i], rec->title, pair.num);
            // Counts items across all combos, so 5 signals in 3 combos give 15.
            ++added;
        }
    }
    if (added == 0)
        showWarning(QStringLiteral("No signals are available."));
    return added;
}

// Only a printer with a non-empty name counts.
bool printerAvailable() {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    return std::any_of(printers.begin(), printers.end(), [](const QPrinterInfo &p) { return !p.printerName().isEmpty(); });
}

bool handleSysCommand(QWidget *form, SysCommand command, const QWidget *mainWindow) {
    if (!form)
        return false;
    // Applies only to a modal form, or when the main window is missing or hidden. Otherwise the
    // caller handles the command.
    const bool mainHidden = !mainWindow || !mainWindow->isVisible();
    if (!form->isModal() && !mainHidden)
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    switch (command) {
    case SysCommand::Minimize:
        for (QWidget *window : windows)
            if (window->isVisible())
                window->setWindowState(window->windowState() | Qt::WindowMinimized);
        // Minimize takes every visible top-level window down together and reports the command
        // handled. Restore un-minimizes them but still returns false.
        return true;
    case SysCommand::Restore:
        for (QWidget *window : windows)
            if (window->isVisible() && (window->windowState() & Qt::WindowMinimized))
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        return false;
    case SysCommand::Other:
        break;
    }
    return false;
}

}  // namespace kln2
