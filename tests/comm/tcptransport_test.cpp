#include "comm/tcptransport.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kln2::test {
namespace {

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

}  // namespace
}  // namespace kln2::test
