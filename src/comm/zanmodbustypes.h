#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace kln2 {

// Records and enumerations of the Modbus master. Ordinal values are part of the stored
// settings and of the texts table, so they must not be reordered.

enum TZanModbus_Medium : quint8 {
    zmmModbusAscii = 0,
    zmmModbusRtu = 1,
    zmmModbusTcp = 2,
    zmmRadio = 3,
    zmmTcpIp = 4,  // RTU frames over a TCP connection
};

enum TZanModbus_Option : quint8 {
    zmoAllowIgnoreError = 0,
    zmoAutoIgnoreError = 1,
    zmoInvertErrorCheck = 2,
};

// A set of TZanModbus_Option, one bit per option.
class TZanModbus_Options {
public:
    constexpr TZanModbus_Options() = default;
    constexpr TZanModbus_Options(TZanModbus_Option option) : m_bits(quint8(1u << option)) {}
    constexpr bool contains(TZanModbus_Option option) const { return m_bits & (1u << option); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr TZanModbus_Options operator|(TZanModbus_Options other) const {
        TZanModbus_Options o;
        o.m_bits = quint8(m_bits | other.m_bits);
        return o;
    }
    constexpr TZanModbus_Options &operator|=(TZanModbus_Options other) {
        m_bits = quint8(m_bits | other.m_bits);
        return *this;
    }
    constexpr TZanModbus_Options without(TZanModbus_Option option) const {
        TZanModbus_Options o;
        o.m_bits = quint8(m_bits & ~(1u << option));
        return o;
    }
    constexpr quint8 bits() const { return m_bits; }
    constexpr bool operator==(const TZanModbus_Options &) const = default;

private:
    quint8 m_bits = 0;
};

constexpr TZanModbus_Options operator|(TZanModbus_Option a, TZanModbus_Option b) {
    return TZanModbus_Options(a) | TZanModbus_Options(b);
}

enum TZanModbus_SerialInterface : quint8 { msiRs232, msiRs422, msiRs485 };
enum TZanModbus_SerialParity : quint8 { mspNone, mspEven, mspMark, mspOdd, mspSpace };
enum TZanModbus_SerialStopBits : quint8 { msbOne, msbOneAndOneHalf, msbTwo };
enum TZanModbus_ErrorEventAction : quint8 { meaAbort = 0, meaIgnore = 1, meaRetry = 2 };

// The result of a transaction: 0 success, 1..17 fatal (reported at once), 18..24 transient
// (retried first).
enum TZanModbus_CheckResponseError : quint8 {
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

constexpr int kZanModbusResultCount = 25;

// The fixed message of a result (empty for zmeNone and for values outside the table).
QString ZanModbusErrorText(TZanModbus_CheckResponseError error);
constexpr bool IsFatalError(TZanModbus_CheckResponseError e) { return e >= 1 && e <= 17; }
constexpr bool IsTransientError(TZanModbus_CheckResponseError e) { return e >= 18 && e <= 24; }

// Delays and time-outs are 32-bit milliseconds: the setup stores up to 10000 units of 10 ms.
struct TZanModbus_Delay {
    quint32 BetweenCommands = 50;  // waited before every send
    quint32 TransientError = 100;  // waited after every failed attempt that is retried or decided
};

struct TZanModbus_Timeout {
    quint32 Connect = 5000;   // TCP connect
    quint32 Response = 100;   // longest wait for an answer, counted once the frame has left
};

// One request's settings. `Cancel` points at a flag the caller owns; when it reads true the
// waits end early and the request stops.
struct TZanModbus_RequestSettings {
    bool Debugging = false;
    const bool *Cancel = nullptr;
    bool ErrorWasIgnored = false;  // output: the request failed and the error was ignored
    quint8 FunctionCode = 0;       // 1..127 replaces the request's function code
    quint8 MaxAttempts = 0;        // not 0: replaces the settings' MaxAttempts
    TZanModbus_Options Options;    // added to the settings' options
    TZanModbus_CheckResponseError ResponseError = zmeNone;  // output: result of the last attempt
    // Output: the request was stopped by its cancel flag (also when nothing was sent and the
    // result reads 0). Every caller treats it as a failure.
    bool Cancelled = false;

    void Clear() { *this = TZanModbus_RequestSettings(); }
};
using PZanModbus_RequestSettings = TZanModbus_RequestSettings *;

using TZanModbus_ErrorEvent = std::function<void(TZanModbus_CheckResponseError error, const QString &description,
                                                 bool allowIgnore, TZanModbus_ErrorEventAction &action)>;
using TZanModbus_SendEvent = std::function<void(const QByteArray &request)>;
using TZanModbus_ReceiveEvent = std::function<void(const QByteArray &response)>;

}  // namespace kln2
