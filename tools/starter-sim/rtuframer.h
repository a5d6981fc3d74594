#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Cuts RTU request frames out of a byte stream (a serial line or a TCP connection carrying
// RTU frames). Frames of the standard function codes are recognised by their length, so
// back-to-back requests need no pause between them; a frame of another function code, or
// bytes that make no frame, end at a pause of `gap` on the line, as on a real bus.
class RtuFramer {
public:
    using Clock = std::chrono::steady_clock;

    enum class Result { None, Frame, BadCrc, Garbage };

    explicit RtuFramer(std::chrono::milliseconds gap) : m_gap(gap) {}

    void append(const uint8_t *data, size_t length);

    // The next frame (address, function and data, without the CRC) when one is complete.
    // BadCrc and Garbage drop what was buffered so the next frame starts clean.
    Result take(std::vector<uint8_t> &frame);

    // How long until buffered bytes count as ended by a pause; none when nothing waits.
    bool waitingForGap(std::chrono::milliseconds &left) const;

    static uint16_t crc(const uint8_t *data, size_t length);

private:
    // Length of the frame at the start of the buffer; 0 while it cannot be known yet,
    // -1 when only a pause can end it.
    int expectedLength() const;
    bool pauseSeen() const;

    std::chrono::milliseconds m_gap;
    std::vector<uint8_t> m_buffer;
    Clock::time_point m_lastByte;
};
