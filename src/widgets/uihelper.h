#pragma once

// Routines every window uses to fill, read and guard its controls: combo boxes whose items
// carry an integer value, enabling a whole group of controls, key filtering, and writing a
// control's text or visibility only when it changes. Every routine accepts a null control and
// then does nothing or returns its "nothing" result.
//
// The value -1 means "no value" throughout: it is never stored by addComboItem, a search for
// it finds nothing, and an item that carries it reads as the caller's default.
//
// The "Cx" names are the same routines: the program has one combo box class.

#include "foundation/textroutines.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QObject;
class QTabWidget;
class QWidget;

namespace kln2 {

void addComboItem(QComboBox *box, const QString &text, int value);
// The integer an item carries; 0 for a null box, an index outside the list or an item
// without value.
qint64 comboObjectAt(const QComboBox *box, int index);
bool isComboIndexValid(const QComboBox *box, int index);
int comboValueAt(const QComboBox *box, int index, int defaultValue);
int comboSelectedValue(const QComboBox *box, int defaultValue);
bool comboSelectIndex(QComboBox *box, int index);
// Index of the first item carrying `value`; -1 when there is none or `value` is -1.
int comboIndexOfValue(const QComboBox *box, int value);
// Selects the first item carrying `value`; without one the selection stays as it was.
bool selectComboValue(QComboBox *box, int value);

QComboBox *asComboBox(QObject *object);
QLineEdit *asEdit(QObject *object);

// Enables or disables the control and its direct children (recursively with `recursive`,
// never into edits). Edits also get grey text while disabled and black text while enabled.
void setControlsDisabled(QWidget *control, bool disabled, bool recursive);
// The same for the current page, then the page control itself; nothing without a page.
void setPageControlDisabled(QTabWidget *pages, bool disabled, bool recursive);
void setPanelDisabled(QWidget *panel, bool disabled, bool recursive);

// The text of labels, edits, buttons, group boxes and editable combo boxes (the window title
// of other widgets), set only when it differs, letter case included. Whether it was set.
bool setTextIfChanged(QWidget *control, const QString &text);
void setVisibleIfChanged(QWidget *control, bool visible);

// True when the key is allowed; a key outside the set becomes #0, which drops the keystroke.
bool keyFilter(QChar &key, const CharSet &allowed);

// Rewrites the edit's text as a whole number within minValue..maxValue (the default when the
// text is no number).
void normalizeIntEdit(QLineEdit *edit, qint32 defaultValue, qint32 minValue, qint32 maxValue, quint8 flags);
// Rewrites the edit's text as four numbers 0..255 joined with "."; an empty entry becomes
// `defaultText`.
void normalizeIpEdit(QLineEdit *edit, const QString &defaultText);

}  // namespace kln2
