// The master on real TCP connections to a peer inside the test (127.0.0.1, a free port): how
// answers are collected, bounded and told apart from late ones.

#include "comm/zanmodbus.h"
#include "modbusframes.h"
#include "support/testsupport.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <array>

namespace kln2::test {
namespace {

// A listening peer; `onRequest` decides what each request gets.
class TcpPeer : public QObject {
public:
    // The server listens on port 0, so the system picks a free port. Each accepted connection is
    // counted and kept in `last`. Each readyRead chunk is stored as one entry of `requests` and
    // passed to `onRequest`, so a request that arrives in two chunks would count twice.
    TcpPeer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Accepts every connection waiting when the signal fires, not just the first.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                last = socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray request = socket->readAll();
                    requests.append(request);
                    if (onRequest)
                        onRequest(socket, request);
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    // The QPointer turns null once the socket is deleted, which lets a test check that the
    // connection still exists.
    QPointer<QTcpSocket> last;
    std::function<void(QTcpSocket *, const QByteArray &)> onRequest;
    QList<QByteArray> requests;
    int connections = 0;
};

// The answer to an FC3 read of two registers holding `a` and `b`, framed for the medium of
// the request it answers.
QByteArray answerTo(const QByteArray &request, TZanModbus_Medium medium, quint16 a, quint16 b) {
    // A Modbus TCP answer reuses the transaction id (bytes 0-1) and the unit id (byte 6) from the
    // request's 7-byte MBAP header. An RTU answer starts with the request's node byte, and rtu()
    // frames the body.
    if (medium == zmmModbusTcp)
        return mbap(BytesToWord(quint8(request.at(0)), quint8(request.at(1))), quint8(request.at(6)), readPdu({a, b}));
    QByteArray body;
    AppendByte(body, quint8(request.at(0)));
    body += readPdu({a, b});
    return rtu(body);
}

class TcpLinkTest : public IsolatedTest, public ::testing::WithParamInterface<TZanModbus_Medium> {
protected:
    // The error handler hands out the queued `answers` in order and falls back to Abort once the
    // queue is empty. The receive handler keeps the size of the largest answer the master got.
    void SetUp() override {
        ASSERT_TRUE(peer.server.isListening());
        master.m_evtError = [this](TZanModbus_CheckResponseError error, const QString &text, bool,
                                   TZanModbus_ErrorEventAction &action) {
            errors.append(error);
            texts.append(text);
            action = answers.isEmpty() ? meaAbort : answers.takeFirst();
        };
        master.m_evtReceive = [this](const QByteArray &r) { largestAnswer = std::max<qsizetype>(largestAnswer, r.size()); };
    }
    // The response timeout is 500 ms unless a test passes another. No delays are used, so retries
    // follow each other at once.
    TZanModbus_Settings settings(quint32 responseMs = 500) const {
        TZanModbus_Settings s;
        s.Medium = GetParam();
        s.TcpHost = QStringLiteral("127.0.0.1");
        s.TcpPort = peer.port();
        s.Delay.BetweenCommands = 0;
        s.Delay.TransientError = 0;
        s.Timeout.Response = responseMs;
        s.Timeout.Connect = 2000;
        return s;
    }
    bool read2(std::array<quint16, 2> &values, TZanModbus_RequestSettings *rs = nullptr) {
        return master.ReadHoldingRegisters(1, 0x1001, values, rs);
    }

    TcpPeer peer;
    TZanModbus master;
    QList<TZanModbus_CheckResponseError> errors;
    QStringList texts;
    QList<TZanModbus_ErrorEventAction> answers;
    qsizetype largestAnswer = 0;
};

// The answer arrives in three parts at 0, 20 and 40 ms, all within the 500 ms timeout. On Modbus
// TCP the first 4 bytes stop before the length field, and bytes 4-6 bring the length and the unit
// id. The master must keep reading until the whole frame is in.
TEST_P(TcpLinkTest, AnswerSplitIntoThreeSegmentsIsCollected) {
    ASSERT_TRUE(master.Open(settings()));
    peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        const QByteArray answer = answerTo(request, GetParam(), 0x0102, 0x0304);
        // The delayed writes run after the handler returns; the guard skips them if the socket is
        // gone by then.
        QPointer<QTcpSocket> s(socket);
        socket->write(answer.left(4));
        QTimer::singleShot(20, [s, answer] { if (s) s->write(answer.mid(4, 3)); });
        QTimer::singleShot(40, [s, answer] { if (s) s->write(answer.mid(7)); });
    };
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{0x0102, 0x0304}));
    EXPECT_TRUE(errors.isEmpty());
}

