// Faults the simulated starter injects on request, seen from independent masters, and its
// life cycle (command line, stop signals).

#include "starter_sim_clients.h"

#include "comm/factoryaccesscode.h"

#include <modbus/modbus.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using kln2::test::LibmodbusClient;
using kln2::test::RawTcpClient;
using kln2::test::readPdu;
using kln2::test::rtuFrame;
using kln2::test::StarterSim;
using kln2::test::tcpFrame;

namespace {

QStringList faultsOf(const QJsonObject &request) {
    QStringList out;
    for (const auto &f : request["faults"].toArray())
        out << f.toString();
    return out;
}

// Exception CODE at a register, K times, for requests that touch it; others pass.
TEST(StarterSimFaults, ExceptionAtARegisterForSomeRequests) {
    const struct {
        int code;
        int expectedErrno;
    } cases[] = {{2, EMBXILADD}, {4, EMBXSFAIL}, {6, EMBXSBUSY}, {11, EMBXGTAR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        StarterSim sim;
        ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
        LibmodbusClient client(sim, 1);
        ASSERT_TRUE(client.connected());
        sim.setControl({StarterSim::exception(c.code, 1010, 2)});
        EXPECT_TRUE(client.read(1019, 18).ok);  // does not touch 1010
        for (int i = 0; i < 2; ++i) {
            const auto r = client.read(1001, 18);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.expectedErrno);
        }
        EXPECT_TRUE(client.read(1001, 18).ok);
        const auto log = sim.requests();
        ASSERT_EQ(log.size(), 4);
        EXPECT_EQ(faultsOf(log[1]), QStringList{"exception"});
        EXPECT_EQ(log[1]["exception"].toInt(), c.code);
        EXPECT_TRUE(faultsOf(log[3]).isEmpty());
    }
}

// An exception code a starter never sends still goes out as given (the master must cope).
TEST(StarterSimFaults, AnyExceptionCodeGoesOutAsGiven) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::exception(5, 1001), StarterSim::exception(200, 1002)};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.connected());
    for (const auto &[address, code] : {std::pair{1001, 5}, {1002, 200}}) {
        ASSERT_TRUE(raw.send(tcpFrame(3, 1, readPdu(address, 1))));
        const QByteArray answer = raw.receive(9, 2000);
        ASSERT_EQ(answer.size(), 9);
        EXPECT_EQ(static_cast<quint8>(answer[7]), 0x83);
        EXPECT_EQ(static_cast<quint8>(answer[8]), code);
    }
}

TEST(StarterSimFaults, SilenceForSomeRequestsThenAnswers) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    sim.setControl({StarterSim::silence(2)});
    {
        LibmodbusClient client(sim, 1, 200);
        ASSERT_TRUE(client.connected());
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(client.read(1001, 1).error, ETIMEDOUT);
        EXPECT_TRUE(client.read(1001, 1).ok);
    }
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0]["reply"].toString(), "none");
    EXPECT_EQ(faultsOf(log[0]), QStringList{"silence"});
    EXPECT_EQ(log[2]["reply"].toString(), "ok");
}

TEST(StarterSimFaults, SilenceOfAllRequestsOfOneNode) {
    StarterSim::Setup setup;
    setup.nodes = {1, 2};
    setup.commands = {StarterSim::silence(0, 2)};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1, 200);
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < 3; ++i) {
        client.setNode(1);
        EXPECT_TRUE(client.read(1001, 1).ok);
        client.setNode(2);
        EXPECT_EQ(client.read(1001, 1).error, ETIMEDOUT);
    }
    // The control file's faults replace each other; the command line's stay.
    sim.setControl({StarterSim::silence(0, 1)});
    client.setNode(1);
    EXPECT_EQ(client.read(1001, 1).error, ETIMEDOUT);
    sim.setControl({});
    EXPECT_TRUE(client.read(1001, 1).ok);
    client.setNode(2);
    EXPECT_EQ(client.read(1001, 1).error, ETIMEDOUT);
}

