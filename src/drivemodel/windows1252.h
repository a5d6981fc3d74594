#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kln2 {

// The program's text files carry 8-bit Windows-1252 text whatever the system's locale is,
// so a file moves between machines unchanged. These two routines are the only translation
// between that byte form and the program's strings.

// Every byte has a character: the five bytes 1252 leaves unassigned (81, 8D, 8F, 90, 9D)
// read as the control characters of the same number, as Windows reads them.
QString decodeWindows1252(QByteArrayView bytes);

// A character 1252 cannot hold is written as "?"; everything decode gives back encodes to
// the same byte.
QByteArray encodeWindows1252(QStringView text);

}  // namespace kln2
