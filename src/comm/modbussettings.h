#pragma once

#include "comm/modbustypes.h"

#include <QSerialPort>
#include <QString>

namespace kln2 {

// How the master reaches the drive. The setup window builds one from its controls and hands
// it to ModbusMaster::Open, which keeps a copy.
struct ModbusSettings {
    bool debugging = false;
    ModbusDelays delay;
    quint8 maxAttempts = 5;
    ModbusMedium medium = zmmModbusRtu;
    ModbusOptions options;
    quint32 serialBaud = 9600;
    bool serialEcho = false;
    SerialInterface serialInterface = msiRs232;
    SerialParity serialParity = mspNone;
    quint8 serialPort = 1;
    // The device path of the serial port ("/dev/ttyUSB0"). Empty: the port numbered serialPort,
    // counted as the system numbers its built-in ports (1 is /dev/ttyS0).
    QString serialPortName;
    SerialStopBits serialStopBits = msbOne;
    QString tcpHost = QStringLiteral("127.0.0.1");
    quint16 tcpPort = 502;
    ModbusTimeouts timeout;

    void clear() { *this = ModbusSettings(); }

    quint32 getSerialBaud() const { return serialBaud; }
    quint8 getSerialPort() const { return serialPort; }
    QString getSerialPortName() const;
    quint16 getTcpPort() const { return tcpPort; }
    // tcpHost without leading and trailing blanks and control characters.
    QString getTcpHost() const;
    // True only for the serial medium with serialEcho set.
    bool getSerialEcho() const { return medium == zmmModbusRtu && serialEcho; }
    // True for RS-485: the port then drives RTS as the transmit enable.
    bool getSerialInterface() const { return serialInterface == msiRs485; }
    QSerialPort::Parity getSerialParity() const;
    QSerialPort::StopBits getSerialStopBits() const;

    bool isTcpMedium() const { return medium == zmmModbusTcp || medium == zmmTcpIp; }

    // Setters from the setup window's texts; each keeps the current value when the text is not
    // a whole number that fits the field.
    void setBetweenCommandsFromText(const QString &text);
    void setResponseTimeoutFromText(const QString &text);
    void setSerialBaudFromText(const QString &text);
    void setTcpPortFromText(const QString &text);
    // The first of "even", "mark", "no", "odd", "space" found anywhere in the text, any case.
    void setSerialParityFromText(const QString &text);
    // The first of "1.5", "1", "2" found in the text.
    void setSerialStopBitsFromText(const QString &text);
};

}  // namespace kln2
