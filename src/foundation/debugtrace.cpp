/*
 * Every routine ends in emitTrace, which writes unquoted text to qDebug only when tracing is
 * compiled in and drops empty text. The format and dump routines also skip building their text
 * when tracing is off.
 */
#include "foundation/debugtrace.h"

#include <QDebug>

#include <cstdarg>

namespace kln2 {

namespace {

#ifdef KLN2_DEBUG_TRACE
constexpr bool kTraceOn = true;
#else
constexpr bool kTraceOn = false;
#endif

void emitTrace(const QString &text) {
    if (kTraceOn && !text.isEmpty())
        qDebug().noquote() << text;
}

}  // namespace

QString debugTraceDumpText(const QByteArray &data, int count, const QString &prefix) {
    QString out = prefix;
    // A negative count dumps nothing, and a count past the end stops at the last byte.
    const qsizetype n = qBound(qsizetype(0), qsizetype(count), data.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto byte = static_cast<quint8>(data[i]);
        const QChar shown = byte >= 32 && byte <= 126 ? QChar(byte) : QLatin1Char('.');
        out += QStringLiteral("0x%1 (%2) ").arg(byte, 2, 16, QLatin1Char('0')).arg(shown);
    }
    return out;
}

void debugTrace(const QString &text) { emitTrace(text); }

void debugTraceFormat(const char *format, ...) {
    if (!kTraceOn || !format)
        return;
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    emitTrace(text);
}

void debugTraceDump(const QByteArray &data, int count, const QString &prefix) {
    if (kTraceOn)
        emitTrace(debugTraceDumpText(data, count, prefix));
}

}  // namespace kln2
