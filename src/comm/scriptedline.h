#pragma once

#include "comm/modbusmaster.h"
#include "comm/modbustransport.h"
#include "foundation/delay.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kln2 {

// A line to a pretend drive, for tests of everything that talks through ModbusMaster: it records
// every frame the master writes and answers from a script. An answer is a list of segments,
// each arriving after its delay (counted from the write, processed as timer events); a segment
// with delay 0 is there before the write returns. A write with nothing scripted stays
// unanswered, unless a responder is set.
class ScriptedLine : public QObject {
    Q_OBJECT
public:
    struct Segment {
        int delayMs = 0;
        QByteArray bytes;
    };
    using Reply = QList<Segment>;
    using Responder = std::function<Reply(const QByteArray &frame)>;

    explicit ScriptedLine(QObject *parent = nullptr);
    ~ScriptedLine() override;

    // The answer to the next unanswered write.
    ScriptedLine &reply(const QByteArray &bytes);
    ScriptedLine &reply(const Reply &segments);
    ScriptedLine &silence();
    // Answers writes once the script is used up (for example a small register image).
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Runs inside every write, after the frame is recorded and before it is answered.
    void setWriteHook(std::function<void(const QByteArray &frame)> hook) { m_writeHook = std::move(hook); }

    // Bytes that arrive now, unasked.
    void inject(const QByteArray &bytes);
    // The line repeats every written byte before the answer, as a two-wire line without echo
    // suppression does.
    void setEcho(bool echo) { m_echo = echo; }
    void setOpenFails(bool fails) { m_openFails = fails; }
    // The next `count` writes fail.
    void setWriteFailures(int count) { m_writeFailures = count; }
    // The link reports itself as gone (a USB adapter pulled out).
    void setConnected(bool connected) { m_connected = connected; }
    // Making the link anew fails (the peer is still away).
    void setReconnectFails(bool fails) { m_reconnectFails = fails; }

    const QList<QByteArray> &writes() const { return m_writes; }
    qint64 pendingInput() const { return m_inbox.size(); }
    bool isOpen() const { return m_open; }
    int opens() const { return m_opens; }
    int closes() const { return m_closes; }
    int reconnects() const { return m_reconnects; }
    int discardedBytes() const { return m_discarded; }

    // A factory for ModbusMaster::setTransportFactory whose transports all use this line.
    ModbusMaster::TransportFactory factory();

private:
    class Transport;
    friend class Transport;

    void deliver(const Reply &segments);

    std::deque<std::optional<Reply>> m_script;
    Responder m_responder;
    std::function<void(const QByteArray &)> m_writeHook;
    QList<QByteArray> m_writes;
    QByteArray m_inbox;
    bool m_echo = false;
    bool m_openFails = false;
    bool m_open = false;
    bool m_connected = true;
    bool m_reconnectFails = false;
    int m_writeFailures = 0;
    int m_opens = 0;
    int m_closes = 0;
    int m_reconnects = 0;
    int m_discarded = 0;
};

}  // namespace kln2
