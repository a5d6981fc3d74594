/*
 * Helpers for combo boxes, enabled and visible state, control texts and the normalising of
 * line-edit input. Combo items carry an int in their user data, and kNoValue marks "no value" on
 * both the storing and the reading side. Each setter changes a widget only when its state actually
 * differs. setControlsDisabled walks a control's direct children, and setPageControlDisabled and
 * setPanelDisabled pass their work to it.
 */
#include "foundation/numbertext.h"
#include "foundation/textroutines.h"
#include "widgets/uihelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTabWidget>

namespace kln2 {

namespace {

// addComboItem refuses items with this value and comboIndexOfValue never matches it; when read
// back it turns into the caller's default.
constexpr int kNoValue = -1;

QVariant itemData(const QComboBox *box, int index) { return box->itemData(index, Qt::UserRole); }

// The widget's own enabled flag: Qt's isEnabled() is also false under a disabled parent.
bool ownEnabled(const QWidget *widget) { return !widget->testAttribute(Qt::WA_ForceDisabled); }

// The widget's own flag is compared, so a child under a disabled parent still gets its own flag
// changed when asked.
void setEnabledIfChanged(QWidget *widget, bool enabled) {
    if (ownEnabled(widget) != enabled)
        widget->setEnabled(enabled);
}

// The colour goes into all three palette groups, so the text keeps it whatever the window's focus
// state; the palette is set again only when some group differs.
void setEditTextColour(QLineEdit *edit, bool disabled) {
    const QColor colour = disabled ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                                   : QColor(Qt::black);
    QPalette palette = edit->palette();
    bool changed = false;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (palette.color(group, QPalette::Text) != colour) {
            palette.setColor(group, QPalette::Text, colour);
            changed = true;
        }
    }
    if (changed)
        edit->setPalette(palette);
}

}  // namespace

void addComboItem(QComboBox *box, const QString &text, int value) {
    if (!box || value == kNoValue)
        return;
    box->addItem(text, value);
}

qint64 comboObjectAt(const QComboBox *box, int index) {
    if (!isComboIndexValid(box, index))
        return 0;
    const QVariant data = itemData(box, index);
    // An item without data gives 0, not kNoValue, so comboValueAt returns 0 for it rather than the
    // default.
    return data.isValid() ? data.toLongLong() : 0;
}

bool isComboIndexValid(const QComboBox *box, int index) { return box && index >= 0 && index < box->count(); }

int comboValueAt(const QComboBox *box, int index, int defaultValue) {
    if (!isComboIndexValid(box, index))
        return defaultValue;
    const auto value = static_cast<int>(comboObjectAt(box, index));
    return value == kNoValue ? defaultValue : value;
}

int comboSelectedValue(const QComboBox *box, int defaultValue) {
    if (!box)
        return defaultValue;
    return comboValueAt(box, box->currentIndex(), defaultValue);
}

bool comboSelectIndex(QComboBox *box, int index) {
    if (!isComboIndexValid(box, index))
        return false;
    box->setCurrentIndex(index);
    // The return value reports whether the box really shows that index afterwards.
    return box->currentIndex() == index;
}

int comboIndexOfValue(const QComboBox *box, int value) {
    if (!box || box->count() == 0 || value == kNoValue)
        return -1;
    // The first matching item wins when several carry the same value.
    for (int i = 0; i < box->count(); ++i) {
        const QVariant data = itemData(box, i);
        if (data.isValid() && data.toLongLong() == value)
            return i;
    }
    return -1;
}

bool selectComboValue(QComboBox *box, int value) {
    const int index = comboIndexOfValue(box, value);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    return box->currentIndex() == index;
}

QComboBox *asComboBox(QObject *object) { return qobject_cast<QComboBox *>(object); }

QLineEdit *asEdit(QObject *object) { return qobject_cast<QLineEdit *>(object); }

// Disables or enables the control itself first, then its direct children. A line edit also gets
// its text colour changed. When recursive is set, a child that has children of its own is walked
// the same way. Any other child only gets its own flag changed.
void setControlsDisabled(QWidget *control, bool disabled, bool recursive) {
    if (!control)
        return;
    setEnabledIfChanged(control, !disabled);
    const auto children = control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow())
            continue;  // a dialog or popup owned by the control is no part of it
        if (auto *edit = qobject_cast<QLineEdit *>(child)) {
            setEnabledIfChanged(edit, !disabled);
            setEditTextColour(edit, disabled);
        } else if (recursive && !child->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()) {
            setControlsDisabled(child, disabled, recursive);
        } else {
            setEnabledIfChanged(child, !disabled);
        }
    }
}

// Only the page now shown is walked; the other pages keep their own flags, and the tab widget
// itself follows.
void setPageControlDisabled(QTabWidget *pages, bool disabled, bool recursive) {
    if (!pages || !pages->currentWidget())
        return;
    setControlsDisabled(pages->currentWidget(), disabled, recursive);
    setEnabledIfChanged(pages, !disabled);
}

void setPanelDisabled(QWidget *panel, bool disabled, bool recursive) { setControlsDisabled(panel, disabled, recursive); }

bool setTextIfChanged(QWidget *control, const QString &text) {
    if (!control)
        return false;
    // Letter case counts: "ONLINE" replaces "Online".
    const auto set = [&text](const QString &current, auto apply) {
        if (current == text)
            return false;
        apply();
        return true;
    };
    // The casts are tried in order, and any other widget falls through to its window title. A
    // combo box that is not editable is left as it is and gives false.
    if (auto *label = qobject_cast<QLabel *>(control))
        return set(label->text(), [&] { label->setText(text); });
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return set(edit->text(), [&] { edit->setText(text); });
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return set(button->text(), [&] { button->setText(text); });
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return set(group->title(), [&] { group->setTitle(text); });
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->isEditable() && set(combo->currentText(), [&] { combo->setEditText(text); });
    return set(control->windowTitle(), [&] { control->setWindowTitle(text); });
}

void setVisibleIfChanged(QWidget *control, bool visible) {
    // isHidden() equals visible exactly when the state differs, e.g. hidden and visible=true.
    if (control && control->isHidden() == visible)
        control->setVisible(visible);
}

bool keyFilter(QChar &key, const CharSet &allowed) {
    if (isCharInSet(key, allowed))
        return true;
    // The rejected key becomes a null character, so the caller drops it.
    key = QChar(0);
    return false;
}

void normalizeIntEdit(QLineEdit *edit, qint32 defaultValue, qint32 minValue, qint32 maxValue, quint8 flags) {
    if (!edit)
        return;
    QString text;
    normalizeIntText(edit->text(), minValue, maxValue, text, flags, defaultValue);
    // The normalised text is written back even when it equals the old text.
    edit->setText(text);
}

void normalizeIpEdit(QLineEdit *edit, const QString &defaultText) {
    if (!edit)
        return;
    QString text = trimBlanks(edit->text());
    if (text.isEmpty()) {
        edit->setText(defaultText);
        return;
    }
    StringArray parts;
    splitToStringArray(QStringLiteral("."), text, parts, 1 | 4);
    QStringList numbers;
    for (int i = 0; i < 4; ++i) {
        const int value = i < parts.size() ? textToIntClamped(parts[i], 0, 0, 255, kInvariantForm) : 0;
        numbers << QString::number(value);
    }
    edit->setText(numbers.join(QLatin1Char('.')));
}

}  // namespace kln2
