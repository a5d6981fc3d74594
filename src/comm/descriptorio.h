#pragma once

// Writing a frame to a non-blocking descriptor (a TCP socket, a serial device) the way both
// links do: straight to the kernel, and when it takes no more, a wait for room during which the
// program's events are handled.

#include "foundation/waitclock.h"

#include <QByteArray>

#include <poll.h>
#include <sys/types.h>

#include <cerrno>

namespace kln2 {

// Whether the descriptor is ready for Events now (a poll that does not wait).
inline bool descriptorReady(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, 0) > 0;
}

// What writeWhole returns besides an errno.
constexpr int kFrameWritten = 0;
constexpr int kNoRoomInTime = -1;

// Puts all of Frame on the descriptor through Write(data, size), which answers as write(2)
// does. While the kernel takes no more, WaitForRoom(leftMs) waits for room, up to LimitMs in
// all. Returns kFrameWritten, kNoRoomInTime, or the errno of the write that failed.
template <class Write, class WaitForRoom>
int writeWhole(const QByteArray &frame, quint32 limitMs, Write &&write, WaitForRoom &&waitForRoom) {
    WaitClock &clock = waitClock();
    const qint64 start = clock.nowMs();
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = write(frame.constData() + sent, size_t(frame.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const qint64 left = qint64(limitMs) - (clock.nowMs() - start);
            if (left > 0 && waitForRoom(quint32(left)))
                continue;
            return kNoRoomInTime;
        }
        // A write that takes nothing without an error says the other end is gone.
        return n < 0 ? errno : EPIPE;
    }
    return kFrameWritten;
}

}  // namespace kln2
