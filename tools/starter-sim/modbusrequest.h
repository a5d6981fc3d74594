#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RegisterImage;

// One request PDU (function code and data, without address, header or CRC) as the starter
// understands it: read holding registers (3), write single register (6) and write multiple
// registers (16). Anything else is answered with "illegal function".
struct ModbusRequest {
    uint8_t function = 0;
    int address = -1;      // first register, -1 when the function names none
    int count = -1;
    bool write = false;
    std::vector<uint16_t> values;
    uint8_t invalid = 0;   // exception code when the request itself is unacceptable

    static ModbusRequest parse(const uint8_t *pdu, size_t length);

    // Carries the request out on one node and returns the answer PDU.
    std::vector<uint8_t> execute(RegisterImage &image, std::string &note) const;

    static std::vector<uint8_t> exceptionPdu(uint8_t function, uint8_t code);
};
