// The master's settings: start values and the setters the setup window feeds with its texts.

#include "comm/modbussettings.h"

#include <gtest/gtest.h>

namespace kln2 {
namespace {

// Each field is first moved off its start value, so the checks show that clear() puts it back
// rather than that the object merely began that way.
TEST(ModbusSettingsTest, ClearGivesTheStartValues) {
    ModbusSettings s;
    s.medium = zmmModbusTcp;
    s.tcpPort = 1;
    s.options = zmoAutoIgnoreError;
    s.clear();
    EXPECT_FALSE(s.debugging);
    EXPECT_EQ(s.delay.betweenCommands, 50u);
    EXPECT_EQ(s.delay.transientError, 100u);
    EXPECT_EQ(s.maxAttempts, 5);
    EXPECT_EQ(s.medium, zmmModbusRtu);
    EXPECT_TRUE(s.options.isEmpty());
    EXPECT_EQ(s.serialBaud, 9600u);
    EXPECT_FALSE(s.serialEcho);
    EXPECT_EQ(s.serialInterface, msiRs232);
    EXPECT_EQ(s.serialParity, mspNone);
    EXPECT_EQ(s.serialPort, 1);
    EXPECT_EQ(s.serialStopBits, msbOne);
    EXPECT_EQ(s.tcpHost, "127.0.0.1");
    EXPECT_EQ(s.tcpPort, 502);
    EXPECT_EQ(s.timeout.connect, 5000u);
    EXPECT_EQ(s.timeout.response, 100u);

    // The request is checked the same way: fields are set first, and after clear() its attempt
    // count is 0, both flags are false and it has no cancel callback.
    ModbusRequest rs;
    rs.maxAttempts = 3;
    rs.errorWasIgnored = true;
    rs.cancelled = true;
    rs.clear();
    EXPECT_EQ(rs.maxAttempts, 0);
    EXPECT_FALSE(rs.errorWasIgnored);
    EXPECT_FALSE(rs.cancelled);
    EXPECT_EQ(rs.cancel, nullptr);
}

// Both values exceed the 16-bit maximum of 65535. Reading back 100000 and 65536 unchanged shows
// that the delay and the time-out are stored in wider fields.
TEST(ModbusSettingsTest, DelaysAndTimeoutsHoldMoreThanSixteenBits) {
    // The setup stores up to 10000 units of 10 ms.
    ModbusSettings s;
    s.setBetweenCommandsFromText(QStringLiteral("100000"));
    s.setResponseTimeoutFromText(QStringLiteral("65536"));
    EXPECT_EQ(s.delay.betweenCommands, 100000u);
    EXPECT_EQ(s.timeout.response, 65536u);
}

// Each text goes to both setters. The delay takes 32 bits, so "65536" is accepted there, while the
// port keeps 502. "99999999999" fits neither field, so the delay stays 50. A leading space is
// accepted, but empty text, letters, a minus sign or trailing letters leave the start values in
// place.
TEST(ModbusSettingsTest, NumberSettersKeepTheValueForTextThatDoesNotFit) {
    const struct {
        const char *text;
        quint32 between;
        quint16 port;
    } cases[] = {
        {"250", 250, 250},   {" 42", 42, 42},   {"0", 0, 0},         {"", 50, 502},      {"abc", 50, 502},
        {"-1", 50, 502},     {"12x", 50, 502},  {"65536", 65536, 502}, {"99999999999", 50, 502}, {"65535", 65535, 65535},
    };
    for (const auto &c : cases) {
        // A fresh object for each row means a refused text shows up as the start value, 50 or 502.
        ModbusSettings s;
        s.setBetweenCommandsFromText(QString::fromLatin1(c.text));
        s.setTcpPortFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.delay.betweenCommands, c.between) << c.text;
        EXPECT_EQ(s.tcpPort, c.port) << c.text;
    }
    ModbusSettings s;
    s.setSerialBaudFromText(QStringLiteral("19200"));
    EXPECT_EQ(s.serialBaud, 19200u);
    // Text that is not a number keeps the baud rate set before it, 19200, rather than the start
    // value.
    s.setSerialBaudFromText(QStringLiteral("fast"));
    EXPECT_EQ(s.serialBaud, 19200u);
}

TEST(ModbusSettingsTest, ParityAndStopBitsFromTheSetupTexts) {
    const struct {
        const char *text;
        SerialParity parity;
    } parities[] = {
        {"No Parity", mspNone}, {"Odd Parity", mspOdd},    {"Even Parity", mspEven}, {"MARK", mspMark},
        {"space", mspSpace},    {"odd or even", mspEven},  {"something", mspSpace},
    };
    for (const auto &c : parities) {
        ModbusSettings s;
        // The preset is mspSpace, so an unrecognised text like "something" reads back as that kept
        // value. Matching ignores case ("MARK"), and "odd or even" gives even parity.
        s.serialParity = mspSpace;
        s.setSerialParityFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.serialParity, c.parity) << c.text;
    }
    const struct {
        const char *text;
        SerialStopBits stopBits;
    } stops[] = {
        {"1 Stop Bit", msbOne}, {"2 Stop Bits", msbTwo}, {"1.5", msbOneAndOneHalf}, {"none", msbTwo},
    };
    for (const auto &c : stops) {
        ModbusSettings s;
        // Preset to two stop bits: "none" is not recognised and keeps it, and "1.5" selects one
        // and a half.
        s.serialStopBits = msbTwo;
        s.setSerialStopBitsFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.serialStopBits, c.stopBits) << c.text;
    }
}

