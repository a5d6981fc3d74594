#include "comm/tcptransport.h"

#include "comm/descriptorio.h"
#include "comm/eventwait.h"
#include "foundation/waitclock.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kln2 {

namespace {

// A write that the kernel does not take within this time counts as failed.
constexpr quint32 kWriteTimeoutMs = 5000;
// A peer that never stops sending cannot hold a discard longer than this many receives.
constexpr int kDiscardRounds = 64;

// Waits until the socket is writable (connected, or with room to send), the program's events
// handled meanwhile; false after `timeoutMs`. The notifier only wakes the wait.
bool waitUntilWritable(int fd, qint64 timeoutMs) {
    QSocketNotifier writable(fd, QSocketNotifier::Write);
    return waitProcessingEvents([fd] { return descriptorReady(fd, POLLOUT); }, quint32(std::max<qint64>(timeoutMs, 0)),
                                waitClock().realTime() ? 0 : 1);
}

// The addresses of a host name, looked up while the program keeps processing events; none when
// the lookup fails or takes longer than `timeoutMs`.
QList<QHostAddress> lookUp(const QString &host, qint64 timeoutMs) {
    QHostAddress literal;
    if (literal.setAddress(host))
        return {literal};
    QList<QHostAddress> found;
    bool done = false;
    // The context ends with this call, and with it any answer that comes later.
    QObject context;
    const int id = QHostInfo::lookupHost(host, &context, [&found, &done](const QHostInfo &info) {
        found = info.addresses();
        done = true;
    });
    if (!waitProcessingEvents([&done] { return done; }, quint32(std::max<qint64>(timeoutMs, 0)),
                              waitClock().realTime() ? 0 : 1))
        QHostInfo::abortHostLookup(id);
    return found;
}

}  // namespace

TcpTransport::TcpTransport(const QString &host, quint16 port, quint32 connectTimeoutMs)
    : m_host(host), m_port(port), m_connectTimeoutMs(connectTimeoutMs) {}

TcpTransport::~TcpTransport() { dropSocket(); }

void TcpTransport::dropSocket() {
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_gone = false;
    m_input.clear();
}

bool TcpTransport::connectSocket() {
    dropSocket();
    WaitClock &clock = waitClock();
    const qint64 start = clock.nowMs();
    const auto left = [&] { return qint64(m_connectTimeoutMs) - (clock.nowMs() - start); };
    for (const QHostAddress &address : lookUp(m_host, left())) {
        if (left() <= 0)
            break;
        if (connectTo(address, left()))
            return true;
    }
    return false;
}

bool TcpTransport::connectTo(const QHostAddress &address, qint64 timeoutMs) {
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(m_port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(m_port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            in6->sin6_scope_id = numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
        }
        length = sizeof(sockaddr_in6);
    } else {
        return false;
    }

    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return false;
        }
        // The connection is made (or refused) when the socket becomes writable.
        int error = 0;
        socklen_t size = sizeof error;
        if (!waitUntilWritable(fd, timeoutMs) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            ::close(fd);
            return false;
        }
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    m_fd = fd;
    m_gone = false;
    m_input.clear();
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { receive(); });
    return true;
}

bool TcpTransport::open() {
    m_open = connectSocket();
    return m_open;
}

bool TcpTransport::close() {
    m_open = false;
    dropSocket();
    return true;
}

bool TcpTransport::isConnected() const { return m_fd >= 0 && !m_gone; }

void TcpTransport::connectionGone() {
    m_gone = true;
    updateNotifier();
}

void TcpTransport::updateNotifier() {
    if (m_notifier)
        m_notifier->setEnabled(!m_gone && m_input.size() < kInputLimit);
}

void TcpTransport::receive() {
    if (m_fd < 0 || m_gone || m_input.size() >= kInputLimit) {
        updateNotifier();
        return;
    }
    char chunk[kInputLimit];
    const ssize_t n = ::recv(m_fd, chunk, size_t(kInputLimit - m_input.size()), MSG_DONTWAIT);
    if (n > 0)
        m_input.append(chunk, qsizetype(n));
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        m_gone = true;  // closed by the peer, or broken
    // The notifier changes only when input fills the buffer or the connection ends.
    if (m_gone || m_input.size() >= kInputLimit)
        updateNotifier();
}

void TcpTransport::discardInput() {
    const bool wasFull = m_input.size() >= kInputLimit;
    m_input.clear();
    if (m_fd < 0 || m_gone)
        return;
    char chunk[kInputLimit];
    for (int round = 0; round < kDiscardRounds; ++round) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            connectionGone();
        break;
    }
    if (wasFull)
        updateNotifier();
}

bool TcpTransport::writeFrame(const QByteArray &frame) {
    if (!isConnected() || frame.isEmpty())
        return false;
    const int fd = m_fd;
    // When the kernel's send buffer is full, the rest waits for room.
    const int outcome = writeWhole(
        frame, kWriteTimeoutMs,
        [fd](const char *data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); },
        [fd](quint32 leftMs) { return waitUntilWritable(fd, leftMs); });
    if (outcome == kFrameWritten)
        return true;
    if (outcome != kNoRoomInTime)
        connectionGone();
    return false;
}

qint64 TcpTransport::bytesAvailable() const { return m_input.size(); }

bool TcpTransport::waitForInput(int ms) {
    if (!isConnected())
        return false;
    // A full buffer takes nothing more: then only a broken connection ends the sleep early.
    const bool full = m_input.size() >= kInputLimit;
    pollfd p{m_fd, short(full ? 0 : POLLIN), 0};
    if (::poll(&p, 1, std::max(ms, 0)) > 0) {
        if (full && (p.revents & (POLLERR | POLLHUP)))
            connectionGone();
        else
            receive();
    }
    return true;
}

QByteArray TcpTransport::read(qint64 maxBytes) {
    if (maxBytes <= 0 || m_input.isEmpty())
        return QByteArray();
    const bool wasFull = m_input.size() >= kInputLimit;
    QByteArray taken;
    if (maxBytes >= m_input.size()) {
        taken.swap(m_input);
    } else {
        taken = m_input.left(maxBytes);
        m_input.remove(0, maxBytes);
    }
    if (wasFull)
        updateNotifier();
    return taken;
}

// Only a link that was opened is made anew.
bool TcpTransport::reconnect() { return m_open && connectSocket(); }

}  // namespace kln2
