/*
 * Masters for tests that drive the starter simulator from outside its own code. runMbpoll runs the
 * mbpoll program once and parses the register lines it prints. LibmodbusClient wraps a libmodbus
 * context on TCP or the RTU pty, and RawTcpClient sends and receives bytes on a loopback socket.
 * Each picks its medium from sim.setup(), using port() for TCP and masterPath() for the pty. The
 * frame builders assemble requests by hand for the raw client: readPdu makes the PDU, rtuFrame
 * adds node and CRC, and tcpFrame adds the MBAP header.
 */
#include "starter_sim_clients.h"

#include <modbus/modbus.h>

#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kln2::test {

// Common mbpoll options: -0 for PDU addressing, -1 to poll once, -o 1 for a one-second time-out,
// and -a for the slave address.
MbpollRun runMbpoll(const StarterSim &sim, int node, const QStringList &options, const QStringList &values) {
    QStringList all{QStringLiteral("-0"), QStringLiteral("-1"), QStringLiteral("-o"), QStringLiteral("1"),
                    QStringLiteral("-a"), QString::number(node)};
    QString target;
    if (sim.setup().medium == StarterSim::Medium::Rtu) {
        all << QStringLiteral("-m") << QStringLiteral("rtu") << QStringLiteral("-b")
            << QString::number(sim.setup().baud) << QStringLiteral("-P") << QStringLiteral("none");
        target = sim.masterPath();
    } else {
        all << QStringLiteral("-m") << QStringLiteral("tcp") << QStringLiteral("-p") << QString::number(sim.port());
        target = QStringLiteral("127.0.0.1");
    }
    // The device or host comes after the options, and any write values come last.
    all << options << target << values;

    MbpollRun run;
    QProcess p;
    // Merged so that output holds stdout and stderr together, as MbpollRun documents.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/mbpoll"), all);
    // After a time-out, exitCode stays -1 and registers stays empty, so callers checking either
    // one see a failure.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        run.output = QStringLiteral("mbpoll did not finish");
        return run;
    }
    run.exitCode = p.exitCode();
    run.output = QString::fromLocal8Bit(p.readAll());
    static const QRegularExpression line(QStringLiteral(R"(^\[(\d+)\]:\s+(-?\d+)\s*$)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(run.output); it.hasNext();) {
        const auto m = it.next();
        // When an address appears twice, the later value wins.
        run.registers[m.captured(1).toInt()] = m.captured(2).toInt();
    }
    return run;
}

LibmodbusClient::LibmodbusClient(const StarterSim &sim, int node, int timeoutMs) {
    if (sim.setup().medium == StarterSim::Medium::Rtu)
        m_ctx = modbus_new_rtu(sim.masterPath().toLocal8Bit().constData(), sim.setup().baud, 'N', 8, 1);
    else
        m_ctx = modbus_new_tcp("127.0.0.1", sim.port());
    // Without a context, connected() stays false.
    if (!m_ctx)
        return;
    modbus_set_slave(m_ctx, node);
    // libmodbus takes seconds plus microseconds: 1500 ms gives 1 s and 500000 µs.
    modbus_set_response_timeout(m_ctx, static_cast<uint32_t>(timeoutMs / 1000),
                                static_cast<uint32_t>(timeoutMs % 1000) * 1000);
    // The pause allowed inside an answer too: a busy machine may hand one over in pieces.
    modbus_set_byte_timeout(m_ctx, static_cast<uint32_t>(timeoutMs / 1000),
                            static_cast<uint32_t>(timeoutMs % 1000) * 1000);
    m_connected = modbus_connect(m_ctx) == 0;
}

LibmodbusClient::~LibmodbusClient() {
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
    }
}

void LibmodbusClient::setNode(int node) { modbus_set_slave(m_ctx, node); }

