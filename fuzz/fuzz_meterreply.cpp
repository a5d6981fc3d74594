// Feeds arbitrary bytes to the bench-meter reply check as the answer to each command line the
// factory test sends (the first byte picks the line, the rest is what the meter sent, cut to the
// receive buffer as the link cuts it). The program's locale is German, so a reading that
// depended on it would read a comma where the meter writes a point.
//
// Besides the sanitizers it checks the promises of the check:
// - no data, too few bytes, a wrong echo and a good reply are told apart exactly as the
//   expected text says;
// - a query's reading is the number the C library reads from the text between the echo and the
//   first line end, and nothing after that line end changes it.

#include "diagnostics/meterreply.h"
#include "diagnostics/benchmeterlink.h"

#include <QByteArray>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace kln2;

const MeterCommandLine &commandLine(unsigned char pick) {
    static const MeterCommandLine lines[] = {
        MeterLines::funcCurrAc(),   MeterLines::currRangeAutoOff(), MeterLines::currRange2(),
        MeterLines::funcVoltAc(),   MeterLines::voltRangeAutoOn(),  MeterLines::checkCurrent(),
        MeterLines::checkVoltage(), MeterLines::fetch(),            MeterLines::reset(),
    };
    return lines[pick % (sizeof lines / sizeof lines[0])];
}

// The reading text: after the echo and its line feed, up to the first line end.
std::string readingText(const QByteArray &reply) {
    if (reply.size() <= kMeterReadingOffset)
        return {};
    QByteArray text = reply.mid(kMeterReadingOffset);
    const qsizetype cr = text.indexOf('\r');
    const qsizetype lf = text.indexOf('\n');
    qsizetype end = text.size();
    if (cr >= 0)
        end = std::min(end, cr);
    if (lf >= 0)
        end = std::min(end, lf);
    // Blanks around the number are no part of it, Latin-1's own blanks (NEL, no-break space) too.
    std::string reading = text.first(end).toStdString();
    const auto blank = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == ' ' || (u >= '\t' && u <= '\r') || u == 0x85 || u == 0xA0;
    };
    while (!reading.empty() && blank(reading.back()))
        reading.pop_back();
    std::size_t first = 0;
    while (first < reading.size() && blank(reading[first]))
        ++first;
    return reading.substr(first);
}

bool sameCheck(const MeterReplyCheck &a, const MeterReplyCheck &b) {
    return a.fault == b.fault && (a.value == b.value || (std::isnan(a.value) && std::isnan(b.value)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const MeterCommandLine &line = commandLine(data[0]);
    const QByteArray reply =
        QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).first(
            std::min<qsizetype>(qsizetype(size - 1), kMeterReplyBufferSize));
    const MeterReplyCheck check = checkMeterReply(reply, line.expected, line.mode);

    if ((check.fault == MeterReplyFault::NoData) != reply.isEmpty())
        std::abort();
    if (reply.isEmpty())
        return 0;

    if (line.mode == MeterMode::SetUp) {
        const bool shortReply = reply.size() < line.expected.size();
        const MeterReplyFault expected = shortReply                         ? MeterReplyFault::NotEnoughData
                                         : reply.startsWith(line.expected) ? MeterReplyFault::None
                                                                             : MeterReplyFault::Incorrect;
        if (check.fault != expected || check.value != 0)
            std::abort();
        return 0;
    }

    if ((check.fault == MeterReplyFault::NotEnoughData) != (reply.size() < kMeterQueryReplyMinimum))
        std::abort();
    if (check.fault == MeterReplyFault::NotEnoughData)
        return 0;
    if (check.fault == MeterReplyFault::None) {
        if (!std::isfinite(check.value))
            std::abort();
        const std::string text = readingText(reply);
        char *end = nullptr;
        const double reference = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || reference != check.value)
            std::abort();
    } else if (check.fault != MeterReplyFault::Incorrect || check.value != 0) {
        std::abort();
    }

    // Whatever follows the reading's line end is another answer's business.
    const qsizetype lineEnd = [&reply] {
        for (qsizetype i = kMeterReadingOffset; i < reply.size(); ++i)
            if (reply[i] == '\r' || reply[i] == '\n')
                return i;
        return qsizetype(-1);
    }();
    if (lineEnd >= 0) {
        QByteArray other = reply.first(lineEnd + 1);
        other.append("FETC?\n-7.5\n");
        if (!sameCheck(checkMeterReply(other, line.expected, line.mode), check))
            std::abort();
    }
    return 0;
}
