#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace kln2 {

// Records and enumerations of the Modbus master. Ordinal values are part of the stored
// settings and of the texts table, so they must not be reordered.

enum ModbusMedium : quint8 {
    zmmModbusAscii = 0,
    zmmModbusRtu = 1,
    zmmModbusTcp = 2,
    zmmRadio = 3,
    zmmTcpIp = 4,  // RTU frames over a TCP connection
};

enum ModbusOption : quint8 {
    zmoAllowIgnoreError = 0,
    zmoAutoIgnoreError = 1,
    zmoInvertErrorCheck = 2,
};

// A set of ModbusOption, one bit per option.
class ModbusOptions {
public:
    constexpr ModbusOptions() = default;
    constexpr ModbusOptions(ModbusOption option) : m_bits(quint8(1u << option)) {}
    constexpr bool contains(ModbusOption option) const { return m_bits & (1u << option); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr ModbusOptions operator|(ModbusOptions other) const {
        ModbusOptions o;
        o.m_bits = quint8(m_bits | other.m_bits);
        return o;
    }
    constexpr ModbusOptions &operator|=(ModbusOptions other) {
        m_bits = quint8(m_bits | other.m_bits);
        return *this;
    }
    constexpr ModbusOptions without(ModbusOption option) const {
        ModbusOptions o;
        o.m_bits = quint8(m_bits & ~(1u << option));
        return o;
    }
    constexpr quint8 bits() const { return m_bits; }
    constexpr bool operator==(const ModbusOptions &) const = default;

private:
    quint8 m_bits = 0;
};

constexpr ModbusOptions operator|(ModbusOption a, ModbusOption b) {
    return ModbusOptions(a) | ModbusOptions(b);
}

enum SerialInterface : quint8 { msiRs232, msiRs422, msiRs485 };
enum SerialParity : quint8 { mspNone, mspEven, mspMark, mspOdd, mspSpace };
enum SerialStopBits : quint8 { msbOne, msbOneAndOneHalf, msbTwo };
enum ModbusErrorAction : quint8 { meaAbort = 0, meaIgnore = 1, meaRetry = 2 };

// The result of a transaction: 0 success, 1..17 fatal (reported at once), 18..24 transient
// (retried first).
enum ModbusResult : quint8 {
    zmeNone = 0,
    zmeAscii_Lrc_Fatal = 1,
    zmeData_Fatal = 2,
    zmeDecodeAsciiAdu_Fatal = 3,
    zmeEncodeAsciiAdu_Fatal = 4,
    zmeExceptionCode_Fatal = 5,
    zmeFunctionCode_Fatal = 6,
    zmeIllegalDataAddress_Fatal = 7,
    zmeIllegalDataValue_Fatal = 8,
    zmeIllegalFunction_Fatal = 9,
    zmeMedium_Fatal = 10,
    zmeRtu_Crc_Fatal = 11,
    zmeRtu_SlaveAddress_Fatal = 12,
    zmeSendRequest_Fatal = 13,
    zmeSlaveDeviceFailure_Fatal = 14,
    zmeTcp_Length_Fatal = 15,
    zmeTcp_ProtocolIdentifier_Fatal = 16,
    zmeTcp_UnitIdentifier_Fatal = 17,
    zmeGatewayPathUnavailable_Transient = 18,
    zmeGatewayTargetDeviceFailedToRespond_Transient = 19,
    zmeMemoryParityError_Transient = 20,
    zmeNegativeAcknowledge_Transient = 21,
    zmeReceiveResponse_Transient = 22,
    zmeSlaveDeviceBusy_Transient = 23,
    zmeTcp_TransactionIdentifier_Transient = 24,
};

constexpr int kModbusResultCount = 25;

// The fixed message of a result (empty for zmeNone and for values outside the table).
QString modbusErrorText(ModbusResult error);
constexpr bool isFatalError(ModbusResult e) { return e >= 1 && e <= 17; }
constexpr bool isTransientError(ModbusResult e) { return e >= 18 && e <= 24; }

// Delays and time-outs are 32-bit milliseconds: the setup stores up to 10000 units of 10 ms.
struct ModbusDelays {
    quint32 betweenCommands = 50;  // waited before every send
    quint32 transientError = 100;  // waited after every failed attempt that is retried or decided
};

struct ModbusTimeouts {
    quint32 connect = 5000;   // TCP connect
    quint32 response = 100;   // longest wait for an answer, counted once the frame has left
};

// One request's settings. `Cancel` points at a flag the caller owns; when it reads true the
// waits end early and the request stops.
struct ModbusRequest {
    bool debugging = false;
    const bool *cancel = nullptr;
    bool errorWasIgnored = false;  // output: the request failed and the error was ignored
    quint8 functionCode = 0;       // 1..127 replaces the request's function code
    quint8 maxAttempts = 0;        // not 0: replaces the settings' maxAttempts
    ModbusOptions options;    // added to the settings' options
    ModbusResult responseError = zmeNone;  // output: result of the last attempt
    // Output: the request was stopped by its cancel flag (also when nothing was sent and the
    // result reads 0). Every caller treats it as a failure.
    bool cancelled = false;
    // The drive takes this request only right after the one before it (a parameter write
    // right after the factory access code, which unlocks one write). Such a request is never
    // sent again alone: where it would be (an attempt retried, the user's Retry), it ends with
    // sendBothAgain set and the caller sends the one before it and then this one again.
    // attemptsMade carries the attempts counted so far from one such call to the next, so the
    // user is asked after as many attempts as for any other request.
    bool dependsOnPrevious = false;
    bool sendBothAgain = false;  // output
    quint8 attemptsMade = 0;

    void clear() { *this = ModbusRequest(); }
};
using ModbusRequestPointer = ModbusRequest *;

using ModbusErrorEvent = std::function<void(ModbusResult error, const QString &description,
                                                 bool allowIgnore, ModbusErrorAction &action)>;
using ModbusSendEvent = std::function<void(const QByteArray &request)>;
using ModbusReceiveEvent = std::function<void(const QByteArray &response)>;

}  // namespace kln2
