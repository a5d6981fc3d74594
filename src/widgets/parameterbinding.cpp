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

const char *const kTagProperty = "Tag";
constexpr int kMaxDropDownCount = 8;
constexpr int kNoValue = -1;

// The item of a parameter that is not available here: it carries "no value", which
// AddComboItem refuses, so it is added directly.
void showUnavailableItem(QComboBox *box) {
    box->clear();
    box->addItem(QStringLiteral("-"), kNoValue);
    box->setCurrentIndex(0);
}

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

void setControlTag(QObject *Control, int Tag) {
    if (Control)
        Control->setProperty(kTagProperty, Tag);
}

int controlTag(const QObject *Control) { return Control ? Control->property(kTagProperty).toInt() : 0; }

void bindListCombo(int Column, QComboBox *Box, int Mode) {
    if (!Box)
        return;
    const int slot = controlTag(Box);
    if (!isListParameter(slot))
        fatalProgramError(QStringLiteral("Combo tag number is invalid."));
    Box->setEnabled(isParameterEditable(slot, Column, 2));
    if (isParameterAvailable(slot, Column, 2)) {
        if (Mode == 1) {
            if (!parameterRecord(slot)->monitorOnly) {
                const int value = comboSelectedValue(Box, kNoValue);
                if (value != kNoValue)
                    storeColumnValue(slot, Column, true, FixedPoint(value) * kFixedOne);
            }
        } else if (Mode == 0) {
            fillListCombo(Column, Box, slot);
        }
    } else {
        showUnavailableItem(Box);
    }
    Box->setMaxVisibleItems(qMin(Box->count(), kMaxDropDownCount));
}

void bindValueEdit(int Column, QLineEdit *Edit, bool WithHint, int Mode) {
    if (!Edit)
        return;
    const int slot = controlTag(Edit);
    if (!isEditParameter(slot))
        fatalProgramError(QStringLiteral("Edit tag number is invalid."));
    Edit->setEnabled(isParameterEditable(slot, Column, 2));
    if (!isParameterAvailable(slot, Column, 2)) {
        Edit->setText(QStringLiteral("-"));
        return;
    }
    if (Mode == 1) {
        if (!parameterRecord(slot)->monitorOnly)
            storeEditText(slot, Column, Edit);
    } else if (Mode == 0) {
        showParameterValue(slot, Column, Edit);
        if (WithHint)
            showParameterRangeHint(slot, Column, Edit);
    }
}

void bindParameterControl(int Column, const ParameterBinding &PrmEdit, bool WithHint, int Mode) {
    if (PrmEdit.comboBox)
        bindListCombo(Column, PrmEdit.comboBox, Mode);
    else
        bindValueEdit(Column, PrmEdit.editBox, WithHint, Mode);
}

void storeComboValue(int Column, QObject *Sender) {
    QComboBox *box = asComboBox(Sender);
    if (box && isListParameter(controlTag(box)))
        bindListCombo(Column, box, 1);
}

void storeEditValue(int Column, QLineEdit *Edit, bool WithHint) {
    if (!Edit)
        return;
    const int slot = controlTag(Edit);
    if (!isEditParameter(slot))
        return;
    if (isTextParameter(slot))
        normalizeTextEdit(Edit);
    else
        normalizeNumericEdit(slot, Column, Edit);
    bindValueEdit(Column, Edit, WithHint, 1);
}

void showParameterValue(int Slot, int Column, QLineEdit *Control) {
    if (Control)
        Control->setText(parameterEditText(Slot, Column));
}

void storeEditText(int Slot, int Column, QLineEdit *Control) {
    if (Control)
        storeEditText(Slot, Column, Control->text());
}

void normalizeNumericEdit(int Slot, int Column, QLineEdit *Control) {
    if (Control)
        Control->setText(normalizeNumericText(Slot, Column, Control->text()));
}

void normalizeTextEdit(QLineEdit *Control) {
    if (Control)
        Control->setText(normalizeTextValue(Control->text()));
}

void showParameterRangeHint(int Slot, int Column, QWidget *Control) {
    if (!Control)
        return;
    if (const auto hint = parameterRangeHintText(Slot, Column))
        Control->setToolTip(*hint);
}

void handleParameterEditKey(QObject *Sender, QChar &Key, const EnterHandler &OnEnter) {
    if (!OnEnter)
        return;
    if (QLineEdit *edit = asEdit(Sender); edit && isEditParameter(controlTag(edit))) {
        const int slot = controlTag(edit);
        if (isTextParameter(slot)) {
            textKeyFilter(Key);
        } else {
            QString text = edit->text();
            numericKeyFilter(slot, text, Key);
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
    handleParameterEditKey(watched, key, m_onEnter);
    if (key == kKeyNone)
        return true;
    if (key == typed)
        return QObject::eventFilter(watched, event);
    // The filter changed the key (a capital for a small letter): type the new one instead.
    if (QLineEdit *edit = asEdit(watched))
        edit->insert(QString(key));
    return true;
}

int fillSignalCombos(const QList<QComboBox *> &Combos, int LastIndex, bool WithLists) {
    const int last = qMin(LastIndex, int(Combos.size()) - 1);
    for (int i = 0; i <= last; ++i)
        if (Combos[i])
            Combos[i]->clear();
    int added = 0;
    for (const LegacySignalPosition &pair : buildSignalOrder()) {
        const ParameterRecord *rec = signalRecord(pair.num);
        if (!rec || !isSignalAvailable(pair.num) || (isListSignal(pair.num) && !WithLists) || rec->monitorOnly ||
            rec->isContinuation)
            continue;
        for (int i = 0; i <= last; ++i) {
            if (!Combos[i])
                continue;
            addComboItem(Combos[i], rec->title, pair.num);
            ++added;
        }
    }
    if (added == 0)
        showWarning(QStringLiteral("No signals are available."));
    return added;
}

bool printerAvailable() {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    return std::any_of(printers.begin(), printers.end(), [](const QPrinterInfo &p) { return !p.printerName().isEmpty(); });
}

bool handleSysCommand(QWidget *Form, SysCommand Command, const QWidget *MainWindow) {
    if (!Form)
        return false;
    const bool mainHidden = !MainWindow || !MainWindow->isVisible();
    if (!Form->isModal() && !mainHidden)
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    switch (Command) {
    case SysCommand::Minimize:
        for (QWidget *window : windows)
            if (window->isVisible())
                window->setWindowState(window->windowState() | Qt::WindowMinimized);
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