TEST(ModbusSettingsTest, Accessors) {
    ModbusSettings s;
    // The host comes back with the surrounding spaces, tab, CR and LF stripped.
    s.tcpHost = QStringLiteral(" \t192.168.10.5\r\n ");
    EXPECT_EQ(s.getTcpHost(), "192.168.10.5");

    // Without a name, the port number picks the device one below it: port 1 gives ttyS0 and port 3
    // gives ttyS2.
    EXPECT_EQ(s.getSerialPortName(), "/dev/ttyS0");
    s.serialPort = 3;
    EXPECT_EQ(s.getSerialPortName(), "/dev/ttyS2");
    // A set name takes precedence over the number and is trimmed too.
    s.serialPortName = QStringLiteral(" /dev/ttyUSB0 ");
    EXPECT_EQ(s.getSerialPortName(), "/dev/ttyUSB0");

    s.serialEcho = true;
    EXPECT_TRUE(s.getSerialEcho());
    // The same echo flag reads false once the medium is Modbus TCP.
    s.medium = zmmModbusTcp;
    EXPECT_FALSE(s.getSerialEcho());

    // The interface getter is a bool: false for RS-232 and true for RS-485.
    EXPECT_FALSE(s.getSerialInterface());
    s.serialInterface = msiRs485;
    EXPECT_TRUE(s.getSerialInterface());

    s.serialParity = mspMark;
    EXPECT_EQ(s.getSerialParity(), QSerialPort::MarkParity);
    s.serialStopBits = msbTwo;
    EXPECT_EQ(s.getSerialStopBits(), QSerialPort::TwoStop);
}

// The options form a set that fits in one byte. without() drops a single member and leaves the
// rest.
TEST(ModbusSettingsTest, OptionsCombine) {
    ModbusOptions o = zmoAllowIgnoreError | zmoInvertErrorCheck;
    EXPECT_TRUE(o.contains(zmoAllowIgnoreError));
    EXPECT_FALSE(o.contains(zmoAutoIgnoreError));
    EXPECT_TRUE(o.contains(zmoInvertErrorCheck));
    o = o.without(zmoAllowIgnoreError) | zmoAutoIgnoreError;
    EXPECT_FALSE(o.contains(zmoAllowIgnoreError));
    EXPECT_TRUE(o.contains(zmoAutoIgnoreError));
    EXPECT_EQ(sizeof(ModbusOptions), 1u);
}

}  // namespace
}  // namespace kln2
