/*
 * Drives three bench meters over serial ports. Each meter has its own QSerialPort, and the port's
 * readyRead feeds that meter's capped buffer. openCommPort must succeed before sendMeterString
 * will send. meterCommand clears the buffer and sends the line, then waits for an echo or a query
 * reply and hands the bytes to checkMeterReply. Failed checks are retried silently a set number of
 * times before showMeterError asks the operator. Every wait goes through the cancel pointer, so
 * closing the window stops a command midway.
 */
#include "diagnostics/benchmeterlink.h"

#include "comm/eventwait.h"
#include "diagnostics/metererrordialog.h"
#include "foundation/delay.h"
#include "platform/promptservice.h"

#include <QSerialPort>

#include <algorithm>

namespace kln2 {

namespace MeterLines {
// Set-up lines expect their own text back, and that length is what waitForMeterBytes waits for.
// The check lines expect the echoed command followed by the function name.
MeterCommandLine funcCurrAc() { return {":FUNC CURR:AC", ":FUNC CURR:AC", MeterMode::SetUp}; }
MeterCommandLine currRangeAutoOff() { return {"CURR:AC:RANG:AUTO OFF", "CURR:AC:RANG:AUTO OFF", MeterMode::SetUp}; }
MeterCommandLine currRange2() { return {"CURR:AC:RANG 2", "CURR:AC:RANG 2", MeterMode::SetUp}; }
MeterCommandLine funcVoltAc() { return {":FUNC VOLT:AC", ":FUNC VOLT:AC", MeterMode::SetUp}; }
MeterCommandLine voltRangeAutoOn() { return {"VOLT:AC:RANG:AUTO ON", "VOLT:AC:RANG:AUTO ON", MeterMode::SetUp}; }
MeterCommandLine checkCurrent() { return {"FUNC?", "FUNC?\ncurr:ac\n", MeterMode::SetUp}; }
MeterCommandLine checkVoltage() { return {"FUNC?", "FUNC?\nvolt:ac\n", MeterMode::SetUp}; }
MeterCommandLine fetch() { return {"FETC?", "XXXXXXXX", MeterMode::Query}; }
MeterCommandLine reset() { return {"*RST", "*RST", MeterMode::SetUp}; }
}  // namespace MeterLines

int showMeterError(const QString &message, bool allowIgnore) {
    beep();
    // With the program's own message boxes the meters' own dialog is shown; any other prompt
    // service (tests, tools) is asked the same question so a script can answer it.
    if (promptService().showsWindows()) {
        MeterErrorDialog dialog;
        dialog.prepare(message, allowIgnore);
        dialog.exec();
        return dialog.result();
    }
    // In this path the prompt service asks the same question. Ignore counts only when it was
    // offered, and any answer other than Retry, including a close, gives 3.
    PromptButtons buttons = pbRetry | pbAbort;
    if (allowIgnore)
        buttons |= pbIgnore;
    const PromptButton answer =
        ask(PromptKind::Error, message, buttons, pbRetry, QStringLiteral("KLN2 Series Dalto Software"));
    if (answer == pbIgnore && allowIgnore)
        return 0;
    return answer == pbRetry ? 1 : 3;
}

BenchMeterLink::BenchMeterLink() {
    // Meters are numbered from 1. The lambda captures n, so each port's incoming bytes land in
    // that meter's buffer.
    for (int n = 1; n <= kMeters; ++n) {
        Meter &m = meter(n);
        m.port = std::make_unique<QSerialPort>();
        connect(m.port.get(), &QSerialPort::readyRead, this, [this, n] { receive(n); });
    }
}

BenchMeterLink::~BenchMeterLink() {
    for (Meter &m : m_meters) {
        if (m.port->isOpen())
            m.port->close();
    }
}

// The meter number is clamped, so 0 selects meter 1 and 5 selects meter 3; an out-of-range number
// never indexes past the array.
BenchMeterLink::Meter &BenchMeterLink::meter(int n) { return m_meters[size_t(std::clamp(n, 1, kMeters) - 1)]; }

const BenchMeterLink::Meter &BenchMeterLink::meter(int n) const {
    return m_meters[size_t(std::clamp(n, 1, kMeters) - 1)];
}

void BenchMeterLink::setPortName(int n, const QString &path) { meter(n).path = path; }

QString BenchMeterLink::portName(int n) const { return meter(n).path; }

bool BenchMeterLink::meterPortOpen(int n) const { return meter(n).open; }

QByteArray BenchMeterLink::received(int n) const { return meter(n).buffer; }

void BenchMeterLink::receive(int n) {
    Meter &m = meter(n);
    // Whatever a meter sends beyond the buffer between two commands is read and dropped.
    const QByteArray bytes = m.port->readAll();
    // For example, with the buffer 4 bytes short of kMeterReplyBufferSize, a 10-byte read keeps
    // the first 4 bytes.
    const qsizetype room = kMeterReplyBufferSize - m.buffer.size();
    if (room > 0)
        m.buffer.append(bytes.first(std::min(room, bytes.size())));
}

// Ten ticks at the default 10 ms are 100 ms, cut short when the cancel flag is set.
void BenchMeterLink::waitDelayTicks(quint32 ticks) { delayMs(ticks * timings.tickMs, cancel); }

bool BenchMeterLink::openCommPort(int n) {
    Meter &m = meter(n);
    // The flag is cleared first, so a failed reopen leaves the meter offline and sendMeterString
    // refuses it.
    m.open = false;
    if (m.port->isOpen()) {
        m.port->close();
        waitDelayTicks(10);
    }
    m.port->setPortName(m.path);
    m.port->setBaudRate(QSerialPort::Baud9600);
    m.port->setDataBits(QSerialPort::Data8);
    m.port->setParity(QSerialPort::NoParity);
    m.port->setStopBits(QSerialPort::OneStop);
    m.port->setFlowControl(QSerialPort::NoFlowControl);
    waitDelayTicks(10);
    // An empty path is rejected before any open is tried, and it gets the same warning as a
    // refused port.
    if (m.path.isEmpty() || !m.port->open(QIODevice::ReadWrite)) {
        showWarning(QStringLiteral("Meter #%1 communication port is not available or is being used by another "
                                   "application!, please select another port.")
                        .arg(n));
        return false;
    }
    // Drops any bytes held from before the reopen.
    m.buffer.clear();
    m.open = true;
    waitDelayTicks(10);
    // A pty or an adapter without the line refuses DTR; a meter that needs it fails its first
    // command instead.
    m.port->setDataTerminalReady(true);
    return true;
}

void BenchMeterLink::closePort(int n) {
    Meter &m = meter(n);
    if (m.port->isOpen())
        m.port->close();
}

bool BenchMeterLink::sendMeterString(int n, const QByteArray &line) {
    Meter &m = meter(n);
    if (!m.open || !m.port->isOpen()) {
        showError(QStringLiteral("Meter #%1: OFFLINE, please set communication setup!").arg(n));
        return false;
    }
    // Discards the port's pending bytes and the meter buffer, so the reply checked afterwards
    // holds only bytes that arrived after this send.
    m.port->clear();
    m.port->readAll();
    m.buffer.clear();
    // A short write marks the meter offline, so later sends report OFFLINE until the port is
    // reopened.
    if (m.port->write(line) != line.size()) {
        m.open = false;
        return false;
    }
    m.port->flush();
    return true;
}

void BenchMeterLink::clearMeterBuffer(int n) { meter(n).buffer.clear(); }

bool BenchMeterLink::waitForMeterBytes(int n, qsizetype count, quint32 timeoutMs) {
    const Meter &m = meter(n);
    // The predicate also stops on cancel; the second size check makes a wait ended by cancel or by
    // the time-out return false.
    return waitProcessingEvents([&] { return m.buffer.size() >= count || cancelled(); }, timeoutMs) &&
           m.buffer.size() >= count;
}

bool BenchMeterLink::sendOnly(int n, const QByteArray &text) { return sendMeterString(n, text + '\n'); }

bool BenchMeterLink::meterCommand(int n, const MeterCommandLine &line) {
    double ignored = 0;
    return meterCommand(n, line, ignored);
}

bool BenchMeterLink::meterCommand(int n, const MeterCommandLine &line, double &value) {
    // value stays 0 unless a check passes, which includes the dialog's Ignore path.
    value = 0;
    meterRetryCount = 0;
    const QByteArray text = line.command + '\n';
    for (;;) {
        if (cancelled())
            return false;
        clearMeterBuffer(n);
        if (!sendMeterString(n, text))
            return false;
        // A line with no expected reply succeeds as soon as it is sent.
        if (line.expected.isEmpty())
            return true;
        if (line.mode == MeterMode::Query) {
            // A query waits a fixed time and then takes whatever arrived; an empty buffer fails
            // without a retry.
            delayMs(timings.queryWaitMs, cancel);
            if (cancelled() || meter(n).buffer.isEmpty())
                return false;
        } else {
            // The result is ignored: a short echo still goes to the check, which decides whether
            // to retry.
            waitForMeterBytes(n, line.expected.size(), timings.replyTimeoutMs);
            if (cancelled())
                return false;
        }
        // Kept even when the check fails, so callers can see the last reply.
        meterReplyText = meter(n).buffer;
        const MeterReplyCheck check = checkMeterReply(meterReplyText, line.expected, line.mode);
        if (check.fault == MeterReplyFault::None) {
            value = check.value;
            return true;
        }
        // With the default of 3 tries, the first two failed checks resend silently and the third
        // opens the dialog.
        if (++meterRetryCount < timings.triesBeforeDialog)
            continue;
        switch (showMeterError(QString::fromLatin1(meterReplyFaultText(check.fault)), false)) {
        case 0:
            return true;
        case 1:
            // Retry restarts the count, which gives another set of silent tries before the dialog
            // appears again.
            meterRetryCount = 0;
            continue;
        default:
            return false;
        }
    }
}

}  // namespace kln2
