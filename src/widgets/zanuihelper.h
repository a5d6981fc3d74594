#pragma once

// Routines every window uses to fill, read and guard its controls: combo boxes whose items
// carry an integer value, enabling a whole group of controls, key filtering, and writing a
// control's text or visibility only when it changes. Every routine accepts a null control and
// then does nothing or returns its "nothing" result.
//
// The value -1 means "no value" throughout: it is never stored by AddComboItem, a search for
// it finds nothing, and an item that carries it reads as the caller's default.
//
// The "Cx" names are the same routines: the program has one combo box class.

#include "foundation/zanshared.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QObject;
class QTabWidget;
class QWidget;

namespace kln2 {

void AddComboItem(QComboBox *box, const QString &text, int value);
// The integer an item carries; 0 for a null box, an index outside the list or an item
// without value.
qint64 ComboObjectAt(const QComboBox *box, int index);
bool IsComboIndexValid(const QComboBox *box, int index);
int ComboValueAt(const QComboBox *box, int index, int defaultValue);
int ComboSelectedValue(const QComboBox *box, int defaultValue);
bool ComboSelectIndex(QComboBox *box, int index);
// Index of the first item carrying `value`; -1 when there is none or `value` is -1.
int CxComboIndexOfValue(const QComboBox *box, int value);
// Selects the first item carrying `value`; without one the selection stays as it was.
bool CxComboSelectValue(QComboBox *box, int value);

inline void AddCxComboItem(QComboBox *box, const QString &text, int value) { AddComboItem(box, text, value); }
inline qint64 CxComboObjectAt(const QComboBox *box, int index) { return ComboObjectAt(box, index); }
inline bool IsCxComboIndexValid(const QComboBox *box, int index) { return IsComboIndexValid(box, index); }
inline int CxComboValueAt(const QComboBox *box, int index, int defaultValue) {
    return ComboValueAt(box, index, defaultValue);
}
inline int CxComboSelectedValue(const QComboBox *box, int defaultValue) {
    return ComboSelectedValue(box, defaultValue);
}
inline bool CxComboSelectIndex(QComboBox *box, int index) { return ComboSelectIndex(box, index); }

QComboBox *AsComboBox(QObject *object);
QLineEdit *AsEdit(QObject *object);

// Enables or disables the control and its direct children (recursively with `recursive`,
// never into edits). Edits also get grey text while disabled and black text while enabled.
void SetControlsDisabled(QWidget *control, bool disabled, bool recursive);
// The same for the current page, then the page control itself; nothing without a page.
void SetPageControlDisabled(QTabWidget *pages, bool disabled, bool recursive);
void SetPanelDisabled(QWidget *panel, bool disabled, bool recursive);

// The text of labels, edits, buttons, group boxes and editable combo boxes (the window title
// of other widgets), set only when it differs, letter case included.
void SetTextIfChanged(QWidget *control, const QString &text);
void SetVisibleIfChanged(QWidget *control, bool visible);

// True when the key is allowed; a key outside the set becomes #0, which drops the keystroke.
bool KeyFilter(QChar &key, const ZanCharSet &allowed);

// Rewrites the edit's text as a whole number within minValue..maxValue (the default when the
// text is no number).
void NormalizeIntEdit(QLineEdit *edit, qint32 defaultValue, qint32 minValue, qint32 maxValue, quint8 flags);
// Rewrites the edit's text as four numbers 0..255 joined with "."; an empty entry becomes
// `defaultText`.
void NormalizeIpEdit(QLineEdit *edit, const QString &defaultText);

}  // namespace kln2