// A late answer: too late for a master that waits 100 ms, in time for one that waits 5 s.
TEST(StarterSimFaults, DelayedAnswer) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    sim.setControl({StarterSim::delay(600)});
    {
        LibmodbusClient impatient(sim, 1, 100);
        ASSERT_TRUE(impatient.connected());
        EXPECT_EQ(impatient.read(1001, 1).error, ETIMEDOUT);
    }
    LibmodbusClient patient(sim, 1, 5000);
    ASSERT_TRUE(patient.connected());
    const auto r = patient.read(1001, 1);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(faultsOf(sim.requests().last()), QStringList{"delay"});
}

// Bad CRC and wrong node exist on the RTU media; over the pty a library master sees them.
TEST(StarterSimFaults, BadCrcAndWrongNodeOverRtu) {
    StarterSim::Setup setup;
    setup.medium = StarterSim::Medium::Rtu;
    setup.nodes = {4};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 4, 500);
    ASSERT_TRUE(client.connected());

    sim.setControl({StarterSim::badCrc(1)});
    EXPECT_EQ(client.read(1001, 4).error, EMBBADCRC);
    EXPECT_TRUE(client.read(1001, 4).ok);

    sim.setControl({StarterSim::wrongNode(1)});
    EXPECT_FALSE(client.read(1001, 4).ok);
    EXPECT_TRUE(client.read(1001, 4).ok);
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(faultsOf(log[0]), QStringList{"bad-crc"});
    EXPECT_EQ(faultsOf(log[2]), QStringList{"wrong-node"});
}

// Frame bytes as they leave over RTU over TCP: the CRC spoiled, the node replaced.
TEST(StarterSimFaults, RtuOverTcpFramesWithFaults) {
    StarterSim::Setup setup;
    setup.medium = StarterSim::Medium::RtuOverTcp;
    setup.nodes = {7};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.connected());

    // 1003 and 1004 hold 10 and 10.
    const QByteArray expected = rtuFrame(7, QByteArray::fromHex("03 04 000A 000A"));
    ASSERT_TRUE(raw.send(rtuFrame(7, readPdu(1003, 2))));
    EXPECT_EQ(raw.receive(expected.size(), 2000).toHex(), expected.toHex());

    sim.setControl({StarterSim::badCrc(1), StarterSim::wrongNode(1)});
    ASSERT_TRUE(raw.send(rtuFrame(7, readPdu(1003, 2))));
    const QByteArray spoiled = raw.receive(expected.size(), 2000);
    ASSERT_EQ(spoiled.size(), expected.size());
    EXPECT_EQ(static_cast<quint8>(spoiled[0]), 8);
    EXPECT_EQ(spoiled.mid(1, 5), expected.mid(1, 5));
    EXPECT_NE(kln2::test::crc16(spoiled.left(spoiled.size() - 2)),
              static_cast<quint16>(static_cast<quint8>(spoiled[spoiled.size() - 2]) |
                                   static_cast<quint8>(spoiled[spoiled.size() - 1]) << 8));

    // Two requests in one segment get two answers; a request with a wrong CRC gets none.
    ASSERT_TRUE(raw.send(rtuFrame(7, readPdu(1003, 2)) + rtuFrame(7, readPdu(1003, 2))));
    EXPECT_EQ(raw.receive(2 * expected.size(), 2000).toHex(), (expected + expected).toHex());
    QByteArray broken = rtuFrame(7, readPdu(1003, 2));
    broken[broken.size() - 1] = static_cast<char>(broken[broken.size() - 1] ^ 0x55);
    ASSERT_TRUE(raw.send(broken));
    EXPECT_TRUE(raw.receiveSome(300).isEmpty());
    EXPECT_EQ(sim.requests().last()["note"].toString(), "request with a wrong CRC ignored");
}

