/*
 * Collects incoming bytes and cuts Modbus RTU request frames from the front of the buffer. A
 * frame's length comes from its function code, or from a pause after the last byte when the code
 * gives no length. take then checks the CRC and hands out the frame without it. append stamps the
 * time of the latest bytes, and pauseSeen and waitingForGap compare that time with the gap.
 */
#include "rtuframer.h"

namespace {
// A pause-ended run of bytes longer than this is dropped as garbage.
constexpr size_t kMaxRtuFrame = 256;
}

// Modbus CRC-16: start at 0xFFFF, shift right and xor 0xA001 when the dropped bit is 1; take reads
// it low byte first.
uint16_t RtuFramer::crc(const uint8_t *data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

void RtuFramer::append(const uint8_t *data, size_t length) {
    m_buffer.insert(m_buffer.end(), data, data + length);
    m_lastByte = Clock::now();
}

// Lengths count address, function, data and the two CRC bytes: function 3 is 1+1+2+2+2 = 8. For 15
// and 16 the byte count sits at index 6, so a write of two registers (4 bytes) is 9+4 = 13; for 23
// it sits at index 10.
int RtuFramer::expectedLength() const {
    if (m_buffer.size() < 2)
        return 0;
    const uint8_t function = m_buffer[1];
    switch (function) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return 8;
    case 7: case 11: case 12: case 17:
        return 4;
    case 15: case 16:
        return m_buffer.size() < 7 ? 0 : 9 + m_buffer[6];
    case 22:
        return 10;
    case 23:
        return m_buffer.size() < 11 ? 0 : 13 + m_buffer[10];
    default:
        return -1;
    }
}

bool RtuFramer::pauseSeen() const { return !m_buffer.empty() && Clock::now() - m_lastByte >= m_gap; }

bool RtuFramer::waitingForGap(std::chrono::milliseconds &left) const {
    if (m_buffer.empty())
        return false;
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastByte);
    // Clamped to zero once the gap has passed, so a caller never gets a negative wait.
    left = passed >= m_gap ? std::chrono::milliseconds(0) : m_gap - passed;
    return true;
}

RtuFramer::Result RtuFramer::take(std::vector<uint8_t> &frame) {
    if (m_buffer.empty())
        return Result::None;
    int length = expectedLength();
    // An unknown function code takes everything buffered, but only after a pause.
    if (length == -1) {
        if (!pauseSeen())
            return Result::None;
        length = static_cast<int>(m_buffer.size());
    }
    // Bytes still short of their frame after a pause are dropped; without a pause more may arrive.
    if (length == 0 || m_buffer.size() < size_t(length)) {
        if (!pauseSeen())
            return Result::None;
        m_buffer.clear();
        return Result::Garbage;
    }
    // Below 4 bytes there is no room for address, function and CRC.
    if (length < 4 || size_t(length) > kMaxRtuFrame) {
        m_buffer.clear();
        return Result::Garbage;
    }
    const size_t body = size_t(length) - 2;
    const uint16_t received = static_cast<uint16_t>(m_buffer[body] | m_buffer[body + 1] << 8);
    if (crc(m_buffer.data(), body) != received) {
        m_buffer.clear();
        return Result::BadCrc;
    }
    frame.assign(m_buffer.begin(), m_buffer.begin() + static_cast<long>(body));
    // Only this frame's bytes go; a request that followed it stays for the next take.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + length);
    return Result::Frame;
}
