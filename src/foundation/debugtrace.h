#pragma once

// The debug trace of the shared routines.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kln2 {

// Written to qDebug only in builds with KLN2_DEBUG_TRACE defined; otherwise they do nothing.

void debugTrace(const QString &text);
void debugTraceFormat(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
void debugTraceDump(const QByteArray &data, int count, const QString &prefix);
// The text debugTraceDump writes: the prefix, then "0x%.2x (c) " for each byte, c being the
// byte as a character when printable and "." otherwise.
QString debugTraceDumpText(const QByteArray &data, int count, const QString &prefix);

}  // namespace kln2
