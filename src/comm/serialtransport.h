#pragma once

#include "comm/modbustransport.h"
#include "comm/modbussettings.h"

#include <memory>

class QSerialPort;

namespace kln2 {

// A serial port to the drive. With RS-485 selected ("RTS Control") the transmitter is enabled
// only while a frame is sent: by the kernel's RS-485 mode where the driver has one, otherwise
// by raising RTS around each frame ourselves. Adapters that switch direction on their own
// refuse both, and the link simply works without.
class SerialTransport final : public ModbusTransport {
public:
    enum class Direction { NotRequested, Kernel, Rts, Unavailable };

    explicit SerialTransport(const ModbusSettings &settings);
    ~SerialTransport() override;

    bool open() override;
    bool close() override;
    bool isConnected() const override;
    void discardInput() override;
    bool writeFrame(const QByteArray &frame) override;
    qint64 bytesAvailable() const override;
    bool waitForInput(int ms) override;
    QByteArray read(qint64 maxBytes) override;
    bool reconnect() override;

    // How the transmit direction is switched on this link (after open).
    Direction direction() const { return m_direction; }

private:
    void setUpDirection();
    quint32 sendLimitMs(qint64 frameBytes) const;
    bool writeToDevice(const QByteArray &frame, quint32 limitMs);
    bool waitUntilSent(qint64 frameBytes);

    ModbusSettings m_settings;
    std::unique_ptr<QSerialPort> m_port;
    Direction m_direction = Direction::NotRequested;
    bool m_restoreRs485 = false;
    // A write found the device gone.
    bool m_deviceGone = false;
    QByteArray m_savedRs485;
    // The device failed under us (unplugged, its pty hung up). Kept until the port is opened
    // anew: the port's error is overwritten by the next operation, a time-out for instance.
    bool m_failed = false;
};

}  // namespace kln2