// With a 50 ms timeout, the first answer is sent 600 ms late. One attempt, with
// zmoAutoIgnoreError, gives a transient receive error and no error event. The late (1, 1) answer
// then arrives during the pause. The next read must return (2, 2), so stale bytes must be dropped
// before the next request goes out.
TEST_P(TcpLinkTest, LateAnswerIsDroppedBeforeTheNextSend) {
    ASSERT_TRUE(master.Open(settings(50)));
    int count = 0;
    peer.onRequest = [&count](QTcpSocket *socket, const QByteArray &request) {
        QPointer<QTcpSocket> s(socket);
        if (++count == 1) {
            const QByteArray late = answerTo(request, GetParam(), 1, 1);
            QTimer::singleShot(600, [s, late] { if (s) s->write(late); });
        } else {
            socket->write(answerTo(request, GetParam(), 2, 2));
        }
    };
    TZanModbus_RequestSettings once;
    once.MaxAttempts = 1;
    once.Options = zmoAutoIgnoreError;
    std::array<quint16, 2> values{};
    EXPECT_FALSE(read2(values, &once));
    EXPECT_EQ(once.ResponseError, zmeReceiveResponse_Transient);
    DelayMs(1000);  // the late answer arrives meanwhile

    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{2, 2}));
    EXPECT_TRUE(errors.isEmpty());
}

// With a 30 ms timeout and no answers at all, the peer sees five requests. The handler sees a
// single transient error with the text "No response received." once the attempts are used up.
TEST_P(TcpLinkTest, SilentPeerIsNoResponseAfterFiveAttempts) {
    ASSERT_TRUE(master.Open(settings(30)));
    std::array<quint16, 2> values{};
    EXPECT_FALSE(read2(values));
    EXPECT_EQ(peer.requests.size(), 5);
    EXPECT_EQ(errors, QList<TZanModbus_CheckResponseError>{zmeReceiveResponse_Transient});
    EXPECT_EQ(texts, QStringList{"No response received."});
}

// The peer answers with 1 MiB (1 << 20 bytes) of filler. On Modbus TCP, a header is put in front
// that copies the first four request bytes and claims a length of 0xFFFF. The master must stop
// collecting at kTcpAnswerLimit, report a length error (TCP) or a CRC error (RTU over TCP), and
// work again on a second connection.
TEST_P(TcpLinkTest, FloodingPeerCannotGrowTheAnswerBeyondFourKilobytes) {
    ASSERT_TRUE(master.Open(settings()));
    peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        QByteArray flood;
        if (GetParam() == zmmModbusTcp) {
            flood = request.left(4);
            AppendWordBE(flood, 0xFFFF);
        }
        flood += QByteArray(1 << 20, '\x5A');
        socket->write(flood);
    };
    std::array<quint16, 2> values{};
    TZanModbus_RequestSettings rs;
    EXPECT_FALSE(read2(values, &rs));
    EXPECT_EQ(rs.ResponseError, GetParam() == zmmModbusTcp ? zmeTcp_Length_Fatal : zmeRtu_Crc_Fatal);
    EXPECT_GT(largestAnswer, 0);
    EXPECT_LE(largestAnswer, TZanModbus::kTcpAnswerLimit);
    EXPECT_EQ(errors.size(), 1);

    // The flood is left behind on a connection of its own; the new one works.
    peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        socket->write(answerTo(request, GetParam(), 7, 8));
    };
    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{7, 8}));
    EXPECT_EQ(peer.connections, 2);
}

// After one good read, the peer closes the connection. The master must see the link as lost and
// must not reconnect on its own. The next read first fails to send, raising "Unable to send
// request.". The queued Retry then connects anew (the second connection) and gets (5, 6).
TEST_P(TcpLinkTest, DroppedConnectionIsReportedAndRetryConnectsAgain) {
    ASSERT_TRUE(master.Open(settings()));
    peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        socket->write(answerTo(request, GetParam(), 5, 6));
    };
    std::array<quint16, 2> values{};
    ASSERT_TRUE(read2(values));
    ASSERT_TRUE(peer.last);
    peer.last->disconnectFromHost();
    DelayMs(50);
    // The socket has seen the peer close: the link is gone and nothing makes it anew by itself.
    EXPECT_FALSE(master.IsConnected());
    EXPECT_TRUE(master.LinkLost());
    EXPECT_EQ(peer.connections, 1);

    answers = {meaRetry};
    values = {};
    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{5, 6}));
    EXPECT_EQ(texts, QStringList{"Unable to send request."});
    EXPECT_EQ(peer.connections, 2);
}

// Closing the server frees the port, so Open on that port must fail and leave the master
// unconnected.
TEST_P(TcpLinkTest, OpenFailsWhenNobodyListens) {
    const quint16 port = peer.port();
    peer.server.close();
    TZanModbus_Settings s = settings();
    s.TcpPort = port;
    EXPECT_FALSE(master.Open(s));
    EXPECT_FALSE(master.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(TcpMedia, TcpLinkTest, ::testing::Values(zmmModbusTcp, zmmTcpIp),
                         [](const ::testing::TestParamInfo<TZanModbus_Medium> &row) {
                             return std::string(row.param == zmmModbusTcp ? "ModbusTcp" : "RtuOverTcp");
                         });

}  // namespace
}  // namespace kln2::test
