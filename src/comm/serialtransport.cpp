#include "comm/serialtransport.h"

#include "comm/descriptorio.h"
#include "comm/eventwait.h"
#include "foundation/waitclock.h"

#include <QSerialPort>

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kln2 {

namespace {

// Qt keeps at most this much unread input: the largest answer the master takes plus room.
constexpr qint64 kReadBufferSize = 1030;

int outputQueue(int fd) {
    int pending = 0;
    if (fd < 0 || ::ioctl(fd, TIOCOUTQ, &pending) != 0)
        return 0;
    return pending;
}

}  // namespace

SerialTransport::SerialTransport(const ModbusSettings &settings) : m_settings(settings) {}

SerialTransport::~SerialTransport() { close(); }

bool SerialTransport::open() {
    m_failed = false;
    m_deviceGone = false;
    m_port = std::make_unique<QSerialPort>();
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
            m_failed = true;
    });
    m_port->setPortName(m_settings.getSerialPortName());
    m_port->setReadBufferSize(kReadBufferSize);
    bool ok = m_port->open(QIODevice::ReadWrite);
    ok = ok && m_port->setBaudRate(qint32(m_settings.getSerialBaud()));
    ok = ok && m_port->setDataBits(QSerialPort::Data8);
    ok = ok && m_port->setParity(m_settings.getSerialParity());
    ok = ok && m_port->setStopBits(m_settings.getSerialStopBits());
    ok = ok && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        m_port.reset();
        return false;
    }
    m_port->clear(QSerialPort::AllDirections);
    setUpDirection();
    return true;
}

void SerialTransport::setUpDirection() {
    m_direction = Direction::NotRequested;
    if (!m_settings.getSerialInterface())
        return;
    const int fd = int(m_port->handle());
    serial_rs485 previous;
    std::memset(&previous, 0, sizeof previous);
    const bool hadConfig = ::ioctl(fd, TIOCGRS485, &previous) == 0;
    serial_rs485 wanted = previous;
    if (!hadConfig)
        std::memset(&wanted, 0, sizeof wanted);
    wanted.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    wanted.flags &= ~quint32(SER_RS485_RTS_AFTER_SEND);
    if (::ioctl(fd, TIOCSRS485, &wanted) == 0) {
        m_direction = Direction::Kernel;
        if (hadConfig) {
            m_restoreRs485 = true;
            m_savedRs485 = QByteArray(reinterpret_cast<const char *>(&previous), sizeof previous);
        }
        return;
    }
    // Receive until we send.
    m_direction = m_port->setRequestToSend(false) ? Direction::Rts : Direction::Unavailable;
}

bool SerialTransport::close() {
    if (!m_port)
        return true;
    if (m_port->isOpen()) {
        m_port->clear(QSerialPort::AllDirections);
        if (m_restoreRs485 && m_savedRs485.size() == int(sizeof(serial_rs485))) {
            serial_rs485 previous;
            std::memcpy(&previous, m_savedRs485.constData(), sizeof previous);
            ::ioctl(int(m_port->handle()), TIOCSRS485, &previous);
        }
        m_port->close();
    }
    m_port.reset();
    m_restoreRs485 = false;
    return true;
}

bool SerialTransport::isConnected() const {
    return m_port && m_port->isOpen() && !m_failed && !m_deviceGone && m_port->error() != QSerialPort::ResourceError;
}

void SerialTransport::discardInput() {
    if (m_port && m_port->isOpen())
        m_port->clear(QSerialPort::Input);
}

// Twice the frame's time on the line (ten bits a byte), and never less than a second.
quint32 SerialTransport::sendLimitMs(qint64 frameBytes) const {
    const quint32 baud = m_settings.getSerialBaud() > 0 ? m_settings.getSerialBaud() : 9600;
    return 1000 + quint32(frameBytes * 20 * 1000 / baud);
}

bool SerialTransport::waitUntilSent(qint64 frameBytes) {
    const int fd = int(m_port->handle());
    QSerialPort *port = m_port.get();
    const bool sent = waitProcessingEvents([port, fd] { return !port->isOpen() || outputQueue(fd) == 0; },
                                           sendLimitMs(frameBytes), 1);
    return sent && port->isOpen();
}

// The frame goes to the device at once, past the port's own write buffer: nothing is left for
// the event loop to write, and no write notifier is switched on and off for every frame.
bool SerialTransport::writeToDevice(const QByteArray &frame, quint32 limitMs) {
    const int fd = int(m_port->handle());
    const int outcome = writeWhole(
        frame, limitMs, [fd](const char *data, size_t size) { return ::write(fd, data, size); },
        [fd](quint32 leftMs) {
            // The driver's buffer is full: wait for room, the program alive meanwhile.
            return waitProcessingEvents([fd] { return descriptorReady(fd, POLLOUT); }, leftMs, 1);
        });
    // The device went away under the open port (an adapter pulled out).
    if (outcome == EIO || outcome == ENXIO || outcome == ENODEV || outcome == EBADF)
        m_deviceGone = true;
    return outcome == kFrameWritten;
}

bool SerialTransport::writeFrame(const QByteArray &frame) {
    if (!isConnected() || frame.isEmpty())
        return false;
    const bool useRts = m_direction == Direction::Rts;
    if (useRts && !m_port->setRequestToSend(true))
        m_direction = Direction::Unavailable;  // auto-direction adapter: go on without
    bool ok = writeToDevice(frame, sendLimitMs(frame.size()));
    if (ok)
        ok = waitUntilSent(frame.size());
    if (m_direction == Direction::Rts && !m_deviceGone) {
        // The queue is empty, but the last byte may still be in the shift register.
        ::tcdrain(int(m_port->handle()));
        m_port->setRequestToSend(false);
    }
    return ok;
}

qint64 SerialTransport::bytesAvailable() const { return m_port ? m_port->bytesAvailable() : 0; }

bool SerialTransport::waitForInput(int ms) {
    if (!isConnected())
        return false;
    m_port->waitForReadyRead(ms);
    return true;
}

// The device may have come back under the same path (an adapter plugged in again, a pty pair
// made anew): the port is closed and opened again.
bool SerialTransport::reconnect() {
    close();
    return open();
}

// Only what has arrived is taken: asking the port for more than it holds costs a buffer of the
// full size for every look at the input.
QByteArray SerialTransport::read(qint64 maxBytes) {
    if (!m_port || maxBytes <= 0)
        return QByteArray();
    const qint64 available = std::min(maxBytes, m_port->bytesAvailable());
    return available > 0 ? m_port->read(available) : QByteArray();
}

}  // namespace kln2
