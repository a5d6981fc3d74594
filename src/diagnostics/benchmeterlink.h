#pragma once

// The three bench multimeters of the factory test, each on its own serial port at 9600 8N1:
// opening a meter's port, one command line with its reply check and the three silent tries
// before the operator is asked to retry or abort. Bytes are received on the UI thread into a
// bounded buffer per meter; every wait keeps the window alive and ends early on the cancel flag.

#include "diagnostics/meterreply.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

class QSerialPort;

namespace kln2 {

// One command line the test sends and the reply it expects ("\n" is the line feed). A query's
// expected text is a placeholder: only its length counts.
struct MeterCommandLine {
    QByteArray command;
    QByteArray expected;
    MeterMode mode = MeterMode::SetUp;
};

namespace MeterLines {
MeterCommandLine funcCurrAc();      // ":FUNC CURR:AC"
MeterCommandLine currRangeAutoOff();  // "CURR:AC:RANG:AUTO OFF"
MeterCommandLine currRange2();      // "CURR:AC:RANG 2"
MeterCommandLine funcVoltAc();      // ":FUNC VOLT:AC"
MeterCommandLine voltRangeAutoOn();  // "VOLT:AC:RANG:AUTO ON"
MeterCommandLine checkCurrent();    // "FUNC?" answered "curr:ac"
MeterCommandLine checkVoltage();    // "FUNC?" answered "volt:ac"
MeterCommandLine fetch();           // "FETC?"
MeterCommandLine reset();           // "*RST"
}  // namespace MeterLines

// The waits of the link. The meters need the defaults; tests shorten them.
struct MeterTimings {
    quint32 replyTimeoutMs = 3000;  // echo of a set-up or check command
    quint32 queryWaitMs = 500;      // between sending a query and taking its reply
    quint32 tickMs = 10;            // one tick of waitDelayTicks
    int triesBeforeDialog = 3;
};

// The error dialog of the meter link: a beep, then the message with Retry, Abort and (when
// allowed) Ignore. 0 Ignore, 1 Retry, 3 Abort; closing the box counts as Abort.
int showMeterError(const QString &message, bool allowIgnore);

class BenchMeterLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kMeters = 3;

    BenchMeterLink();
    ~BenchMeterLink() override;

    // The device path of meter 1..3 ("/dev/ttyUSB0").
    void setPortName(int meter, const QString &path);
    QString portName(int meter) const;

    MeterTimings timings;
    // While it reads true every wait ends at once and commands fail (the window's close).
    const bool *cancel = nullptr;

    // Opens the meter's port; a refusal is shown once as a warning and gives false. A port that
    // refuses DTR (a pty) still opens.
    bool openCommPort(int meter);
    void closePort(int meter);
    bool meterPortOpen(int meter) const;
    // Sends one line; a meter whose port is not open gives the "OFFLINE" error and false.
    bool sendMeterString(int meter, const QByteArray &line);
    void clearMeterBuffer(int meter);
    // Waits until `count` bytes arrived or the time-out passed; true when they did.
    bool waitForMeterBytes(int meter, qsizetype count, quint32 timeoutMs);
    // One command with its reply handling (above); `value` is the reading of a query.
    bool meterCommand(int meter, const MeterCommandLine &line, double &value);
    bool meterCommand(int meter, const MeterCommandLine &line);
    // Sends a line without waiting for anything.
    bool sendOnly(int meter, const QByteArray &text);
    void waitDelayTicks(quint32 ticks);

    // The bytes held for a meter since its last command was sent (at most kMeterReplyBufferSize).
    QByteArray received(int meter) const;
    // The reply taken for the last check or query.
    QByteArray meterReplyText;
    // Failed reply checks of the command in progress.
    int meterRetryCount = 0;

private:
    struct Meter {
        std::unique_ptr<QSerialPort> port;
        QString path;
        bool open = false;
        QByteArray buffer;
    };
    Meter &meter(int n);
    const Meter &meter(int n) const;
    void receive(int n);
    bool cancelled() const { return cancel && *cancel; }

    std::array<Meter, kMeters> m_meters;
};

}  // namespace kln2
