// The master on real TCP connections to a peer inside the test (127.0.0.1, a free port): how
// answers are collected, bounded and told apart from late ones.

#include "comm/eventwait.h"
#include "comm/modbusmaster.h"
#include "foundation/frames.h"
#include "modbusframes.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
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
    TcpPeer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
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
    QPointer<QTcpSocket> last;
    std::function<void(QTcpSocket *, const QByteArray &)> onRequest;
    QList<QByteArray> requests;
    int connections = 0;
};

// The answer to an FC3 read of two registers holding `a` and `b`, framed for the medium of
// the request it answers.
QByteArray answerTo(const QByteArray &request, ModbusMedium medium, quint16 a, quint16 b) {
    if (medium == zmmModbusTcp)
        return mbap(bytesToWord(quint8(request.at(0)), quint8(request.at(1))), quint8(request.at(6)), readPdu({a, b}));
    QByteArray body;
    appendByte(body, quint8(request.at(0)));
    body += readPdu({a, b});
    return rtu(body);
}

class TcpLinkTest : public IsolatedTest, public ::testing::WithParamInterface<ModbusMedium> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_peer.server.isListening());
        m_master.m_evtError = [this](ModbusResult error, const QString &text, bool,
                                   ModbusErrorAction &action) {
            m_errors.append(error);
            m_texts.append(text);
            action = m_answers.isEmpty() ? meaAbort : m_answers.takeFirst();
        };
        m_master.m_evtReceive = [this](const QByteArray &r) { m_largestAnswer = std::max<qsizetype>(m_largestAnswer, r.size()); };
    }
    ModbusSettings settings(quint32 responseMs = 500) const {
        ModbusSettings s;
        s.medium = GetParam();
        s.tcpHost = QStringLiteral("127.0.0.1");
        s.tcpPort = m_peer.port();
        s.delay.betweenCommands = 0;
        s.delay.transientError = 0;
        s.timeout.response = responseMs;
        s.timeout.connect = 2000;
        return s;
    }
    bool read2(std::array<quint16, 2> &values, ModbusRequest *rs = nullptr) {
        return m_master.readHoldingRegisters(1, 0x1001, values, rs);
    }

    TcpPeer m_peer;
    ModbusMaster m_master;
    QList<ModbusResult> m_errors;
    QStringList m_texts;
    QList<ModbusErrorAction> m_answers;
    qsizetype m_largestAnswer = 0;
};

TEST_P(TcpLinkTest, AnswerSplitIntoThreeSegmentsIsCollected) {
    // A wait far longer than the segments' spacing: the answer is complete long before it ends,
    // however late the peer's timers fire on a busy machine.
    ASSERT_TRUE(m_master.open(settings(10000)));
    m_peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        const QByteArray answer = answerTo(request, GetParam(), 0x0102, 0x0304);
        QPointer<QTcpSocket> s(socket);
        socket->write(answer.left(4));
        QTimer::singleShot(20, [s, answer] { if (s) s->write(answer.mid(4, 3)); });
        QTimer::singleShot(40, [s, answer] { if (s) s->write(answer.mid(7)); });
    };
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{0x0102, 0x0304}));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_P(TcpLinkTest, LateAnswerIsDroppedBeforeTheNextSend) {
    // The master's own link, to see when the late answer has reached it.
    ModbusTransport *link = nullptr;
    m_master.setTransportFactory([&link](const ModbusSettings &s) {
        auto transport = ModbusMaster::createDefaultTransport(s);
        link = transport.get();
        return transport;
    });
    ASSERT_TRUE(m_master.open(settings(50)));
    QPointer<QTcpSocket> first;
    QByteArray late;
    m_peer.onRequest = [&](QTcpSocket *socket, const QByteArray &request) {
        if (late.isEmpty()) {
            first = socket;
            late = answerTo(request, GetParam(), 1, 1);
        } else {
            socket->write(answerTo(request, GetParam(), 2, 2));
        }
    };
    ModbusRequest once;
    once.maxAttempts = 1;
    once.options = zmoAutoIgnoreError;
    std::array<quint16, 2> values{};
    EXPECT_FALSE(read2(values, &once));
    EXPECT_EQ(once.responseError, zmeReceiveResponse_Transient);
    // The answer comes after the wait gave up, and is there when the next request goes out.
    ASSERT_FALSE(late.isEmpty());
    ASSERT_TRUE(first);
    first->write(late);
    ASSERT_TRUE(link);
    ASSERT_TRUE(waitProcessingEvents(
        [&] {
            link->waitForInput(1);
            return link->bytesAvailable() >= late.size();
        },
        10000));

    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{2, 2}));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_P(TcpLinkTest, SilentPeerIsNoResponseAfterFiveAttempts) {
    ASSERT_TRUE(m_master.open(settings(30)));
    std::array<quint16, 2> values{};
    EXPECT_FALSE(read2(values));
    EXPECT_EQ(m_peer.requests.size(), 5);
    EXPECT_EQ(m_errors, QList<ModbusResult>{zmeReceiveResponse_Transient});
    EXPECT_EQ(m_texts, QStringList{"No response received."});
}

