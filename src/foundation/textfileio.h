#pragma once

// Small 8-bit text files read and written line by line.

#include <QString>
#include <QtGlobal>

class QFile;

namespace kln2 {

// 8-bit text; bytes map one to one onto the first 256 characters, so nothing read is lost.

bool openTextForRead(const QString &fileName, QFile &file);
bool openTextForWrite(const QString &fileName, QFile &file);
// The next line without its line end (CR LF or LF); at most 64 KiB of a line are kept.
// Flags: 2 trims it; 1 requires `prefix` (letter case ignored), which is removed, and refuses
// (false) a line without it after consuming it. False at the end of the file.
bool readTextLine(QFile &file, QString &line, const QString &prefix, quint8 flags);
bool closeTextFile(QFile &file);
// Copies through a temporary file beside the target, so a failed copy leaves the target as
// it was.
bool copyFileSafe(const QString &source, const QString &target, bool failIfExists);

}  // namespace kln2