// Modbus TCP: the wrong unit identifier, and an answer in pieces with gaps between them.
TEST(StarterSimFaults, WrongUnitAndSplitAnswerOverTcp) {
    StarterSim::Setup setup;
    setup.nodes = {7};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.connected());
    const QByteArray expected = tcpFrame(0x1234, 7, QByteArray::fromHex("03 04 000A 000A"));

    sim.setControl({StarterSim::wrongNode(1), StarterSim::badCrc(1)});
    ASSERT_TRUE(raw.send(tcpFrame(0x1234, 7, readPdu(1003, 2))));
    const QByteArray wrong = raw.receive(expected.size(), 2000);
    ASSERT_EQ(wrong.size(), expected.size());
    EXPECT_EQ(static_cast<quint8>(wrong[6]), 8);
    EXPECT_EQ(wrong.mid(7), expected.mid(7));
    // No CRC on Modbus TCP: that fault did not apply and is still pending for RTU.
    EXPECT_EQ(faultsOf(sim.requests().last()), QStringList{"wrong-node"});

    sim.setControl({StarterSim::split(3, 150, 1)});
    ASSERT_TRUE(raw.send(tcpFrame(0x1234, 7, readPdu(1003, 2))));
    const QByteArray first = raw.receiveSome(2000);
    EXPECT_GT(first.size(), 0);
    EXPECT_LT(first.size(), expected.size());
    const QByteArray rest = raw.receive(static_cast<int>(expected.size() - first.size()), 2000);
    EXPECT_EQ((first + rest).toHex(), expected.toHex());

    // A library master puts the pieces together.
    sim.setControl({StarterSim::split(4, 50)});
    LibmodbusClient client(sim, 7, 2000);
    const auto r = client.read(1003, 2);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.words, (std::vector<uint16_t>{10, 10}));
}

// Noise in place of an answer, and a write carried out whose answer names another count.
TEST(StarterSimFaults, FloodAndWrongEchoOverTcp) {
    StarterSim::Setup setup;
    setup.nodes = {7};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.connected());

    sim.setControl({StarterSim::flood(3000, 1)});
    ASSERT_TRUE(raw.send(tcpFrame(0x0101, 7, readPdu(1003, 2))));
    const QByteArray noise = raw.receive(3000, 2000);
    EXPECT_EQ(noise.size(), 3000);
    EXPECT_NE(noise.left(2), QByteArray::fromHex("0101")) << "no answer's header";
    EXPECT_EQ(faultsOf(sim.requests().last()), QStringList{"flood"});

    const QByteArray answer = tcpFrame(0x0102, 7, QByteArray::fromHex("03 04 000A 000A"));
    ASSERT_TRUE(raw.send(tcpFrame(0x0102, 7, readPdu(1003, 2))));
    EXPECT_EQ(raw.receive(answer.size(), 2000).toHex(), answer.toHex()) << "one flood only";

    sim.setControl({StarterSim::wrongEcho(1)});
    LibmodbusClient client(sim, 7, 1000);
    // The clock registers take a write without the factory code.
    const auto spoiled = client.write(1076, {5, 6});
    EXPECT_FALSE(spoiled.ok) << "the master sees the wrong count";
    EXPECT_EQ(faultsOf(sim.requests().last()), QStringList{"wrong-echo"});
    EXPECT_EQ(sim.requests().last()["reply"].toString(), "ok");
    sim.setControl({});
    const auto after = client.read(1076, 2);
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.words, (std::vector<uint16_t>{5, 6})) << "the write was carried out";
}

// A fault in force from a given request on: only the requests from that number on are
// spoiled, counted from the simulator's start, whatever the connection.
TEST(StarterSimFaults, AtRequestNumberCountsFromTheStart) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    sim.setControl({StarterSim::at(StarterSim::silence(1), 3)});
    {
        LibmodbusClient first(sim, 1, 300);
        ASSERT_TRUE(first.connected());
        EXPECT_TRUE(first.read(1001, 1).ok);
    }
    LibmodbusClient client(sim, 1, 300);
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.read(1001, 1).ok);
    EXPECT_EQ(client.read(1001, 1).error, ETIMEDOUT);
    EXPECT_TRUE(client.read(1001, 1).ok);
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(faultsOf(log[2]), QStringList{"silence"});
    EXPECT_TRUE(faultsOf(log[3]).isEmpty());
}

