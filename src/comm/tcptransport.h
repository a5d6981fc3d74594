#pragma once

#include "comm/modbustransport.h"

#include <QString>

#include <memory>

class QTcpSocket;

namespace kln2 {

// A TCP connection to the drive (Modbus TCP, or RTU frames over TCP).
class TcpTransport final : public ModbusTransport {
public:
    // At most this much input is buffered; a peer that sends more cannot grow memory.
    static constexpr qint64 kInputLimit = 4096;

    TcpTransport(const QString &host, quint16 port, quint32 connectTimeoutMs);
    ~TcpTransport() override;

    bool open() override;
    bool close() override;
    // Connected while the connection is up: one the peer closed, or that could not be made
    // again, is gone.
    bool isConnected() const override;
    void discardInput() override;
    bool writeFrame(const QByteArray &frame) override;
    qint64 bytesAvailable() const override;
    bool waitForInput(int ms) override;
    QByteArray read(qint64 maxBytes) override;
    bool reconnect() override;

private:
    bool connectSocket();

    QString m_host;
    quint16 m_port;
    quint32 m_connectTimeoutMs;
    std::unique_ptr<QTcpSocket> m_socket;
};

}  // namespace kln2
