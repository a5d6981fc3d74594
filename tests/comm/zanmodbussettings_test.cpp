// The master's settings: start values and the setters the setup window feeds with its texts.

#include "comm/zanmodbussettings.h"

#include <gtest/gtest.h>

namespace kln2 {
namespace {

// A few fields are set away from their start values, then Clear must bring every listed field
// back. The request settings' Clear must zero MaxAttempts, drop both flags and set Cancel to null.
TEST(ZanModbusSettings, ClearGivesTheStartValues) {
    TZanModbus_Settings s;
    s.Medium = zmmModbusTcp;
    s.TcpPort = 1;
    s.Options = zmoAutoIgnoreError;
    s.Clear();
    EXPECT_FALSE(s.Debugging);
    EXPECT_EQ(s.Delay.BetweenCommands, 50u);
    EXPECT_EQ(s.Delay.TransientError, 100u);
    EXPECT_EQ(s.MaxAttempts, 5);
    EXPECT_EQ(s.Medium, zmmModbusRtu);
    EXPECT_TRUE(s.Options.isEmpty());
    EXPECT_EQ(s.SerialBaud, 9600u);
    EXPECT_FALSE(s.SerialEcho);
    EXPECT_EQ(s.SerialInterface, msiRs232);
    EXPECT_EQ(s.SerialParity, mspNone);
    EXPECT_EQ(s.SerialPort, 1);
    EXPECT_EQ(s.SerialStopBits, msbOne);
    EXPECT_EQ(s.TcpHost, "127.0.0.1");
    EXPECT_EQ(s.TcpPort, 502);
    EXPECT_EQ(s.Timeout.Connect, 5000u);
    EXPECT_EQ(s.Timeout.Response, 100u);

    TZanModbus_RequestSettings rs;
    rs.MaxAttempts = 3;
    rs.ErrorWasIgnored = true;
    rs.Cancelled = true;
    rs.Clear();
    EXPECT_EQ(rs.MaxAttempts, 0);
    EXPECT_FALSE(rs.ErrorWasIgnored);
    EXPECT_FALSE(rs.Cancelled);
    EXPECT_EQ(rs.Cancel, nullptr);
}

// The results 100000 and 65536 would not survive a 16-bit field, so these fields are shown to be
// wider.
TEST(ZanModbusSettings, DelaysAndTimeoutsHoldMoreThanSixteenBits) {
    // The setup stores up to 10000 units of 10 ms.
    TZanModbus_Settings s;
    s.SetBetweenCommandsFromText(QStringLiteral("100000"));
    s.SetResponseTimeoutFromText(QStringLiteral("65536"));
    EXPECT_EQ(s.Delay.BetweenCommands, 100000u);
    EXPECT_EQ(s.Timeout.Response, 65536u);
}

// Each text goes to both the 32-bit delay setter and the 16-bit port setter, starting from 50 and
// 502. Text that is empty, not a number, negative, has trailing junk or does not fit keeps the old
// value. A leading space is accepted. For example, "65536" fits the delay but not the port, so the
// port stays 502. "99999999999" fits neither.
TEST(ZanModbusSettings, NumberSettersKeepTheValueForTextThatDoesNotFit) {
    const struct {
        const char *text;
        quint32 between;
        quint16 port;
    } cases[] = {
        {"250", 250, 250},   {" 42", 42, 42},   {"0", 0, 0},         {"", 50, 502},      {"abc", 50, 502},
        {"-1", 50, 502},     {"12x", 50, 502},  {"65536", 65536, 502}, {"99999999999", 50, 502}, {"65535", 65535, 65535},
    };
    for (const auto &c : cases) {
        TZanModbus_Settings s;
        s.SetBetweenCommandsFromText(QString::fromLatin1(c.text));
        s.SetTcpPortFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.Delay.BetweenCommands, c.between) << c.text;
        EXPECT_EQ(s.TcpPort, c.port) << c.text;
    }
    // A baud text that is not a number leaves the last good value, 19200, in place.
    TZanModbus_Settings s;
    s.SetSerialBaudFromText(QStringLiteral("19200"));
    EXPECT_EQ(s.SerialBaud, 19200u);
    s.SetSerialBaudFromText(QStringLiteral("fast"));
    EXPECT_EQ(s.SerialBaud, 19200u);
}

// Parity starts at mspSpace before each row. "MARK" and "space" show that the match ignores case.
// "odd or even" gives Even, and an unknown text leaves the starting mspSpace.
TEST(ZanModbusSettings, ParityAndStopBitsFromTheSetupTexts) {
    const struct {
        const char *text;
        TZanModbus_SerialParity parity;
    } parities[] = {
        {"No Parity", mspNone}, {"Odd Parity", mspOdd},    {"Even Parity", mspEven}, {"MARK", mspMark},
        {"space", mspSpace},    {"odd or even", mspEven},  {"something", mspSpace},
    };
    for (const auto &c : parities) {
        TZanModbus_Settings s;
        s.SerialParity = mspSpace;
        s.SetSerialParityFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.SerialParity, c.parity) << c.text;
    }
    // Stop bits start at msbTwo, and "none" leaves that value.
    const struct {
        const char *text;
        TZanModbus_SerialStopBits stopBits;
    } stops[] = {
        {"1 Stop Bit", msbOne}, {"2 Stop Bits", msbTwo}, {"1.5", msbOneAndOneHalf}, {"none", msbTwo},
    };
    for (const auto &c : stops) {
        TZanModbus_Settings s;
        s.SerialStopBits = msbTwo;
        s.SetSerialStopBitsFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.SerialStopBits, c.stopBits) << c.text;
    }
}