// A master on the simulator's medium that reads two registers: libmodbus where it speaks the
// medium, raw RTU frames over the connection for RTU over TCP.
class TwoRegisterReader {
public:
    explicit TwoRegisterReader(const StarterSim &sim) {
        if (sim.setup().medium == StarterSim::Medium::RtuOverTcp)
            m_raw = std::make_unique<RawTcpClient>(sim.port());
        else
            m_client = std::make_unique<LibmodbusClient>(sim, 1, 300);
    }
    bool connected() const { return m_raw ? m_raw->connected() : m_client->connected(); }
    bool read(int address) {
        if (m_client)
            return m_client->read(address, 2).ok;
        // Node, function, byte count, two words, CRC.
        return m_raw->send(rtuFrame(1, readPdu(address, 2))) && m_raw->receive(9, 300).size() == 9;
    }

private:
    std::unique_ptr<LibmodbusClient> m_client;
    std::unique_ptr<RawTcpClient> m_raw;
};

// The faults that take the starter away at an exact request: the request is logged and goes
// unanswered, the ones before it are answered, and afterwards the connection, the simulator
// or the line is gone as a starter switched off or an adapter pulled out leaves it.
TEST(StarterSimFaults, StarterGoesAwayAtAGivenRequest) {
    enum class After { ServesANewConnection, Ended, EndedLineStays, EndedLineGone };
    const struct {
        const char *name;
        StarterSim::Medium medium;
        bool ownPty;
        QString fault;  // at request 3
        After after;
    } cases[] = {
        {"close-connection over TCP", StarterSim::Medium::Tcp, false,
         StarterSim::at(StarterSim::closeConnection(1), 3), After::ServesANewConnection},
        {"close-connection over RTU over TCP", StarterSim::Medium::RtuOverTcp, false,
         StarterSim::at(StarterSim::closeConnection(1), 3), After::ServesANewConnection},
        {"exit over TCP", StarterSim::Medium::Tcp, false, StarterSim::exitAt(3), After::Ended},
        {"exit over RTU over TCP", StarterSim::Medium::RtuOverTcp, false, StarterSim::exitAt(3), After::Ended},
        {"exit on socat's line", StarterSim::Medium::Rtu, false, StarterSim::exitAt(3), After::EndedLineStays},
        {"exit on its own pty", StarterSim::Medium::Rtu, true, StarterSim::exitAt(3), After::EndedLineGone},
        {"drop-pty on its own pty", StarterSim::Medium::Rtu, true, StarterSim::dropPtyAt(3), After::EndedLineGone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StarterSim::Setup setup;
        setup.medium = c.medium;
        setup.ownPty = c.ownPty;
        setup.commands = {c.fault};
        StarterSim sim(setup);
        ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
        {
            TwoRegisterReader master(sim);
            ASSERT_TRUE(master.connected());
            EXPECT_TRUE(master.read(1001));
            EXPECT_TRUE(master.read(1003));
            EXPECT_FALSE(master.read(1005));
        }
        const auto log = sim.requests();
        ASSERT_EQ(log.size(), 3);
        EXPECT_EQ(log[2]["address"].toInt(), 1005);
        EXPECT_EQ(log[2]["reply"].toString(), QStringLiteral("none"));
        EXPECT_EQ(faultsOf(log[2]).size(), 1);
        switch (c.after) {
        case After::ServesANewConnection: {
            EXPECT_TRUE(sim.isRunning());
            TwoRegisterReader again(sim);
            ASSERT_TRUE(again.connected());
            EXPECT_TRUE(again.read(1005));
            break;
        }
        case After::Ended:
        case After::EndedLineStays:
        case After::EndedLineGone:
            // The port is closed from the request on, before the simulator has gone.
            if (c.after == After::Ended) {
                EXPECT_FALSE(TwoRegisterReader(sim).connected());
            }
            ASSERT_TRUE(sim.waitForEnd());
            if (c.after != After::Ended) {
                EXPECT_EQ(QFileInfo::exists(sim.masterPath()), c.after == After::EndedLineStays);
            }
            EXPECT_TRUE(sim.stop()) << "a planned end is a clean one";
            break;
        }
    }
}

// A starter switched off and on at an exact request, on a connection and a line that stay: that
// request and the next ones to it go unanswered and are not carried out, another node answers
// on, and the starter that comes back keeps its parameters but wants the access code anew.
TEST(StarterSimFaults, RestartedStarterIsOffForSomeRequestsAndForgetsItsAccess) {
    for (const auto medium : {StarterSim::Medium::Tcp, StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        StarterSim::Setup setup;
        setup.medium = medium;
        setup.nodes = {1, 2};
        setup.commands = {StarterSim::restartAt(4, 2)};
        StarterSim sim(setup);
        ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
        LibmodbusClient client(sim, 1, 300);
        ASSERT_TRUE(client.connected());
        const std::vector<uint16_t> code{uint16_t(kln2::kFactoryAccessCode)};

        ASSERT_TRUE(client.write(1072, code).ok);          // 1
        ASSERT_TRUE(client.write(1004, {33}).ok);          // 2
        ASSERT_TRUE(client.write(1072, code).ok);          // 3
        EXPECT_EQ(client.write(1003, {20}).error, ETIMEDOUT);  // 4: the restart
        client.setNode(2);
        EXPECT_TRUE(client.read(1001, 1).ok);              // 5: not the one restarted
        client.setNode(1);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(client.read(1001, 1).error, ETIMEDOUT);  // 6, 7: starting up
        EXPECT_EQ(client.write(1003, {20}).error, EMBXILFUN);  // 8: the code of 3 is gone
        EXPECT_EQ(client.read(1003, 1).words, std::vector<uint16_t>{10}) << "the write of 4 was not carried out";
        EXPECT_EQ(client.read(1004, 1).words, std::vector<uint16_t>{33}) << "written before the restart";
        ASSERT_TRUE(client.write(1072, code).ok);
        EXPECT_TRUE(client.write(1003, {20}).ok) << "once only";
        EXPECT_EQ(client.read(1003, 1).words, std::vector<uint16_t>{20});

        const auto log = sim.requests();
        ASSERT_GE(log.size(), 8);
        const QStringList expected[] = {{}, {}, {}, {"restart"}, {}, {"starting-up"}, {"starting-up"}, {}};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(faultsOf(log[i]), expected[i]) << i + 1;
            EXPECT_EQ(log[i]["reply"].toString(), expected[i].isEmpty() ? (i == 7 ? "exception" : "ok") : "none")
                << i + 1;
        }
        EXPECT_TRUE(sim.isRunning());
    }
}

// On its own pty the line goes under a master that has it open, as when socat ends, and a
// simulator started again puts a new line under the same name.
TEST(StarterSimFaults, DroppedPtyHangsUpTheMastersEndAndComesBackOnRestart) {
    StarterSim::Setup setup;
    setup.medium = StarterSim::Medium::Rtu;
    setup.ownPty = true;
    setup.commands = {StarterSim::dropPtyAt(2)};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    const int fd = ::open(sim.masterPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const QByteArray request = rtuFrame(1, readPdu(1001, 1));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(::write(fd, request.constData(), size_t(request.size())), request.size());
    ASSERT_TRUE(sim.waitForEnd());
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP) << p.revents;
    ::close(fd);
    EXPECT_FALSE(QFileInfo::exists(sim.masterPath()));

    ASSERT_TRUE(sim.restart()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1, 1000);
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.read(1001, 1).ok);
}

