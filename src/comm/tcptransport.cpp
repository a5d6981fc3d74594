#include "comm/tcptransport.h"

#include "comm/eventwait.h"

#include <QTcpSocket>

namespace kln2 {

namespace {

// A write that the kernel does not take within this time counts as failed.
constexpr quint32 kWriteTimeoutMs = 5000;

// A socket whose peer went away, or that was aborted, is a closed device: reading it has nothing
// to give and only draws Qt's warning.
QByteArray takeInput(QTcpSocket &socket, qint64 maxBytes = -1) {
    if (!socket.isOpen())
        return QByteArray();
    return maxBytes < 0 ? socket.readAll() : socket.read(maxBytes);
}

}  // namespace

TcpTransport::TcpTransport(const QString &host, quint16 port, quint32 connectTimeoutMs)
    : m_host(host), m_port(port), m_connectTimeoutMs(connectTimeoutMs) {}

TcpTransport::~TcpTransport() {
    if (m_socket)
        m_socket->abort();
}

bool TcpTransport::connectSocket() {
    m_socket->abort();
    m_socket->connectToHost(m_host, m_port);
    QTcpSocket *socket = m_socket.get();
    waitProcessingEvents(
        [socket] {
            const auto state = socket->state();
            return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
        },
        m_connectTimeoutMs);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_socket->abort();
        return false;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool TcpTransport::open() {
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->setReadBufferSize(kInputLimit);
    if (!connectSocket()) {
        m_socket.reset();
        return false;
    }
    return true;
}

bool TcpTransport::close() {
    if (!m_socket)
        return true;
    // Nothing is left to write once a request has ended, so the connection closes at once.
    m_socket->disconnectFromHost();
    takeInput(*m_socket);
    m_socket->abort();
    m_socket.reset();
    return true;
}

// A connection the peer closed (the starter switched off, its process ended) is gone, as a pulled
// serial adapter is; the socket learns of it as soon as it looks at its input. One that only
// stays silent is still there.
bool TcpTransport::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpTransport::discardInput() {
    // A socket the peer has closed is closed for reading too.
    if (!m_socket || !m_socket->isOpen())
        return;
    // Bytes may still sit in the kernel; a zero wait pulls them in. The bound keeps a peer that
    // never stops sending from holding us here.
    for (int round = 0; round < 64; ++round) {
        takeInput(*m_socket);
        if (m_socket->state() != QAbstractSocket::ConnectedState || !m_socket->waitForReadyRead(0))
            break;
    }
    takeInput(*m_socket);
}

bool TcpTransport::writeFrame(const QByteArray &frame) {
    if (!m_socket || frame.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket->write(frame) != frame.size())
        return false;
    m_socket->flush();
    QTcpSocket *socket = m_socket.get();
    const bool written = waitProcessingEvents(
        [socket] { return socket->bytesToWrite() == 0 || socket->state() != QAbstractSocket::ConnectedState; },
        kWriteTimeoutMs);
    return written && m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 TcpTransport::bytesAvailable() const { return m_socket && m_socket->isOpen() ? m_socket->bytesAvailable() : 0; }

bool TcpTransport::waitForInput(int ms) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    m_socket->waitForReadyRead(ms);
    return true;
}

QByteArray TcpTransport::read(qint64 maxBytes) {
    if (!m_socket || maxBytes <= 0)
        return QByteArray();
    return takeInput(*m_socket, maxBytes);
}

bool TcpTransport::reconnect() {
    if (!m_socket)
        return false;
    return connectSocket();
}

}  // namespace kln2