TEST_P(TcpLinkTest, FloodingPeerCannotGrowTheAnswerBeyondFourKilobytes) {
    ASSERT_TRUE(m_master.open(settings()));
    m_peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        QByteArray flood;
        if (GetParam() == zmmModbusTcp) {
            flood = request.left(4);
            appendWordBe(flood, 0xFFFF);
        }
        flood += QByteArray(1 << 20, '\x5A');
        socket->write(flood);
    };
    std::array<quint16, 2> values{};
    ModbusRequest rs;
    EXPECT_FALSE(read2(values, &rs));
    EXPECT_EQ(rs.responseError, GetParam() == zmmModbusTcp ? zmeTcp_Length_Fatal : zmeRtu_Crc_Fatal);
    EXPECT_GT(m_largestAnswer, 0);
    EXPECT_LE(m_largestAnswer, ModbusMaster::kTcpAnswerLimit);
    EXPECT_EQ(m_errors.size(), 1);

    // The flood is left behind on a connection of its own; the new one works.
    m_peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        socket->write(answerTo(request, GetParam(), 7, 8));
    };
    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{7, 8}));
    EXPECT_EQ(m_peer.connections, 2);
}

TEST_P(TcpLinkTest, DroppedConnectionIsReportedAndRetryConnectsAgain) {
    ASSERT_TRUE(m_master.open(settings()));
    m_peer.onRequest = [](QTcpSocket *socket, const QByteArray &request) {
        socket->write(answerTo(request, GetParam(), 5, 6));
    };
    std::array<quint16, 2> values{};
    ASSERT_TRUE(read2(values));
    ASSERT_TRUE(m_peer.last);
    m_peer.last->disconnectFromHost();
    // Once the socket has seen the peer close, the link is gone and nothing makes it anew by
    // itself.
    ASSERT_TRUE(waitProcessingEvents([&] { return !m_master.isConnected(); }, 10000));
    EXPECT_TRUE(m_master.linkLost());
    EXPECT_EQ(m_peer.connections, 1);

    m_answers = {meaRetry};
    values = {};
    EXPECT_TRUE(read2(values));
    EXPECT_EQ(values, (std::array<quint16, 2>{5, 6}));
    EXPECT_EQ(m_texts, QStringList{"Unable to send request."});
    EXPECT_EQ(m_peer.connections, 2);
}

// The peer ends the connection once it has a request. An answer it sent first is taken; without
// one the wait ends when the connection does, not when the response time-out runs out, and the
// request fails as a lost link would, without sending again.
TEST_P(TcpLinkTest, PeerEndingTheConnectionAfterARequest) {
    struct Row {
        const char *name;
        bool answerFirst;
    };
    for (const Row row : {Row{"answers, then closes", true}, Row{"closes without an answer", false}}) {
        SCOPED_TRACE(row.name);
        m_errors.clear();
        m_texts.clear();
        m_peer.requests.clear();
        constexpr quint32 kResponseMs = 30000;
        ASSERT_TRUE(m_master.open(settings(kResponseMs)));
        m_peer.onRequest = [answerFirst = row.answerFirst](QTcpSocket *socket, const QByteArray &request) {
            if (answerFirst)
                socket->write(answerTo(request, GetParam(), 9, 10));
            socket->disconnectFromHost();
        };
        std::array<quint16, 2> values{};
        ModbusRequest rs;
        QElapsedTimer clock;
        clock.start();
        const bool read = read2(values, &rs);
        if (row.answerFirst) {
            EXPECT_TRUE(read);
            EXPECT_EQ(values, (std::array<quint16, 2>{9, 10}));
            EXPECT_TRUE(m_texts.isEmpty());
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(rs.responseError, zmeSendRequest_Fatal);
            EXPECT_EQ(m_texts, QStringList{"Unable to send request."});
            EXPECT_LT(clock.elapsed(), qint64(kResponseMs / 2));
        }
        EXPECT_EQ(m_peer.requests.size(), 1);
        EXPECT_TRUE(waitProcessingEvents([&] { return m_master.linkLost(); }, 5000));
        m_master.close();
    }
}

TEST_P(TcpLinkTest, OpenFailsWhenNobodyListens) {
    const quint16 port = m_peer.port();
    m_peer.server.close();
    ModbusSettings s = settings();
    s.tcpPort = port;
    EXPECT_FALSE(m_master.open(s));
    EXPECT_FALSE(m_master.isConnected());
}

INSTANTIATE_TEST_SUITE_P(TcpMedia, TcpLinkTest, ::testing::Values(zmmModbusTcp, zmmTcpIp),
                         [](const ::testing::TestParamInfo<ModbusMedium> &row) {
                             return std::string(row.param == zmmModbusTcp ? "ModbusTcp" : "RtuOverTcp");
                         });

}  // namespace
}  // namespace kln2::test
