/*
 * Turns the stored link settings into what the serial and TCP code needs (a device path, a trimmed
 * host, Qt's parity and stop-bit values) and applies the setup window's texts to the fields. The
 * text setters check a text first and leave the field unchanged when it does not fit.
 */
#include "comm/modbussettings.h"

#include "foundation/integertext.h"

#include <optional>

namespace kln2 {

namespace {

// Accepts only a number that parses, is not negative and is at most `maximum`; for example "70000"
// against 0xFFFF gives no value, so the TCP port keeps what it had.
std::optional<quint32> unsignedFromText(const QString &text, quint32 maximum) {
    const std::optional<qint32> value = parseIntegerText(text);
    if (!value || *value < 0 || quint32(*value) > maximum)
        return std::nullopt;
    return quint32(*value);
}

}  // namespace

QString ModbusSettings::getSerialPortName() const {
    const QString name = serialPortName.trimmed();
    if (!name.isEmpty())
        return name;
    // Port numbers count from 1 while the device names count from 0: port 1 gives /dev/ttyS0, and
    // port 0 also maps to /dev/ttyS0 instead of a negative suffix.
    return QStringLiteral("/dev/ttyS%1").arg(serialPort > 0 ? serialPort - 1 : 0);
}

QString ModbusSettings::getTcpHost() const {
    qsizetype first = 0;
    qsizetype last = tcpHost.size();
    // Every code point up to 0x20 is cut from both ends, so control characters are removed as well
    // as blanks.
    while (first < last && tcpHost.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && tcpHost.at(last - 1).unicode() <= 0x20)
        --last;
    return tcpHost.mid(first, last - first);
}

QSerialPort::Parity ModbusSettings::getSerialParity() const {
    switch (serialParity) {
    case mspNone: return QSerialPort::NoParity;
    case mspEven: return QSerialPort::EvenParity;
    case mspMark: return QSerialPort::MarkParity;
    case mspOdd: return QSerialPort::OddParity;
    case mspSpace: return QSerialPort::SpaceParity;
    }
    // Reached only for a stored value outside the enumeration, which then falls back to no parity.
    return QSerialPort::NoParity;
}

QSerialPort::StopBits ModbusSettings::getSerialStopBits() const {
    switch (serialStopBits) {
    case msbOne: return QSerialPort::OneStop;
    case msbOneAndOneHalf: return QSerialPort::OneAndHalfStop;
    case msbTwo: return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

void ModbusSettings::setBetweenCommandsFromText(const QString &text) {
    if (const auto v = unsignedFromText(text, 0x7FFFFFFF))
        delay.betweenCommands = *v;
}

void ModbusSettings::setResponseTimeoutFromText(const QString &text) {
    if (const auto v = unsignedFromText(text, 0x7FFFFFFF))
        timeout.response = *v;
}

void ModbusSettings::setSerialBaudFromText(const QString &text) {
    if (const auto v = unsignedFromText(text, 0x7FFFFFFF))
        serialBaud = *v;
}

void ModbusSettings::setTcpPortFromText(const QString &text) {
    if (const auto v = unsignedFromText(text, 0xFFFF))
        tcpPort = quint16(*v);
}

void ModbusSettings::setSerialParityFromText(const QString &text) {
    static const struct {
        const char *word;
        SerialParity parity;
    } kWords[] = {{"even", mspEven}, {"mark", mspMark}, {"no", mspNone}, {"odd", mspOdd}, {"space", mspSpace}};
    for (const auto &w : kWords) {
        if (text.contains(QLatin1String(w.word), Qt::CaseInsensitive)) {
            serialParity = w.parity;
            return;
        }
    }
}

void ModbusSettings::setSerialStopBitsFromText(const QString &text) {
    // "1.5" must be tested before '1', because "1.5" also contains '1'; a text with none of the
    // three leaves the stop bits unchanged.
    if (text.contains(QLatin1String("1.5")))
        serialStopBits = msbOneAndOneHalf;
    else if (text.contains(QLatin1Char('1')))
        serialStopBits = msbOne;
    else if (text.contains(QLatin1Char('2')))
        serialStopBits = msbTwo;
}

}  // namespace kln2
