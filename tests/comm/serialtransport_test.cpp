// The serial link on a pty pair made by the test itself: the port is the pair's terminal end,
// the test holds the other end as the line's far side.

#include "comm/serialtransport.h"
#include "support/testsupport.h"

#include <QSocketNotifier>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace kln2::test {
namespace {

class SerialTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(::openpty(&m_farEnd, &m_terminal, name, nullptr, nullptr), 0);
        // The port opens the terminal end by its name. The test holds it open too, until the
        // port is gone: the pair's number is free again only once both ends are closed, and a
        // test beside this one that got it while the port still held its lock file could not
        // open its own port.
        ::fcntl(m_farEnd, F_SETFL, ::fcntl(m_farEnd, F_GETFL) | O_NONBLOCK);
        m_settings.serialPortName = QString::fromLocal8Bit(name);
        m_settings.serialBaud = 19200;
    }
    void TearDown() override {
        if (m_farEnd >= 0)
            ::close(m_farEnd);
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    // Everything the far end has received so far.
    QByteArray takeFarInput() {
        QByteArray all;
        char chunk[4096];
        for (ssize_t n; (n = ::read(m_farEnd, chunk, sizeof chunk)) > 0;)
            all.append(chunk, qsizetype(n));
        return all;
    }

    int m_farEnd = -1;
    int m_terminal = -1;
    ModbusSettings m_settings;
};

TEST_F(SerialTransportTest, AFrameReachesTheFarEndWhole) {
    SerialTransport port(m_settings);
    ASSERT_TRUE(port.open());
    const QByteArray frame = QByteArray::fromHex("010300000001840A");
    EXPECT_TRUE(port.writeFrame(frame));
    EXPECT_EQ(takeFarInput(), frame);
}

// More than the line's buffer holds goes out as the far end takes it; the far end here reads
// only when the program handles its events, so the write must handle them while it waits.
TEST_F(SerialTransportTest, AFrameLongerThanTheLineBufferGoesOutWhileEventsRun) {
    SerialTransport port(m_settings);
    ASSERT_TRUE(port.open());
    QByteArray received;
    QSocketNotifier farSide(m_farEnd, QSocketNotifier::Read);
    QObject::connect(&farSide, &QSocketNotifier::activated, &farSide, [&] { received += takeFarInput(); });

    QByteArray frame(64 * 1024, '\0');
    for (qsizetype i = 0; i < frame.size(); ++i)
        frame[i] = char(i % 251);
    EXPECT_TRUE(port.writeFrame(frame));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() >= frame.size(); }, 10000)) << received.size();
    EXPECT_EQ(received, frame);
}

// The far side goes away (an adapter pulled out): the next write fails and the link says at
// once that it is gone, before any event could tell the port.
TEST_F(SerialTransportTest, AWriteThatFindsTheDeviceGoneMarksTheLinkGone) {
    SerialTransport port(m_settings);
    ASSERT_TRUE(port.open());
    ASSERT_TRUE(port.isConnected());
    ::close(m_farEnd);
    m_farEnd = -1;
    EXPECT_FALSE(port.writeFrame(QByteArray::fromHex("010300000001840A")));
    EXPECT_FALSE(port.isConnected());
}

}  // namespace
}  // namespace kln2::test
