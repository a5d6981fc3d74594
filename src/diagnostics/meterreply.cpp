/*
 * Checks meter replies as bytes without any I/O: checkMeterReply sorts a reply into a fault or a
 * pass, and for queries hands the bytes to parseMeterReading, which extracts the reading.
 * meterReplyFaultText turns a fault into the operator's message.
 */
#include "diagnostics/meterreply.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace kln2 {

std::optional<double> parseMeterReading(QByteArrayView reply) {
    // A reply of six bytes or fewer holds no reading after the echo and its line feed.
    if (reply.size() <= kMeterReadingOffset)
        return std::nullopt;
    QByteArrayView text = reply.sliced(kMeterReadingOffset);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the first line counts: FETC?\n 12.5 \r\n leaves " 12.5 ", which trimming makes
        // 12.5.
        if (text[i] == '\r' || text[i] == '\n') {
            text = text.first(i);
            break;
        }
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The C locale reads "." as every meter writes its numbers; a comma is never a thousands
    // separator here: "1,000" from a meter set to a comma is one, not a thousand.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(QString::fromLatin1(text), &ok);
    // A value that converts to infinity or NaN is refused like text that does not convert.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

MeterReplyCheck checkMeterReply(QByteArrayView reply, QByteArrayView expected, MeterMode mode) {
    MeterReplyCheck check;
    if (reply.isEmpty()) {
        check.fault = MeterReplyFault::NoData;
        return check;
    }
    if (mode == MeterMode::Query) {
        // In query mode expected is not used; the length and the reading decide.
        if (reply.size() < kMeterQueryReplyMinimum) {
            check.fault = MeterReplyFault::NotEnoughData;
            return check;
        }
        const std::optional<double> value = parseMeterReading(reply);
        if (!value)
            check.fault = MeterReplyFault::Incorrect;
        else
            check.value = *value;
        return check;
    }
    if (reply.size() < expected.size()) {
        check.fault = MeterReplyFault::NotEnoughData;
        return check;
    }
    // Bytes after the expected ones are not looked at, so a longer reply with the right start
    // passes.
    if (reply.first(expected.size()) != expected)
        check.fault = MeterReplyFault::Incorrect;
    return check;
}

const char *meterReplyFaultText(MeterReplyFault fault) {
    switch (fault) {
    case MeterReplyFault::None: return "";
    case MeterReplyFault::NoData: return "No data received from the meter!";
    case MeterReplyFault::NotEnoughData: return "Not enough data received from the meter!";
    case MeterReplyFault::Incorrect: return "Incorrect response received from Meter!";
    }
    return "";
}

}  // namespace kln2
