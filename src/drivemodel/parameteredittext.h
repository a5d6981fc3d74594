#pragma once

// The text side of parameter edit boxes: which keys an edit takes, how a typed text is
// brought into shape before it is stored, and how a text is stored into a value column.
// The routines that work on the edit controls themselves (parameterbinding.h) are built on these.

#include "drivemodel/modeltypes.h"

#include <QChar>
#include <QString>

namespace kln2 {

// Key codes the filters use: a filter drops a key by turning it into kKeyNone.
inline constexpr QChar kKeyNone = QChar(0);
inline constexpr QChar kKeyBackspace = QChar(8);
inline constexpr QChar kKeyReturn = QChar(13);

// Keys of text parameters: "a".."z" become capitals; backspace, Return, the blank,
// ! # $ % & ( ) * + - . ^ _ @, digits and capitals pass; any other key is dropped.
bool textKeyFilter(QChar &key);

// Keys of numeric parameters. Backspace, "-", digits and the program's decimal separator
// pass (clearing an edit that shows the disabled text first). F, I or O make the edit show
// the disabled text of a type that has one; Return passes; every other key is dropped.
void numericKeyFilter(int slot, QString &editText, QChar &key);

// At most 15 characters, upper case, anything outside the text key set as a blank.
QString normalizeTextValue(const QString &text);

// What a numeric edit shows after it was left: the text read as a number (0 when it is
// none; ":" of a time of day ignored), brought to the step and into the range of Column.
// The disabled text stays as it is.
QString normalizeNumericText(int slot, int column, const QString &text);

// The text an edit shows for the value of Column.
QString parameterEditText(int slot, int column);

// Stores an edit's text into Column, with the edit mark: the disabled text as every chain
// record's disabled value, a text parameter's characters, or the number the text holds
// (nothing when it holds none).
void storeEditText(int slot, int column, const QString &text);
// Two characters per record of the chain, first character in the low byte.
void storeTextParameter(int slot, int column, const QString &text);
void storeNumericText(int slot, int column, const QString &text);

}  // namespace kln2
