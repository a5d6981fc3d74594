#pragma once

#include "comm/modbustransport.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QHostAddress;
class QSocketNotifier;

namespace kln2 {

// A TCP connection to the drive (Modbus TCP, or RTU frames over TCP).
//
// The socket is non-blocking and driven by the master itself, so a request costs what the wire
// costs: a receive that finds no old input, the send, and a poll and a receive for the answer.
// Input that arrives while the program does something else is taken by a read notifier that
// stays on for the life of the connection; that is also how a connection the peer closed is
// noticed while the program idles.
class TcpTransport final : public ModbusTransport {
public:
    // At most this much input is buffered; a peer that sends more cannot grow memory.
    static constexpr qint64 kInputLimit = 4096;

    TcpTransport(const QString &host, quint16 port, quint32 connectTimeoutMs);
    ~TcpTransport() override;
    TcpTransport(const TcpTransport &) = delete;
    TcpTransport &operator=(const TcpTransport &) = delete;

    bool open() override;
    bool close() override;
    // Connected while the connection is up: one the peer closed or broke, or that could not be
    // made again, is gone.
    bool isConnected() const override;
    void discardInput() override;
    bool writeFrame(const QByteArray &frame) override;
    qint64 bytesAvailable() const override;
    bool waitForInput(int ms) override;
    QByteArray read(qint64 maxBytes) override;
    bool reconnect() override;

private:
    bool connectSocket();
    bool connectTo(const QHostAddress &address, qint64 timeoutMs);
    void dropSocket();
    // Takes what the kernel holds for us, up to the input limit.
    void receive();
    void connectionGone();
    // The notifier rests while the buffer is full (or the connection is gone), so that input
    // the master has not taken yet cannot keep the event loop busy.
    void updateNotifier();

    QString m_host;
    quint16 m_port;
    quint32 m_connectTimeoutMs;
    bool m_open = false;
    int m_fd = -1;
    bool m_gone = false;
    QByteArray m_input;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace kln2
