/*
 * ScriptedLine stands in for a Modbus line in tests. The transports from its factory all share the
 * line's state: whether it is open and connected, the inbox that reads drain, the recorded writes,
 * and counters of opens, closes, reconnects and discarded bytes. Each accepted write takes the
 * next scripted reply if one is queued, or else asks the responder, and delivers the reply into
 * the inbox.
 */
#include "comm/scriptedline.h"
#include "foundation/delay.h"

#include <QTimer>

#include <optional>

namespace kln2 {

class ScriptedLine::Transport final : public ModbusTransport {
public:
    explicit Transport(ScriptedLine *line) : m_line(line) {}
    // Closes only when the line is still open, so the close count is not raised for a transport
    // that was already closed.
    ~Transport() override {
        if (m_line && m_line->m_open)
            close();
    }

    bool open() override {
        ++m_line->m_opens;
        if (m_line->m_openFails)
            return false;
        m_line->m_open = true;
        return true;
    }
    bool close() override {
        ++m_line->m_closes;
        m_line->m_open = false;
        return true;
    }
    bool isConnected() const override { return m_line->m_open && m_line->m_connected; }
    void discardInput() override {
        m_line->m_discarded += int(m_line->m_inbox.size());
        m_line->m_inbox.clear();
    }
    // Injected write failures are used up before anything is recorded, so a failed write neither
    // appears in m_writes nor consumes a scripted reply.
    bool writeFrame(const QByteArray &frame) override {
        if (!m_line->m_open || !m_line->m_connected || frame.isEmpty())
            return false;
        if (m_line->m_writeFailures > 0) {
            --m_line->m_writeFailures;
            return false;
        }
        m_line->m_writes.append(frame);
        if (m_line->m_echo)
            m_line->m_inbox += frame;
        if (m_line->m_writeHook)
            m_line->m_writeHook(frame);
        // A queued script entry always wins over the responder. A silence() entry is an empty
        // Reply, so it is consumed but delivers nothing.
        std::optional<Reply> reply;
        if (!m_line->m_script.empty()) {
            reply = m_line->m_script.front();
            m_line->m_script.pop_front();
        } else if (m_line->m_responder) {
            reply = m_line->m_responder(frame);
        }
        if (reply)
            m_line->deliver(*reply);
        return true;
    }
    qint64 bytesAvailable() const override { return m_line->m_inbox.size(); }
    QByteArray read(qint64 maxBytes) override {
        const QByteArray taken = m_line->m_inbox.left(maxBytes);
        m_line->m_inbox.remove(0, taken.size());
        return taken;
    }
    // The inbox is cleared even when the reconnect fails. The result still needs the line to be
    // open, so a closed line gives false.
    bool reconnect() override {
        ++m_line->m_reconnects;
        m_line->m_inbox.clear();
        if (m_line->m_reconnectFails)
            return false;
        m_line->m_connected = true;
        return isConnected();
    }

private:
    ScriptedLine *m_line;
};

ScriptedLine::ScriptedLine(QObject *parent) : QObject(parent) {}

ScriptedLine::~ScriptedLine() = default;

// Wraps the bytes in a single segment with no delay, so they arrive in the same write call.
ScriptedLine &ScriptedLine::reply(const QByteArray &bytes) { return reply(Reply{Segment{0, bytes}}); }

ScriptedLine &ScriptedLine::reply(const Reply &segments) {
    m_script.emplace_back(segments);
    return *this;
}

ScriptedLine &ScriptedLine::silence() {
    m_script.emplace_back(Reply{});
    return *this;
}

void ScriptedLine::inject(const QByteArray &bytes) { m_inbox += bytes; }

// Segments with a delay of zero or less land at once, in order. Delayed ones arrive only when the
// event loop runs, so an undelayed segment placed after a delayed one reaches the inbox first.
// Because the timer's context is this, a pending segment is dropped if the line is destroyed.
void ScriptedLine::deliver(const Reply &segments) {
    for (const Segment &segment : segments) {
        if (segment.delayMs <= 0) {
            m_inbox += segment.bytes;
        } else {
            const QByteArray bytes = segment.bytes;
            QTimer::singleShot(segment.delayMs, Qt::PreciseTimer, this, [this, bytes] { m_inbox += bytes; });
        }
    }
}

// The settings are ignored, and every transport the factory creates drives this same line.
ModbusMaster::TransportFactory ScriptedLine::factory() {
    return [this](const ModbusSettings &) -> std::unique_ptr<ModbusTransport> {
        return std::make_unique<Transport>(this);
    };
}

}  // namespace kln2
