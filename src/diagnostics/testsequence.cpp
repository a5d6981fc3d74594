/*
 * Runs the steps of the factory test against three bench meters and the starter, and keeps the
 * results the test tool shows. Each step opens with beginStep, which clears its mark, progress and
 * values. It then talks to the meters through m_meters and to the starter through the program's
 * link, and on success sets progress 100, its mark and a success status. Every change passes
 * through setStatus, setProgress or changed, which calls onChanged so the tool can redraw. The
 * meter link is given this object's abort flag, so the meter and starter paths read one flag.
 */
#include "diagnostics/testsequence.h"

#include "comm/drivelink.h"
#include "comm/parametertransfer.h"
#include "comm/program.h"
#include "diagnostics/statuspoll.h"
#include "drivemodel/parameterinfo.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "foundation/delay.h"
#include "foundation/fixedpoint.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kln2 {

namespace {

// These holding registers are read directly by the current-limit step; the starter-state value is
// tested only on its two low bits.
constexpr quint16 kStarterStatesRegister = 2018;
constexpr quint16 kLedStatusRegister = 2016;
constexpr quint16 kAverageCurrentRegister = 2009;
// LED Status is active-low: while this bit is 1 the at-speed LED is dark and the motor starts.
constexpr quint16 kAtSpeedBit = 0x40;
// Between two register reads of the current-limit watch, so an idle wait does not spin.
constexpr quint32 kWatchPauseMs = 20;

const QString kReady = QStringLiteral("Ready for Measurement");
const QString kReadingStarter = QStringLiteral("Reading KLN2, Please wait...");
const QString kReadingError = QStringLiteral("KLN2 Reading Error");
const QString kSuccess = QStringLiteral("Measurement succesful!");

QString meterError(int meter) { return QStringLiteral("Measurement Error Meter #%1").arg(meter); }

// Meter 1 measures phase A, meter 2 phase B, and any other number phase C.
const char *phase(int meter) { return meter == 1 ? "A" : meter == 2 ? "B" : "C"; }

}  // namespace

const QList<TestSettingRow> &testSettingRows() {
    // Row order is also the order of settings and of the report's parameter table; index i in each
    // means the same parameter.
    static const QList<TestSettingRow> rows = {
        {QStringLiteral("FN:001"), QStringLiteral("Motor FLA"), QStringLiteral("F001")},
        {QStringLiteral("FN:038"), QStringLiteral("Shorted SCR Trip"), QStringLiteral("F038")},
        {QStringLiteral("FN:039"), QStringLiteral("Shunt Trip"), QStringLiteral("F039")},
        {QStringLiteral("FN:073"), QStringLiteral("Unit Size"), QStringLiteral("F073")},
        {QStringLiteral("FN:074"), QStringLiteral("CT Ratio"), QStringLiteral("F074")},
        {QStringLiteral("FN:075"), QStringLiteral("Year"), QStringLiteral("F075")},
        {QStringLiteral("FN:076"), QStringLiteral("Month"), QStringLiteral("F076")},
        {QStringLiteral("FN:077"), QStringLiteral("Day"), QStringLiteral("F077")},
        {QStringLiteral("FN:081"), QStringLiteral("Firmware Revision"), QStringLiteral("F081")},
        {QStringLiteral("FN:098"), QStringLiteral("Phase Rotation Detection"), QStringLiteral("F098")},
        {QStringLiteral("FN:100"), QStringLiteral("Phase Loss During Stop"), QStringLiteral("F100")},
        {QStringLiteral("FN:101"), QStringLiteral("Current Based Phase Loss"), QStringLiteral("F101")},
        {QStringLiteral("FN:112"), QStringLiteral("Factory Setting (Unit Size)"), QStringLiteral("F112")},
    };
    return rows;
}

