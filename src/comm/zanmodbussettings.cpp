/*
 * Turns the stored Modbus master settings into the values the serial and TCP code needs, and
 * parses the setup window's texts back into them. The Get methods work out their results each time
 * they are called and never change the record. Each FromText setter changes its field only when
 * the text matches; otherwise the field keeps its earlier value.
 */
#include "comm/zanmodbussettings.h"

#include "foundation/integertext.h"

#include <optional>

namespace kln2 {

namespace {

// Negative values and values above maximum are refused. parseIntegerText yields a qint32, so a
// maximum of 0x7FFFFFFF takes any non-negative result, while 0xFFFF turns away a port such as
// 70000.
std::optional<quint32> unsignedFromText(const QString &text, quint32 maximum) {
    const std::optional<qint32> value = parseIntegerText(text);
    if (!value || *value < 0 || quint32(*value) > maximum)
        return std::nullopt;
    return quint32(*value);
}

}  // namespace

QString TZanModbus_Settings::GetSerialPortName() const {
    const QString name = SerialPortName.trimmed();
    if (!name.isEmpty())
        return name;
    // SerialPort counts from 1, so port 3 gives /dev/ttyS2. A value of 0 also maps to /dev/ttyS0,
    // so the number never goes below zero.
    return QStringLiteral("/dev/ttyS%1").arg(SerialPort > 0 ? SerialPort - 1 : 0);
}

QString TZanModbus_Settings::GetTcpHost() const {
    qsizetype first = 0;
    qsizetype last = TcpHost.size();
    // Every code point up to 0x20 counts as blank, control characters such as NUL and tab
    // included. Blanks inside the host are kept.
    while (first < last && TcpHost.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && TcpHost.at(last - 1).unicode() <= 0x20)
        --last;
    return TcpHost.mid(first, last - first);
}

QSerialPort::Parity TZanModbus_Settings::GetSerialParity() const {
    switch (SerialParity) {
    case mspNone: return QSerialPort::NoParity;
    case mspEven: return QSerialPort::EvenParity;
    case mspMark: return QSerialPort::MarkParity;
    case mspOdd: return QSerialPort::OddParity;
    case mspSpace: return QSerialPort::SpaceParity;
    }
    // Reached only for a SerialParity value outside the enumeration; it falls back to no parity.
    return QSerialPort::NoParity;
}

QSerialPort::StopBits TZanModbus_Settings::GetSerialStopBits() const {
    switch (SerialStopBits) {
    case msbOne: return QSerialPort::OneStop;
    case msbOneAndOneHalf: return QSerialPort::OneAndHalfStop;
    case msbTwo: return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

void TZanModbus_Settings::SetBetweenCommandsFromText(const QString &text) {
    if (const auto v = unsignedFromText(text, 0x7FFFFFFF))
        Delay.BetweenCommands = *v;
}

void TZanModbus_Settings::SetResponseTimeoutFromText(const QString &text) {
    if (const auto v = unsignedFromText(text, 0x7FFFFFFF))
        Timeout.Response = *v;
}

void TZanModbus_Settings::SetSerialBaudFromText(const QString &text) {
    if (const auto v = unsignedFromText(text, 0x7FFFFFFF))
        SerialBaud = *v;
}

void TZanModbus_Settings::SetTcpPortFromText(const QString &text) {
    // Values above 65535 are refused before the narrowing cast, so the cast never wraps.
    if (const auto v = unsignedFromText(text, 0xFFFF))
        TcpPort = quint16(*v);
}

void TZanModbus_Settings::SetSerialParityFromText(const QString &text) {
    static const struct {
        const char *word;
        TZanModbus_SerialParity parity;
    } kWords[] = {{"even", mspEven}, {"mark", mspMark}, {"no", mspNone}, {"odd", mspOdd}, {"space", mspSpace}};
    for (const auto &w : kWords) {
        if (text.contains(QLatin1String(w.word), Qt::CaseInsensitive)) {
            SerialParity = w.parity;
            return;
        }
    }
}

void TZanModbus_Settings::SetSerialStopBitsFromText(const QString &text) {
    // "1.5" is tested first because it also contains "1". Text with none of these leaves
    // SerialStopBits unchanged.
    if (text.contains(QLatin1String("1.5")))
        SerialStopBits = msbOneAndOneHalf;
    else if (text.contains(QLatin1Char('1')))
        SerialStopBits = msbOne;
    else if (text.contains(QLatin1Char('2')))
        SerialStopBits = msbTwo;
}

}  // namespace kln2
