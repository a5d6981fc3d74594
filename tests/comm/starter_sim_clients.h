#pragma once

#include "support/starter_sim.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

typedef struct _modbus modbus_t;

// Independent masters that look at the simulated starter from outside: mbpoll, a libmodbus
// master and raw frames over TCP for what a library master hides.
namespace kln2::test {

struct MbpollRun {
    int exitCode = -1;
    QMap<int, int> registers;  // address -> value, from a read
    QString output;            // stdout and stderr
};

// Runs mbpoll once against `sim` (TCP or the RTU pty) for `node`, with PDU addressing:
// a read with options such as {"-r", "1001", "-c", "18"}, a write when `values` are given.
MbpollRun runMbpoll(const StarterSim &sim, int node, const QStringList &options, const QStringList &values = {});

// A libmodbus master on the simulator's medium (Modbus TCP or the RTU pty).
class LibmodbusClient {
public:
    LibmodbusClient(const StarterSim &sim, int node, int timeoutMs = 1000);
    ~LibmodbusClient();
    LibmodbusClient(const LibmodbusClient &) = delete;
    LibmodbusClient &operator=(const LibmodbusClient &) = delete;

    bool connected() const { return m_connected; }
    void setNode(int node);

    struct Result {
        bool ok = false;
        int error = 0;  // errno of the failure: EMBXILADD, EMBBADCRC, ETIMEDOUT, ...
        std::vector<uint16_t> words;
    };
    Result read(int address, int count);
    Result write(int address, const std::vector<uint16_t> &values);  // function 16
    Result writeSingle(int address, uint16_t value);                 // function 6
    Result readInput(int address, int count);                        // function 4

private:
    modbus_t *m_ctx = nullptr;
    bool m_connected = false;
};

// Raw bytes over a TCP connection to 127.0.0.1.
class RawTcpClient {
public:
    explicit RawTcpClient(quint16 port);
    ~RawTcpClient();
    RawTcpClient(const RawTcpClient &) = delete;
    RawTcpClient &operator=(const RawTcpClient &) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const QByteArray &bytes);
    // What one read returns once something arrived; empty on time-out or close.
    QByteArray receiveSome(int timeoutMs);
    // Collects until `length` bytes arrived or `timeoutMs` passed.
    QByteArray receive(qsizetype length, int timeoutMs);

private:
    int m_fd = -1;
};

quint16 crc16(const QByteArray &bytes);
// Address + PDU + CRC (low byte first).
QByteArray rtuFrame(int node, const QByteArray &pdu);
// MBAP header + PDU.
QByteArray tcpFrame(int transaction, int unit, const QByteArray &pdu);
// The PDU of "read holding registers".
QByteArray readPdu(int address, int count);

}  // namespace kln2::test
