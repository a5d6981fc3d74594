#pragma once

// The bench meters' replies, as bytes: whether a reply to a set-up or check command is the one
// expected, and the reading a query's reply carries. No port, no window; the meter link and the
// fuzz target both call it.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kln2 {

// How a command line is answered: set-up and check commands by their echo (and the check's
// answer), queries by the echo, a line feed and the reading.
enum class MeterMode { SetUp = 1, Query = 2 };

enum class MeterReplyFault {
    None,
    NoData,         // nothing arrived
    NotEnoughData,  // fewer bytes than the expected reply
    Incorrect,      // other bytes than expected, or a reading that is no number
};

struct MeterReplyCheck {
    MeterReplyFault fault = MeterReplyFault::None;
    double value = 0;  // the reading of a query that passed
};

// What a query's reply must hold at least: the echo "FETC?", a line feed and two more bytes.
inline constexpr qsizetype kMeterQueryReplyMinimum = 8;
// The reading starts after the echo and its line feed.
inline constexpr qsizetype kMeterReadingOffset = 6;
// The bytes a meter's receive buffer keeps between two commands; later ones are dropped.
inline constexpr qsizetype kMeterReplyBufferSize = 1001;

// Checks `reply` (every byte received for the command) against `expected`. Set-up and check
// commands compare the first expected.size() bytes exactly (case-sensitive); queries need at
// least kMeterQueryReplyMinimum bytes and a reading that is a number.
MeterReplyCheck checkMeterReply(QByteArrayView reply, QByteArrayView expected, MeterMode mode);

// The reading of a query's reply: the bytes from kMeterReadingOffset up to the first carriage
// return or line feed, read as a number with "." as decimal separator whatever the locale
// ("+1.234E-3" is 0.001234). Nothing for an empty, non-numeric or non-finite text.
std::optional<double> parseMeterReading(QByteArrayView reply);

// The message the operator sees for a fault, empty for None.
const char *meterReplyFaultText(MeterReplyFault fault);

}  // namespace kln2