QString parameterValueTextById(const ProgramState &state, const QString &id) {
    // Slots run from 1 to prmCount, so slot 0 is never read. The first record with the id wins,
    // and an id with no record gives an empty text.
    for (int slot = 1; slot <= state.prmCount; ++slot) {
        const ParameterRecord *record = state.prmTable[size_t(slot)].get();
        if (!record || record->parameterId != id)
            continue;
        ParameterInfo info;
        buildParameterInfo(*record, 3, 0, info);
        // The transfer column's fixed-point value is written with the parameter's digit count, and
        // its unit text is appended.
        return fixedToStr(info.numberOfDigits, 1, record->valueIndex[kTransferColumn]) + info.prmUnitWSp;
    }
    return {};
}

QString clampWholeNumberText(const QString &text, int maximum) {
    bool ok = false;
    // The C locale makes '.' the decimal point whatever the system language. With maximum 10:
    // "12.6" gives "10", "7.5" gives "8", and "-3" or "abc" give "0".
    double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        value = 0;
    value = std::clamp(value, 0.0, double(maximum));
    return QString::number(qint64(std::llround(value)));
}

bool currentLimitMark(const QString &rampTimeText, bool currentLimitMeasured) {
    bool ok = false;
    const double seconds = QLocale::c().toDouble(rampTimeText.trimmed(), &ok);
    // A ramp time of "0", a negative time or an unparsable text gives false, even after a measured
    // current limit.
    return currentLimitMeasured && ok && seconds > 0;
}

TestSequence::TestSequence(Program &program, BenchMeterLink &meters) : m_program(program), m_meters(meters) {
    m_meters.cancel = &abort;
    reset();
}

QStringList TestSequence::valueNames(TestStep step) {
    // The name order is relied on. Entries 0 to 2 are the readings of meters 1 to 3, and 3 to 5
    // the starter's own readings of the same quantities. Entry 6 is power factor and 7 ground
    // fault current.
    switch (step) {
    case tsCurrent:
        return {"IA", "IB", "IC", "IA_UNIT", "IB_UNIT", "IC_UNIT", "PF_CURR", "GF_CURR"};
    case tsLoad:
        return {"IAL", "IBL", "ICL", "IAL_UNIT", "IBL_UNIT", "ICL_UNIT", "PFL_CURR", "GFL_CURR"};
    case tsVoltage:
        return {"VAB", "VBC", "VAC", "VAB_UNIT", "VBC_UNIT", "VAC_UNIT"};
    case tsVoltageDrop:
        return {"V1DROP", "V2DROP", "V3DROP"};
    case tsCurrentLimit:
        return {"CLTest"};
    default:
        return {};
    }
}

void TestSequence::reset() {
    // Every value name of every step is set back to 0, so each key exists after a reset.
    marks.fill(false);
    progress.fill(0);
    for (int step = tsCurrent; step <= tsCurrentLimit; ++step)
        status[size_t(step)] = kReady;
    status[tsSettings].clear();
    values.clear();
    for (int step = tsCurrent; step <= tsCurrentLimit; ++step) {
        for (const QString &name : valueNames(TestStep(step)))
            values[name] = 0;
    }
    // One empty text per settings row, so settings[i] can be assigned without growing the list.
    settings = QStringList(testSettingRows().size(), QString());
    resetText.clear();
    lastStatusReading = 0;
    currentLimitDone = currentLimitCancel = currentLimitMeasured = false;
    changed();
}

void TestSequence::changed() {
    if (onChanged)
        onChanged();
}

void TestSequence::setStatus(TestStep step, const QString &text) {
    status[size_t(step)] = text;
    changed();
}

void TestSequence::setProgress(TestStep step, int value) {
    progress[size_t(step)] = value;
    changed();
}

void TestSequence::beginStep(TestStep step) {
    // Nothing of an earlier run of the step may stand beside this run's mark.
    marks[size_t(step)] = false;
    progress[size_t(step)] = 0;
    for (const QString &name : valueNames(step))
        values[name] = 0;
    if (step == tsSettings)
        settings = QStringList(testSettingRows().size(), QString());
    changed();
}

