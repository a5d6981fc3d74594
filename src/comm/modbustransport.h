#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kln2 {

// The byte pipe under the Modbus master: a serial port, a TCP connection, or a scripted line
// in tests. Framing, checks, retries and every wait for an answer live in ModbusMaster; a
// transport only moves bytes. Input arrives while the caller processes events.
class ModbusTransport {
public:
    virtual ~ModbusTransport() = default;

    // Opens the link; false when it cannot be opened.
    virtual bool open() = 0;
    // Closes the link; false when closing reported an error (the link is closed anyway).
    virtual bool close() = 0;
    virtual bool isConnected() const = 0;

    // Drops all input that is waiting, so that a late answer to an earlier request cannot be
    // taken for the answer to the next one.
    virtual void discardInput() = 0;
    // Writes the whole frame and returns once it has left (events are processed meanwhile);
    // false when it could not be written.
    virtual bool writeFrame(const QByteArray &frame) = 0;
    // Input that has arrived and not been taken yet.
    virtual qint64 bytesAvailable() const = 0;
    // Sleeps until input arrives or `ms` have passed, without processing events, and returns
    // true; false at once when this transport cannot wait that way (its input comes through
    // the event loop), and the caller then waits by processing events.
    virtual bool waitForInput(int ms) {
        Q_UNUSED(ms);
        return false;
    }
    // Takes at most `maxBytes` of the input that has arrived; never waits. Looking costs nothing
    // when there is none, so a caller may look as often as it likes.
    virtual QByteArray read(qint64 maxBytes) = 0;
    // Drops the link and makes it anew (a TCP connection connects again, a serial port is opened
    // again); true when the link is there afterwards.
    virtual bool reconnect() { return isConnected(); }
};

}  // namespace kln2