// The host is returned with spaces, tabs and line ends trimmed.
TEST(ZanModbusSettings, Accessors) {
    TZanModbus_Settings s;
    s.TcpHost = QStringLiteral(" \t192.168.10.5\r\n ");
    EXPECT_EQ(s.GetTcpHost(), "192.168.10.5");

    // With no name given, the port number picks the device: 1 gives ttyS0 and 3 gives ttyS2. A
    // name, once given, wins and is trimmed.
    EXPECT_EQ(s.GetSerialPortName(), "/dev/ttyS0");
    s.SerialPort = 3;
    EXPECT_EQ(s.GetSerialPortName(), "/dev/ttyS2");
    s.SerialPortName = QStringLiteral(" /dev/ttyUSB0 ");
    EXPECT_EQ(s.GetSerialPortName(), "/dev/ttyUSB0");

    // Echo is reported only while the medium is serial; switching to Modbus TCP hides it even
    // though the field stays true.
    s.SerialEcho = true;
    EXPECT_TRUE(s.GetSerialEcho());
    s.Medium = zmmModbusTcp;
    EXPECT_FALSE(s.GetSerialEcho());

    // The interface accessor is false for RS-232 and true for RS-485.
    EXPECT_FALSE(s.GetSerialInterface());
    s.SerialInterface = msiRs485;
    EXPECT_TRUE(s.GetSerialInterface());

    s.SerialParity = mspMark;
    EXPECT_EQ(s.GetSerialParity(), QSerialPort::MarkParity);
    s.SerialStopBits = msbTwo;
    EXPECT_EQ(s.GetSerialStopBits(), QSerialPort::TwoStop);
}

// Flags combine with `|` and are taken out with without(). The whole set fits in one byte.
TEST(ZanModbusSettings, OptionsCombine) {
    TZanModbus_Options o = zmoAllowIgnoreError | zmoInvertErrorCheck;
    EXPECT_TRUE(o.contains(zmoAllowIgnoreError));
    EXPECT_FALSE(o.contains(zmoAutoIgnoreError));
    EXPECT_TRUE(o.contains(zmoInvertErrorCheck));
    o = o.without(zmoAllowIgnoreError) | zmoAutoIgnoreError;
    EXPECT_FALSE(o.contains(zmoAllowIgnoreError));
    EXPECT_TRUE(o.contains(zmoAutoIgnoreError));
    EXPECT_EQ(sizeof(TZanModbus_Options), 1u);
}

}  // namespace
}  // namespace kln2