bool TestSequence::resetMeters() {
    bool passed = true;
    // Stops at the first meter that fails and leaves the rest untouched; an abort ends the loop
    // before the next meter.
    for (int meter = 1; meter <= BenchMeterLink::kMeters && !abort; ++meter) {
        resetText = QStringLiteral("Resetting Meter #%1, please wait...").arg(meter);
        changed();
        const bool done = m_meters.openCommPort(meter) && m_meters.meterCommand(meter, MeterLines::reset());
        // The long reset pause follows only a successful reset. The port is closed and a 25-tick
        // pause follows in every case.
        if (done)
            m_meters.waitDelayTicks(timings.resetPauseTicks);
        m_meters.closePort(meter);
        m_meters.waitDelayTicks(25);
        if (!done) {
            passed = false;
            break;
        }
    }
    resetText.clear();
    changed();
    // An abort makes the result false even when every reset succeeded.
    return passed && !abort;
}

int TestSequence::setupMetersForCurrent() {
    // Returns 0 when all three meters took the setup, otherwise the number of the first meter that
    // did not. An abort returns the number of the meter about to be set up.
    for (int meter = 1; meter <= BenchMeterLink::kMeters; ++meter) {
        if (abort)
            return meter;
        // A meter whose port does not open fails the pass: the step cannot measure it anyway.
        if (!m_meters.openCommPort(meter))
            return meter;
        bool done = true;
        for (const MeterCommandLine &line :
             {MeterLines::funcCurrAc(), MeterLines::currRangeAutoOff(), MeterLines::currRange2()}) {
            done = m_meters.meterCommand(meter, line);
            if (!done)
                break;
            m_meters.waitDelayTicks(25);
        }
        // fetch is sent only after all three setup lines succeeded.
        if (done)
            done = m_meters.meterCommand(meter, MeterLines::fetch());
        m_meters.closePort(meter);
        m_meters.waitDelayTicks(25);
        if (!done)
            return meter;
    }
    return 0;
}

bool TestSequence::measure(TestStep step, int meter, bool current, const QString &waiting, const QString &measuring,
                           const QString &target, double scale) {
    setStatus(step, waiting);
    bool done = m_meters.openCommPort(meter);
    // Current uses the AC current function with autorange off and a fixed range; voltage uses the
    // AC voltage function with autorange on.
    const QList<MeterCommandLine> setUp =
        current ? QList<MeterCommandLine>{MeterLines::funcCurrAc(), MeterLines::currRangeAutoOff(),
                                          MeterLines::currRange2()}
                : QList<MeterCommandLine>{MeterLines::funcVoltAc(), MeterLines::voltRangeAutoOn()};
    for (const MeterCommandLine &line : setUp) {
        // Once a command fails, done stays false and later commands are skipped, but the port is
        // still closed below.
        done = done && m_meters.meterCommand(meter, line);
        if (done)
            m_meters.waitDelayTicks(25);
    }
    done = done && m_meters.meterCommand(meter, current ? MeterLines::checkCurrent() : MeterLines::checkVoltage());
    if (done) {
        m_meters.waitDelayTicks(50);
        setStatus(step, measuring);
        double reading = 0;
        done = m_meters.meterCommand(meter, MeterLines::fetch(), reading);
        if (done) {
            // Example: the current step passes scale 1000, so a meter reading of 0.0125 is stored
            // as 12.5; the voltage steps pass 1.
            values[target] = reading * scale;
            // Meters 1, 2 and 3 give progress 25, 50 and 75; the caller sets 100 after its last
            // read.
            setProgress(step, 25 * meter);
        }
    }
    m_meters.closePort(meter);
    m_meters.waitDelayTicks(25);
    if (!done)
        setStatus(step, meterError(meter));
    return done;
}