// Killed and started again on its port, or its pty pair closed and made anew: a master can
// connect again where it was.
TEST(StarterSimLifecycle, RestartsWhereItWas) {
    for (const auto medium : {StarterSim::Medium::Tcp, StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        StarterSim::Setup setup;
        setup.medium = medium;
        StarterSim sim(setup);
        ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
        const quint16 port = sim.port();
        const QString path = sim.masterPath();
        if (medium == StarterSim::Medium::Tcp)
            sim.kill();
        else
            sim.closePty();
        EXPECT_FALSE(sim.isRunning());
        ASSERT_TRUE(sim.restart()) << sim.errorText().toStdString();
        EXPECT_EQ(sim.port(), port);
        EXPECT_EQ(sim.masterPath(), path);
        LibmodbusClient client(sim, 1, 1000);
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.read(1003, 2).ok);
    }
}

// The control file is read before each request, so a fault can start in the middle of a
// run of requests on one connection.
TEST(StarterSimFaults, ControlFileTakesEffectAtTheNextRequest) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(client.read(1001, 18).ok) << round;
        sim.setControl({StarterSim::exception(4, 1001)});
        EXPECT_EQ(client.read(1001, 18).error, EMBXSFAIL) << round;
        sim.setControl({});
    }
}

TEST(StarterSimFaults, ControlFileMistakeIsReportedAndIgnored) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());
    sim.setControl({StarterSim::silence(), "explode now"});
    EXPECT_TRUE(client.read(1001, 1).ok);
    EXPECT_TRUE(sim.stderrText().contains("line 2: unknown command 'explode'")) << sim.stderrText().toStdString();
}

