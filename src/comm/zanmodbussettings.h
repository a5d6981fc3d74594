#pragma once

#include "comm/zanmodbustypes.h"

#include <QSerialPort>
#include <QString>

namespace kln2 {

// How the master reaches the drive. The setup window builds one from its controls and hands
// it to TZanModbus::Open, which keeps a copy.
struct TZanModbus_Settings {
    bool Debugging = false;
    TZanModbus_Delay Delay;
    quint8 MaxAttempts = 5;
    TZanModbus_Medium Medium = zmmModbusRtu;
    TZanModbus_Options Options;
    quint32 SerialBaud = 9600;
    bool SerialEcho = false;
    TZanModbus_SerialInterface SerialInterface = msiRs232;
    TZanModbus_SerialParity SerialParity = mspNone;
    quint8 SerialPort = 1;
    // The device path of the serial port ("/dev/ttyUSB0"). Empty: the port numbered SerialPort,
    // counted as the system numbers its built-in ports (1 is /dev/ttyS0).
    QString SerialPortName;
    TZanModbus_SerialStopBits SerialStopBits = msbOne;
    QString TcpHost = QStringLiteral("127.0.0.1");
    quint16 TcpPort = 502;
    TZanModbus_Timeout Timeout;

    void Clear() { *this = TZanModbus_Settings(); }

    quint32 GetSerialBaud() const { return SerialBaud; }
    quint8 GetSerialPort() const { return SerialPort; }
    QString GetSerialPortName() const;
    quint16 GetTcpPort() const { return TcpPort; }
    // TcpHost without leading and trailing blanks and control characters.
    QString GetTcpHost() const;
    // True only for the serial medium with SerialEcho set.
    bool GetSerialEcho() const { return Medium == zmmModbusRtu && SerialEcho; }
    // True for RS-485: the port then drives RTS as the transmit enable.
    bool GetSerialInterface() const { return SerialInterface == msiRs485; }
    QSerialPort::Parity GetSerialParity() const;
    QSerialPort::StopBits GetSerialStopBits() const;

    bool IsTcpMedium() const { return Medium == zmmModbusTcp || Medium == zmmTcpIp; }

    // Setters from the setup window's texts; each keeps the current value when the text is not
    // a whole number that fits the field.
    void SetBetweenCommandsFromText(const QString &text);
    void SetResponseTimeoutFromText(const QString &text);
    void SetSerialBaudFromText(const QString &text);
    void SetTcpPortFromText(const QString &text);
    // The first of "even", "mark", "no", "odd", "space" found anywhere in the text, any case.
    void SetSerialParityFromText(const QString &text);
    // The first of "1.5", "1", "2" found in the text.
    void SetSerialStopBitsFromText(const QString &text);
};

}  // namespace kln2