bool TestSequence::readStarter(TestStep step, const QList<QPair<QString, int>> &targets) {
    setStatus(step, kReadingStarter);
    FaultWords words{};
    ProgramState &state = m_program.state();
    // A live read of the addressed starter, its values taken as numbers.
    if (abort || !readStatusOf(m_program.link(), state, state.deviceAddress, &abort, words, nullptr)) {
        // Reached both on an abort before the read and on a failed read, and both are shown as a
        // reading error.
        setStatus(step, kReadingError);
        return false;
    }
    for (const auto &[name, index] : targets) {
        // The model value is fixed point, divided by kFixedOne to a plain number;
        // lastStatusReading is left holding the last target's value.
        lastStatusReading = double(dependencyValue(index, false, false, kTransferColumn)) / double(kFixedOne);
        values[name] = lastStatusReading;
    }
    changed();
    return true;
}

bool TestSequence::runCurrentStep(bool underLoad) {
    const TestStep step = underLoad ? tsLoad : tsCurrent;
    beginStep(step);
    setStatus(step, QStringLiteral("Please wait, calibrating..."));
    // The meter setup runs twice with a calibration pause after each pass. The pause is given
    // abort, so an abort during the first pause makes the second pass report meter 1.
    for (int pass = 0; pass < 2; ++pass) {
        if (const int meter = setupMetersForCurrent()) {
            setStatus(step, meterError(meter));
            return false;
        }
        delayMs(timings.calibrationPauseMs, &abort);
    }
    const QStringList names = valueNames(step);
    for (int meter = 1; meter <= BenchMeterLink::kMeters; ++meter) {
        if (!measure(step, meter, true, QStringLiteral("Please wait, measuring phase %1 current...").arg(phase(meter)),
                     QStringLiteral("Measuring phase %1 current now...").arg(phase(meter)), names[meter - 1], 1000))
            return false;
    }
    // The list order does not matter; each pair names the value and the model entry it is read
    // from.
    if (!readStarter(step, {{names[6], deiPowerFactor},
                            {names[3], deiPhaseACurrent},
                            {names[4], deiPhaseBCurrent},
                            {names[5], deiPhaseCCurrent},
                            {names[7], deiGroundFaultCurrent}}))
        return false;
    setProgress(step, 100);
    marks[size_t(step)] = true;
    setStatus(step, kSuccess);
    return true;
}

bool TestSequence::runVoltageStep() {
    beginStep(tsVoltage);
    const QStringList names = valueNames(tsVoltage);
    const char *pairs[] = {"A-B", "B-C", "A-C"};
    for (int meter = 1; meter <= BenchMeterLink::kMeters; ++meter) {
        const char *pair = pairs[meter - 1];
        if (!measure(tsVoltage, meter, false, QStringLiteral("Please wait, measuring phase voltage %1...").arg(pair),
                     QStringLiteral("Measuring voltage %1 now...").arg(pair), names[meter - 1], 1))
            return false;
    }
    if (!readStarter(tsVoltage,
                     {{names[3], deiLineAbVoltage}, {names[4], deiLineBcVoltage}, {names[5], deiLineCaVoltage}}))
        return false;
    setProgress(tsVoltage, 100);
    marks[tsVoltage] = true;
    setStatus(tsVoltage, kSuccess);
    return true;
}

bool TestSequence::runVoltageDropStep() {
    beginStep(tsVoltageDrop);
    const QStringList names = valueNames(tsVoltageDrop);
    // This step reads only the meters; there is no starter reading to compare.
    for (int meter = 1; meter <= BenchMeterLink::kMeters; ++meter) {
        const QString pair = QStringLiteral("L%1-T%1").arg(meter);
        if (!measure(tsVoltageDrop, meter, false, QStringLiteral("Please wait, measuring voltage drop %1...").arg(pair),
                     QStringLiteral("Measuring voltage drop %1 now...").arg(pair), names[meter - 1], 1))
            return false;
    }
    setProgress(tsVoltageDrop, 100);
    marks[tsVoltageDrop] = true;
    setStatus(tsVoltageDrop, kSuccess);
    return true;
}