// SIGTERM ends the simulator at once and cleanly, even while it holds back an answer.
TEST(StarterSimLifecycle, StopsOnSigtermDuringADelayedAnswer) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::delay(60000)};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.send(tcpFrame(1, 1, readPdu(1001, 1))));
    ASSERT_TRUE(sim.waitForRequests(1));
    EXPECT_TRUE(sim.stop());
    EXPECT_FALSE(sim.isRunning());
}

TEST(StarterSimLifecycle, StopsOnSigint) {
    QProcess p;
    p.start(StarterSim::executablePath(), {"--rtu-over-tcp", "0", "--node", "1-16"});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForReadyRead(15000));
    EXPECT_GT(p.readLine().trimmed().toInt(), 0);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST(StarterSimLifecycle, CommandLineMistakesEndWithAReason) {
    const struct {
        QStringList args;
        const char *reason;
    } cases[] = {
        {{}, "give one of --tcp PORT"},
        {{"--tcp", "0", "--rtu", "/dev/null"}, "exactly one of"},
        {{"--tcp", "x"}, "--tcp takes a port"},
        {{"--tcp", "0", "--model", "22"}, "--model takes 1..21"},
        {{"--tcp", "0", "--firmware-index", "19"}, "--firmware-index takes 0..18"},
        {{"--tcp", "0", "--node", "0"}, "--node takes addresses"},
        {{"--tcp", "0", "--fault", "delay"}, "delay takes milliseconds"},
        {{"--tcp", "0", "--baud", "9600"}, "--baud belongs to --rtu"},
        {{"--tcp", "0", "--colour", "red"}, "unknown option --colour"},
        {{"--tcp", "0", "--busy-window", "1001"}, "--busy-window takes 0..1000 ms"},
        {{"--tcp", "0", "--signal-ripple", "-1"}, "--signal-ripple takes 0..1000 words"},
        {{"--tcp", "0", "--rtu-pty", "/tmp/x"}, "exactly one of"},
        {{"--tcp", "0", "--fault", "exit times 2"}, "exit takes no count"},
        {{"--tcp", "0", "--fault", "restart 3 times 2"}, "restart takes no count"},
        {{"--tcp", "0", "--fault", "restart soon"}, "restart takes the requests it stays off for"},
        {{"--tcp", "0", "--fault", "drop-pty now"}, "drop-pty takes no value"},
        {{"--tcp", "0", "--fault", "silence at 0"}, "at takes a request number of at least 1"},
        {{"--tcp", "0", "--fault", "set 1001 5 at 3"}, "set takes no request number"},
        {{"--tcp", "0", "--fault", "motor-running on at 2"}, "motor-running takes no request number"},
    };
    for (const auto &c : cases) {
        QProcess p;
        p.start(StarterSim::executablePath(), c.args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains(c.reason)) << c.reason;
    }
    QProcess p;
    p.start(StarterSim::executablePath(), {"--rtu", "/nonexistent/tty"});
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("cannot open /nonexistent/tty"));
}

TEST(StarterSimLifecycle, HelpListsEveryOption) {
    QProcess p;
    p.start(StarterSim::executablePath(), {"--help"});
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray help = p.readAllStandardOutput();
    for (const char *option : {"--tcp PORT", "--rtu PATH", "--baud B", "--rtu-over-tcp PORT", "--firmware-index I",
                               "--model M", "--node N", "--log FILE", "--control FILE", "--fault COMMAND",
                               "--fault-history R", "--fault-code C", "--relays W", "--led-status W",
                               "--starter-state N", "--system-state W", "--busy-window MS", "flood BYTES", "wrong-echo",
                               "--signal-ripple N", "--rtu-pty LINK", "close-connection", "exit [node N]",
                               "drop-pty [node N]", "restart [OFF] [node N]", "[at R]"})
        EXPECT_TRUE(help.contains(option)) << option;
}

}  // namespace
