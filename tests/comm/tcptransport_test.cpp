#include "comm/tcptransport.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <functional>
#include <ostream>

namespace kln2::test {
namespace {

// A listening peer on 127.0.0.1 and the connections it accepted.
class Listener {
public:
    Listener() {
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *peer = server.nextPendingConnection())
                accepted << peer;
        });
    }
    // The newest connection once there are `count`; null when they do not come.
    QTcpSocket *connection(int count = 1) {
        if (!QTest::qWaitFor([&] { return accepted.size() >= count; }, 5000))
            return nullptr;
        return accepted.last();
    }

    QTcpServer server;
    QList<QTcpSocket *> accepted;
};

// A peer that accepts and then goes away: the link keeps working through reconnects, and no
// read touches the closed connection.
TEST(TcpTransportPeerGone, NothingReadsTheClosedConnection) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    TcpTransport link(QStringLiteral("127.0.0.1"), server.serverPort(), 2000);

    QList<QTcpSocket *> accepted;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *peer = server.nextPendingConnection())
            accepted << peer;
    });

    const QStringList warnings = qtWarningsDuring([&] {
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 1; }, 2000));
        accepted.last()->write("\x01\x02");
        accepted.last()->flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.bytesAvailable() > 0 || (link.waitForInput(10), false); }, 2000));
        EXPECT_EQ(link.read(16), QByteArray("\x01\x02"));

        // The peer goes away.
        accepted.last()->abort();
        QTest::qWait(100);
        for (int poll = 0; poll < 5; ++poll) {
            link.waitForInput(20);
            EXPECT_TRUE(link.read(16).isEmpty());
            link.discardInput();
            // Whether the kernel still takes a frame for a dead peer does not matter here.
            (void)link.writeFrame(QByteArray("\x05", 1));
        }
        // The next request connects again.
        link.reconnect();
        EXPECT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 2; }, 2000));
        EXPECT_TRUE(link.writeFrame(QByteArray("\x07", 1)));
        EXPECT_TRUE(link.close());
        EXPECT_FALSE(link.isConnected());
    });
    EXPECT_TRUE(warnings.filter(QStringLiteral("not open")).isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// How a peer ends the connection while the program only handles its events (the heartbeat's
// quiet time, a window open), and what it sent before.
struct PeerEnding {
    const char *name;
    QByteArray sentFirst;
    bool reset;  // the connection is reset instead of closed
};

void PrintTo(const PeerEnding &row, std::ostream *out) { *out << row.name; }

class TcpTransportPeerEnds : public ::testing::TestWithParam<PeerEnding> {};

TEST_P(TcpTransportPeerEnds, TheLinkNoticesWithoutARequestAndConnectsAgain) {
    const PeerEnding row = GetParam();
    Listener peer;
    TcpTransport link(QStringLiteral("127.0.0.1"), peer.server.serverPort(), 2000);
    ASSERT_TRUE(link.open());
    QTcpSocket *accepted = peer.connection();
    ASSERT_NE(accepted, nullptr);

    if (!row.sentFirst.isEmpty()) {
        accepted->write(row.sentFirst);
        accepted->flush();
    }
    if (row.reset) {
        const linger abortive{1, 0};
        ::setsockopt(int(accepted->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        accepted->abort();
    } else {
        accepted->disconnectFromHost();
    }

    // Only events are handled: the link learns of it by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link.isConnected(); }, 5000));
    // What came before a close is still there to take; a reset takes it with it.
    if (!row.reset) {
        EXPECT_EQ(link.read(64), row.sentFirst);
    }
    EXPECT_FALSE(link.writeFrame(QByteArray("\x01\x03", 2)));
    EXPECT_FALSE(link.waitForInput(10));

    ASSERT_TRUE(link.reconnect());
    EXPECT_TRUE(link.isConnected());
    QTcpSocket *again = peer.connection(2);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(link.writeFrame(QByteArray("\x07", 1)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return again->bytesAvailable() == 1; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Endings, TcpTransportPeerEnds,
                         ::testing::Values(PeerEnding{"Closed", {}, false},
                                           PeerEnding{"ClosedAfterAnAnswer", QByteArray("\x00\x01\x00\x00", 4), false},
                                           PeerEnding{"Reset", {}, true}),
                         [](const ::testing::TestParamInfo<PeerEnding> &row) { return std::string(row.param.name); });

// Passes of the event loop while a 50 ms timer runs out: one or two when nothing is ready, very
// many when a notifier fires again and again.
int eventLoopPassesIn50Ms() {
    bool over = false;
    QTimer::singleShot(50, [&over] { over = true; });
    int passes = 0;
    while (!over) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++passes;
    }
    return passes;
}

TEST(TcpTransportInput, AFloodIsHeldAtTheLimitWithoutKeepingTheProgramBusy) {
    Listener peer;
    TcpTransport link(QStringLiteral("127.0.0.1"), peer.server.serverPort(), 2000);
    ASSERT_TRUE(link.open());
    QTcpSocket *accepted = peer.connection();
    ASSERT_NE(accepted, nullptr);
    accepted->write(QByteArray(1 << 20, '\x5A'));

    ASSERT_TRUE(QTest::qWaitFor([&] { return link.bytesAvailable() == TcpTransport::kInputLimit; }, 5000));
    EXPECT_LT(eventLoopPassesIn50Ms(), 10) << "the full buffer's notifier must rest";
    EXPECT_EQ(link.bytesAvailable(), TcpTransport::kInputLimit);
    EXPECT_TRUE(link.isConnected());

    // Taking input makes room, and the rest of the flood flows in again.
    EXPECT_EQ(link.read(1000), QByteArray(1000, '\x5A'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return link.bytesAvailable() == TcpTransport::kInputLimit; }, 5000));
    link.discardInput();
    EXPECT_EQ(link.bytesAvailable(), 0);
    EXPECT_TRUE(link.isConnected());
}

TEST(TcpTransportInput, AQuietLinkLeavesTheProgramAsleep) {
    Listener peer;
    TcpTransport link(QStringLiteral("127.0.0.1"), peer.server.serverPort(), 2000);
    ASSERT_TRUE(link.open());
    ASSERT_NE(peer.connection(), nullptr);
    EXPECT_LT(eventLoopPassesIn50Ms(), 10);
    EXPECT_EQ(link.bytesAvailable(), 0);
}

// A frame the kernel cannot take at once is written as room comes, the program handling its
// events meanwhile (here the peer, which reads only when its events run).
TEST(TcpTransportOutput, AFrameLargerThanTheKernelTakesGoesOutWhileEventsRun) {
    Listener peer;
    TcpTransport link(QStringLiteral("127.0.0.1"), peer.server.serverPort(), 2000);
    ASSERT_TRUE(link.open());
    QTcpSocket *accepted = peer.connection();
    ASSERT_NE(accepted, nullptr);
    qint64 received = 0;
    QObject::connect(accepted, &QTcpSocket::readyRead, accepted, [&] { received += accepted->readAll().size(); });

    const QByteArray frame(32 << 20, '\x11');
    EXPECT_TRUE(link.writeFrame(frame));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received == frame.size(); }, 10000)) << received;
}

TEST(TcpTransportOpen, NobodyListeningFailsAndAClosedLinkDoesNotReconnect) {
    quint16 port = 0;
    {
        Listener gone;
        port = gone.server.serverPort();
    }
    TcpTransport refused(QStringLiteral("127.0.0.1"), port, 2000);
    EXPECT_FALSE(refused.open());
    EXPECT_FALSE(refused.isConnected());

    Listener peer;
    TcpTransport link(QStringLiteral("127.0.0.1"), peer.server.serverPort(), 2000);
    EXPECT_FALSE(link.reconnect()) << "never opened";
    ASSERT_TRUE(link.open());
    EXPECT_TRUE(link.close());
    EXPECT_FALSE(link.reconnect()) << "closed by its owner";
    EXPECT_FALSE(link.isConnected());
}

}  // namespace
}  // namespace kln2::test
