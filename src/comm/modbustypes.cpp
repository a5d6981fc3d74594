/*
 * Maps a ModbusResult to its fixed English message by indexing a table with the result's ordinal.
 */
#include "comm/modbustypes.h"

namespace kln2 {

QString modbusErrorText(ModbusResult error) {
    // The entries follow the enum's ordinals one for one, so the table and the enum must change
    // together; the LRC result (1) and the CRC result (11) share the same text.
    static const char *const kTexts[kModbusResultCount] = {
        "",
        "Invalid checksum in response.",
        "Not enough data in response.",
        "Improperly formatted response.",
        "Unable to format request.",
        "Unknown error in response.",
        "Incorrect function code in response.",
        "Illegal data address.",
        "Illegal data value.",
        "Illegal function.",
        "Invalid medium selected.",
        "Invalid checksum in response.",
        "Incorrect device address in response.",
        "Unable to send request.",
        "Device failure.",
        "Incorrect length in response.",
        "Incorrect protocol identifier in response.",
        "Incorrect unit identifier in response.",
        "Gateway path unavailable.",
        "Gateway target device failed to respond.",
        "Memory parity error.",
        "Negative acknowledge.",
        "No response received.",
        "Device busy.",
        "Incorrect transaction identifier in response.",
    };
    const int index = int(error);
    // Any value from kModbusResultCount (25) upward gets an empty message instead of being read
    // past the table.
    if (index < 0 || index >= kModbusResultCount)
        return QString();
    return QString::fromLatin1(kTexts[index]);
}

}  // namespace kln2