bool TestSequence::readRegister(quint16 address, quint16 &value) {
    // An abort skips the link entirely. The device address is narrowed to 8 bits for the read.
    return !abort && m_program.link().readHoldingRegister(quint8(m_program.state().deviceAddress), address, value,
                                                          ModbusOptions(), &abort);
}

bool TestSequence::runCurrentLimitStep() {
    beginStep(tsCurrentLimit);
    currentLimitMeasured = false;
    lastStatusReading = 0;
    currentLimitDone = false;
    currentLimitCancel = false;
    setStatus(tsCurrentLimit, kReadingStarter);
    setStatus(tsCurrentLimit, QStringLiteral("Waiting for start..."));

    // Until the starter reports that it is starting.
    for (;;) {
        if (currentLimitCancel || abort) {
            setStatus(tsCurrentLimit, QStringLiteral("Measurement Canceled"));
            return false;
        }
        quint16 state = 0;
        if (!readRegister(kStarterStatesRegister, state)) {
            setStatus(tsCurrentLimit, kReadingError);
            return false;
        }
        // The wait ends when the two low bits of the starter state equal 1, the value it treats as
        // starting.
        if ((state & 3) == 1)
            break;
        // The pause is given currentLimitCancel; abort is checked at the top of each pass.
        delayMs(kWatchPauseMs, &currentLimitCancel);
    }

    // The highest average current until the at-speed LED lights.
    setStatus(tsCurrentLimit, kReadingStarter);
    // Each pass reads the LED word first. An at-speed bit of 0 means the LED is lit and the start
    // is over, so no further current is read.
    while (!currentLimitDone && !currentLimitCancel && !abort) {
        quint16 leds = 0;
        if (!readRegister(kLedStatusRegister, leds)) {
            // A failed read ends the watch as a cancel, so it is reported as "Measurement
            // Canceled" and not as a reading error.
            currentLimitCancel = true;
            break;
        }
        if (!(leds & kAtSpeedBit)) {
            currentLimitDone = true;
            break;
        }
        quint16 current = 0;
        if (!readRegister(kAverageCurrentRegister, current)) {
            currentLimitCancel = true;
            break;
        }
        // Only a higher average current is kept. Readings 120, 340 and 310 leave CLTest at 340 and
        // call onChanged twice.
        if (current > lastStatusReading) {
            lastStatusReading = current;
            values[QStringLiteral("CLTest")] = current;
            changed();
        }
        delayMs(kWatchPauseMs, &currentLimitCancel);
    }
    if (!currentLimitDone) {
        setStatus(tsCurrentLimit, QStringLiteral("Measurement Canceled"));
        return false;
    }
    // A start that reaches speed without any current above 0 is an error and not a measurement.
    if (lastStatusReading <= 0) {
        setStatus(tsCurrentLimit, QStringLiteral("Error No Current Readout"));
        return false;
    }
    currentLimitMeasured = true;
    setStatus(tsCurrentLimit, QStringLiteral("Measurement successful"));
    return true;
}

bool TestSequence::runSettingsStep() {
    beginStep(tsSettings);
    setStatus(tsSettings, QStringLiteral("Reading settings from KLN2"));
    // receiveAllParameters fills the program state that parameterValueTextById reads below.
    if (abort || !receiveAllParameters(m_program.link(), controlMode)) {
        setStatus(tsSettings, QStringLiteral("Error!"));
        return false;
    }
    const QList<TestSettingRow> &rows = testSettingRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString text = parameterValueTextById(m_program.state(), rows[i].id);
        if (rows[i].id == QStringLiteral("F081")) {
            bool ok = false;
            // The number before the first blank is divided by 100 and written with two decimals: a
            // text starting "215 " gives "2.15", and an unparsable one gives "0.00".
            const double revision = QLocale::c().toDouble(text.section(QLatin1Char(' '), 0, 0), &ok);
            text = QString::number(ok ? revision / 100 : 0, 'f', 2);
        }
        settings[i] = text;
    }
    marks[tsSettings] = true;
    setStatus(tsSettings, QStringLiteral("OK"));
    return true;
}

}  // namespace kln2
