/*
 * Turns a raw request PDU into a ModbusRequest for functions 3, 6 and 16, and turns that request
 * into its answer PDU against one RegisterImage. A malformed request never fails outright. The
 * exception code is stored in `invalid`, and execute answers with it before touching the image.
 * After that, read or write exception codes from the image take precedence over the normal reply.
 */
#include "modbusrequest.h"

#include "registerimage.h"

namespace {

// Modbus words are big-endian: the bytes 0x04 0x4F give 1103.
uint16_t wordAt(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void appendWord(std::vector<uint8_t> &out, uint16_t w) {
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
}

}  // namespace

ModbusRequest ModbusRequest::parse(const uint8_t *pdu, size_t length) {
    ModbusRequest r;
    // With an empty PDU the function stays 0, so execute answers with function byte 0x80 and
    // illegal function.
    if (length == 0) {
        r.invalid = RegisterImage::kIllegalFunction;
        return r;
    }
    r.function = pdu[0];
    switch (r.function) {
    case 3:
        if (length != 5) {
            r.invalid = RegisterImage::kIllegalDataValue;
            break;
        }
        r.address = wordAt(pdu + 1);
        r.count = wordAt(pdu + 3);
        // A read must ask for 1 to 125 registers. A count of 0 or anything above 125 is an illegal
        // data value.
        if (r.count < 1 || r.count > 125)
            r.invalid = RegisterImage::kIllegalDataValue;
        break;
    case 6:
        if (length != 5) {
            r.invalid = RegisterImage::kIllegalDataValue;
            break;
        }
        r.address = wordAt(pdu + 1);
        r.count = 1;
        r.write = true;
        r.values.push_back(wordAt(pdu + 3));
        break;
    case 16: {
        if (length < 6) {
            r.invalid = RegisterImage::kIllegalDataValue;
            break;
        }
        r.address = wordAt(pdu + 1);
        r.count = wordAt(pdu + 3);
        r.write = true;
        const size_t bytes = pdu[5];
        // Everything must agree. For example, a count of 2 needs a byte count of 4 and a PDU of
        // exactly 10 bytes: the function, two address bytes, two count bytes, the byte count and
        // then four data bytes.
        if (r.count < 1 || r.count > 123 || bytes != size_t(r.count) * 2 || length != 6 + bytes) {
            r.invalid = RegisterImage::kIllegalDataValue;
            break;
        }
        for (int i = 0; i < r.count; ++i)
            r.values.push_back(wordAt(pdu + 6 + 2 * i));
        break;
    }
    default:
        r.invalid = RegisterImage::kIllegalFunction;
        break;
    }
    return r;
}

std::vector<uint8_t> ModbusRequest::exceptionPdu(uint8_t function, uint8_t code) {
    return {static_cast<uint8_t>(function | 0x80), code};
}

std::vector<uint8_t> ModbusRequest::execute(RegisterImage &image, std::string &note) const {
    if (invalid)
        return exceptionPdu(function, invalid);
    const auto first = static_cast<uint16_t>(address);
    if (function == 3) {
        std::vector<uint16_t> words;
        if (const uint8_t code = image.read(first, static_cast<uint16_t>(count), words))
            return exceptionPdu(function, code);
        std::vector<uint8_t> out{function, static_cast<uint8_t>(2 * words.size())};
        for (const uint16_t w : words)
            appendWord(out, w);
        return out;
    }
    // Only valid requests for functions 6 and 16 reach this point, and both of them write `values`
    // starting at `first`.
    if (const uint8_t code = image.write(first, values, note))
        return exceptionPdu(function, code);
    std::vector<uint8_t> out{function};
    appendWord(out, first);
    // A single write echoes the value it wrote, while a multiple write echoes the register count.
    appendWord(out, function == 6 ? values[0] : static_cast<uint16_t>(count));
    return out;
}