// words is sized to count before the call. On failure it is cleared and the context flushed, so
// leftover bytes of a late or spoiled answer are not read as the next reply.
LibmodbusClient::Result LibmodbusClient::read(int address, int count) {
    Result r;
    r.words.resize(static_cast<size_t>(count));
    r.ok = modbus_read_registers(m_ctx, address, count, r.words.data()) == count;
    r.error = r.ok ? 0 : errno;
    if (!r.ok) {
        r.words.clear();
        modbus_flush(m_ctx);
    }
    return r;
}

// Unlike read(), a failure here neither clears words nor flushes the context.
LibmodbusClient::Result LibmodbusClient::readInput(int address, int count) {
    Result r;
    r.words.resize(static_cast<size_t>(count));
    r.ok = modbus_read_input_registers(m_ctx, address, count, r.words.data()) == count;
    r.error = r.ok ? 0 : errno;
    return r;
}

// Success only when libmodbus reports every value written.
LibmodbusClient::Result LibmodbusClient::write(int address, const std::vector<uint16_t> &values) {
    Result r;
    r.ok = modbus_write_registers(m_ctx, address, static_cast<int>(values.size()), values.data()) ==
           static_cast<int>(values.size());
    r.error = r.ok ? 0 : errno;
    return r;
}

LibmodbusClient::Result LibmodbusClient::writeSingle(int address, uint16_t value) {
    Result r;
    r.ok = modbus_write_register(m_ctx, address, value) == 1;
    r.error = r.ok ? 0 : errno;
    return r;
}

RawTcpClient::RawTcpClient(quint16 port) {
    // SOCK_CLOEXEC keeps the socket out of processes the test starts.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection leaves m_fd at -1, so connected() is false.
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // Each small frame goes out at once instead of waiting to be merged with the next one.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

RawTcpClient::~RawTcpClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawTcpClient::send(const QByteArray &bytes) {
    // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE; a partial send
    // also counts as a failure.
    return ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

QByteArray RawTcpClient::receiveSome(int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    // A time-out and a poll error both give an empty result.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return {};
    char buffer[1024];
    // At most 1024 bytes per call. recv returning 0 on close, or an error, gives an empty array.
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    return n > 0 ? QByteArray(buffer, static_cast<qsizetype>(n)) : QByteArray();
}

// Each wait gets only the time left before the shared deadline. The loop ends early on the first
// empty read, so the result can be shorter than length.
QByteArray RawTcpClient::receive(qsizetype length, int timeoutMs) {
    QByteArray all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (all.size() < length) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        const QByteArray some = receiveSome(static_cast<int>(left));
        if (some.isEmpty())
            break;
        all += some;
    }
    return all;
}

// CRC-16/MODBUS: start at 0xFFFF, fold in each byte, and shift right eight times with the
// reflected polynomial 0xA001.
quint16 crc16(const QByteArray &bytes) {
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

QByteArray rtuFrame(int node, const QByteArray &pdu) {
    QByteArray frame = QByteArray(1, static_cast<char>(node)) + pdu;
    const quint16 crc = crc16(frame);
    // Modbus RTU puts the CRC's low byte first.
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// Transaction id big-endian, protocol id 0, then a length that counts the unit byte plus the PDU.
// A 5-byte read PDU gives length 6 and a 12-byte frame.
QByteArray tcpFrame(int transaction, int unit, const QByteArray &pdu) {
    QByteArray frame;
    frame.append(static_cast<char>(transaction >> 8)).append(static_cast<char>(transaction & 0xFF));
    frame.append('\0').append('\0');
    const int length = static_cast<int>(pdu.size()) + 1;
    frame.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    frame.append(static_cast<char>(unit));
    return frame + pdu;
}

// Function 3, then address and count big-endian: readPdu(1003, 2) gives 03 03 EB 00 02.
QByteArray readPdu(int address, int count) {
    QByteArray pdu(1, '\x03');
    pdu.append(static_cast<char>(address >> 8)).append(static_cast<char>(address & 0xFF));
    pdu.append(static_cast<char>(count >> 8)).append(static_cast<char>(count & 0xFF));
    return pdu;
}

}  // namespace kln2::test
