#pragma once

// Character sets and string routines.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <bitset>

namespace kln2 {

using StringArray = QStringList;
// A set of character codes 0..255; characters above 255 are never in a set.
using CharSet = std::bitset<256>;
CharSet makeCharSet(QStringView characters);

bool isCharInSet(QChar ch, const CharSet &set);
void removeChars(const QString &text, const CharSet &set, QString &result);
// Moves the first `count` characters of `text` into `head`.
void cutLeft(QString &text, int count, QString &head);
void appendWithSeparator(QString &text, const QString &item, const QString &separator);
// Letter case is ignored; an empty prefix or suffix counts as present.
bool removePrefix(QString &text, const QString &prefix);
bool removeSuffix(QString &text, const QString &suffix);
// Splits at the first `separator`: `head` gets what is before it, `text` keeps what follows.
// With `trim`, blanks and control characters are cut from the head, and from the ends of
// `text` except where that end is the separator itself (so blank and tab separators work).
bool splitFirst(const QString &separator, QString &text, QString &head, bool trim);
// Flags: 1 keep the rest after the last separator as a part, 2 skip empty parts, 4 trim.
// `text` is consumed.
bool splitToStringArray(const QString &separator, QString &text, StringArray &parts, quint8 flags);
// Cuts characters up to the blank (code 32) from both ends.
QString trimBlanks(const QString &text);

}  // namespace kln2
