// The master's waits (the pause between commands, the wait for an answer, the pause after a
// failed attempt) all measure on the one replaceable clock: a whole retry sequence runs in
// virtual time, exactly as long as its settings say, and takes hardly any real time.

#include "comm/modbusmaster.h"
#include "comm/scriptedline.h"
#include "foundation/delay.h"
#include "foundation/waitclock.h"
#include "support/testsupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>

namespace kln2::test {
namespace {

class VirtualTime : public IsolatedTest {};

TEST_F(VirtualTime, FiveSilentAttemptsWithTheirWaitsRunInVirtualTime) {
    struct Row {
        quint32 between;
        quint32 response;
        quint32 transient;
    };
    for (const Row &row : {Row{100, 1000, 2000}, Row{0, 250, 500}, Row{30, 5000, 10000}}) {
        SCOPED_TRACE(testing::Message() << row.between << "/" << row.response << "/" << row.transient);
        VirtualWaitClock clock;
        ScriptedLine line;
        QList<qint64> writtenAt;
        line.setWriteHook([&](const QByteArray &) { writtenAt << clock.nowMs(); });
        ModbusMaster master;
        master.setTransportFactory(line.factory());
        ModbusSettings s;
        s.clear();
        s.medium = zmmModbusRtu;
        s.delay.betweenCommands = row.between;
        s.timeout.response = row.response;
        s.delay.transientError = row.transient;
        ASSERT_TRUE(master.open(s));

        QElapsedTimer wall;
        wall.start();
        ModbusRequest rs;
        rs.clear();
        std::array<quint16, 2> values{};
        EXPECT_FALSE(master.readHoldingRegisters(1, 0x1001, values, &rs));
        const qint64 wallMs = wall.elapsed();

        EXPECT_EQ(rs.responseError, zmeReceiveResponse_Transient);
        // Each attempt: the pause before it (a pause of 0 still takes the wait's one step of
        // 1 ms), its answer time-out, the pause after it.
        const qint64 pause = std::max<qint64>(row.between, 1);
        const qint64 attempt = pause + row.response + row.transient;
        QList<qint64> expected;
        for (int k = 0; k < 5; ++k)
            expected << k * attempt + pause;
        EXPECT_EQ(writtenAt, expected);
        EXPECT_EQ(clock.nowMs(), 5 * attempt);
        EXPECT_LT(wallMs, 1000) << "the waits took real time";
    }
}

TEST_F(VirtualTime, DelayMsEndsOnTheVirtualClockAndOnItsCancelFlag) {
    VirtualWaitClock clock;
    delayMs(2500);
    EXPECT_EQ(clock.nowMs(), 2500);
    bool cancel = true;
    delayMs(2500, &cancel);
    EXPECT_EQ(clock.nowMs(), 2501) << "a set flag ends the wait after its first step";
}

}  // namespace
}  // namespace kln2::test
