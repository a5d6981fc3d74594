#include "diagnostics/testsequence.h"

#include "comm/drivelink.h"
#include "comm/transmit.h"
#include "diagnostics/statuspoll.h"
#include "drivemodel/parameterinfo.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "foundation/zanshared.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kln2 {

namespace {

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

const char *phase(int meter) { return meter == 1 ? "A" : meter == 2 ? "B" : "C"; }

}  // namespace

const QList<TestSettingRow> &TestSettingRows() {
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

QString ParameterValueTextById(const QString &Id) {
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.PrmCount; ++slot) {
        const PRM_REC *record = s.PrmTable[size_t(slot)].get();
        if (!record || record->PARAMETER_ID != Id)
            continue;
        parameter_info info;
        BuildParameterInfo(*record, 3, 0, info);
        return FixedToStr(info.Number_of_Digits, 1, record->Value_Index[kTransferColumn]) + info.Prm_Unit_wSp;
    }
    return {};
}

QString ClampWholeNumberText(const QString &Text, int Maximum) {
    bool ok = false;
    double value = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        value = 0;
    value = std::clamp(value, 0.0, double(Maximum));
    return QString::number(qint64(std::llround(value)));
}

bool CurrentLimitMark(const QString &RampTimeText, bool CurrentLimitMeasured) {
    bool ok = false;
    const double seconds = QLocale::c().toDouble(RampTimeText.trimmed(), &ok);
    return CurrentLimitMeasured && ok && seconds > 0;
}

TestSequence::TestSequence(BenchMeterLink &Meters) : m_meters(Meters) {
    m_meters.Cancel = &Abort;
    Reset();
}

QStringList TestSequence::ValueNames(TestStep Step) {
    switch (Step) {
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

void TestSequence::Reset() {
    Marks.fill(false);
    Progress.fill(0);
    for (int step = tsCurrent; step <= tsCurrentLimit; ++step)
        Status[size_t(step)] = kReady;
    Status[tsSettings].clear();
    Values.clear();
    for (int step = tsCurrent; step <= tsCurrentLimit; ++step) {
        for (const QString &name : ValueNames(TestStep(step)))
            Values[name] = 0;
    }
    Settings = QStringList(TestSettingRows().size(), QString());
    ResetText.clear();
    LastStatusReading = 0;
    CurrentLimitDone = CurrentLimitCancel = CurrentLimitMeasured = false;
    changed();
}

void TestSequence::changed() {
    if (Changed)
        Changed();
}

void TestSequence::setStatus(TestStep Step, const QString &Text) {
    Status[size_t(Step)] = Text;
    changed();
}

void TestSequence::setProgress(TestStep Step, int Value) {
    Progress[size_t(Step)] = Value;
    changed();
}

void TestSequence::beginStep(TestStep Step) {
    // Nothing of an earlier run of the step may stand beside this run's mark.
    Marks[size_t(Step)] = false;
    Progress[size_t(Step)] = 0;
    for (const QString &name : ValueNames(Step))
        Values[name] = 0;
    if (Step == tsSettings)
        Settings = QStringList(TestSettingRows().size(), QString());
    changed();
}

bool TestSequence::ResetMeters() {
    bool passed = true;
    for (int meter = 1; meter <= BenchMeterLink::kMeters && !Abort; ++meter) {
        ResetText = QStringLiteral("Resetting Meter #%1, please wait...").arg(meter);
        changed();
        const bool done = m_meters.Open_CommPort(meter) && m_meters.MeterCommand(meter, MeterLines::Reset());
        if (done)
            m_meters.WaitDelayTicks(Timings.resetPauseTicks);
        m_meters.ClosePort(meter);
        m_meters.WaitDelayTicks(25);
        if (!done) {
            passed = false;
            break;
        }
    }
    ResetText.clear();
    changed();
    return passed && !Abort;
}

int TestSequence::SetupMetersForCurrent() {
    for (int meter = 1; meter <= BenchMeterLink::kMeters; ++meter) {
        if (Abort)
            return meter;
        // A meter whose port does not open fails the pass: the step cannot measure it anyway.
        if (!m_meters.Open_CommPort(meter))
            return meter;
        bool done = true;
        for (const MeterCommandLine &line :
             {MeterLines::FuncCurrAc(), MeterLines::CurrRangeAutoOff(), MeterLines::CurrRange2()}) {
            done = m_meters.MeterCommand(meter, line);
            if (!done)
                break;
            m_meters.WaitDelayTicks(25);
        }
        if (done)
            done = m_meters.MeterCommand(meter, MeterLines::Fetch());
        m_meters.ClosePort(meter);
        m_meters.WaitDelayTicks(25);
        if (!done)
            return meter;
    }
    return 0;
}

bool TestSequence::measure(TestStep Step, int Meter, bool Current, const QString &Waiting, const QString &Measuring,
                           const QString &Target, double Scale) {
    setStatus(Step, Waiting);
    bool done = m_meters.Open_CommPort(Meter);
    const QList<MeterCommandLine> setUp =
        Current ? QList<MeterCommandLine>{MeterLines::FuncCurrAc(), MeterLines::CurrRangeAutoOff(),
                                          MeterLines::CurrRange2()}
                : QList<MeterCommandLine>{MeterLines::FuncVoltAc(), MeterLines::VoltRangeAutoOn()};
    for (const MeterCommandLine &line : setUp) {
        done = done && m_meters.MeterCommand(Meter, line);
        if (done)
            m_meters.WaitDelayTicks(25);
    }
    done = done && m_meters.MeterCommand(Meter, Current ? MeterLines::CheckCurrent() : MeterLines::CheckVoltage());
    if (done) {
        m_meters.WaitDelayTicks(50);
        setStatus(Step, Measuring);
        double reading = 0;
        done = m_meters.MeterCommand(Meter, MeterLines::Fetch(), reading);
        if (done) {
            Values[Target] = reading * Scale;
            setProgress(Step, 25 * Meter);
        }
    }
    m_meters.ClosePort(Meter);
    m_meters.WaitDelayTicks(25);
    if (!done)
        setStatus(Step, meterError(Meter));
    return done;
}

bool TestSequence::readStarter(TestStep Step, const QList<QPair<QString, int>> &Targets) {
    setStatus(Step, kReadingStarter);
    TFaultWords words{};
    // A live read of the addressed starter, its values taken as numbers.
    if (Abort || !ReadStatusOf(driveLink(), State().DeviceAddress, &Abort, words, nullptr)) {
        setStatus(Step, kReadingError);
        return false;
    }
    for (const auto &[name, index] : Targets) {
        LastStatusReading = double(DependencyValue(index, false, false, kTransferColumn)) / double(kFixedOne);
        Values[name] = LastStatusReading;
    }
    changed();
    return true;
}

bool TestSequence::RunCurrentStep(bool UnderLoad) {
    const TestStep step = UnderLoad ? tsLoad : tsCurrent;
    beginStep(step);
    setStatus(step, QStringLiteral("Please wait, calibrating..."));
    for (int pass = 0; pass < 2; ++pass) {
        if (const int meter = SetupMetersForCurrent()) {
            setStatus(step, meterError(meter));
            return false;
        }
        DelayMs(Timings.calibrationPauseMs, &Abort);
    }
    const QStringList names = ValueNames(step);
    for (int meter = 1; meter <= BenchMeterLink::kMeters; ++meter) {
        if (!measure(step, meter, true, QStringLiteral("Please wait, measuring phase %1 current...").arg(phase(meter)),
                     QStringLiteral("Measuring phase %1 current now...").arg(phase(meter)), names[meter - 1], 1000))
            return false;
    }
    if (!readStarter(step, {{names[6], deiPowerFactor},
                            {names[3], deiPhaseACurrent},
                            {names[4], deiPhaseBCurrent},
                            {names[5], deiPhaseCCurrent},
                            {names[7], deiGroundFaultCurrent}}))
        return false;
    setProgress(step, 100);
    Marks[size_t(step)] = true;
    setStatus(step, kSuccess);
    return true;
}

bool TestSequence::RunVoltageStep() {
    beginStep(tsVoltage);
    const QStringList names = ValueNames(tsVoltage);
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
    Marks[tsVoltage] = true;
    setStatus(tsVoltage, kSuccess);
    return true;
}

bool TestSequence::RunVoltageDropStep() {
    beginStep(tsVoltageDrop);
    const QStringList names = ValueNames(tsVoltageDrop);
    for (int meter = 1; meter <= BenchMeterLink::kMeters; ++meter) {
        const QString pair = QStringLiteral("L%1-T%1").arg(meter);
        if (!measure(tsVoltageDrop, meter, false, QStringLiteral("Please wait, measuring voltage drop %1...").arg(pair),
                     QStringLiteral("Measuring voltage drop %1 now...").arg(pair), names[meter - 1], 1))
            return false;
    }
    setProgress(tsVoltageDrop, 100);
    Marks[tsVoltageDrop] = true;
    setStatus(tsVoltageDrop, kSuccess);
    return true;
}

bool TestSequence::readRegister(quint16 Register, quint16 &Value) {
    return !Abort && driveLink().ReadHoldingRegister(quint8(State().DeviceAddress), Register, Value,
                                                     TZanModbus_Options(), &Abort);
}

bool TestSequence::RunCurrentLimitStep() {
    beginStep(tsCurrentLimit);
    CurrentLimitMeasured = false;
    LastStatusReading = 0;
    CurrentLimitDone = false;
    CurrentLimitCancel = false;
    setStatus(tsCurrentLimit, kReadingStarter);
    setStatus(tsCurrentLimit, QStringLiteral("Waiting for start..."));

    // Until the starter reports that it is starting.
    for (;;) {
        if (CurrentLimitCancel || Abort) {
            setStatus(tsCurrentLimit, QStringLiteral("Measurement Canceled"));
            return false;
        }
        quint16 state = 0;
        if (!readRegister(kStarterStatesRegister, state)) {
            setStatus(tsCurrentLimit, kReadingError);
            return false;
        }
        if ((state & 3) == 1)
            break;
        DelayMs(kWatchPauseMs, &CurrentLimitCancel);
    }

    // The highest average current until the at-speed LED lights.
    setStatus(tsCurrentLimit, kReadingStarter);
    while (!CurrentLimitDone && !CurrentLimitCancel && !Abort) {
        quint16 leds = 0;
        if (!readRegister(kLedStatusRegister, leds)) {
            CurrentLimitCancel = true;
            break;
        }
        if (!(leds & kAtSpeedBit)) {
            CurrentLimitDone = true;
            break;
        }
        quint16 current = 0;
        if (!readRegister(kAverageCurrentRegister, current)) {
            CurrentLimitCancel = true;
            break;
        }
        if (current > LastStatusReading) {
            LastStatusReading = current;
            Values[QStringLiteral("CLTest")] = current;
            changed();
        }
        DelayMs(kWatchPauseMs, &CurrentLimitCancel);
    }
    if (!CurrentLimitDone) {
        setStatus(tsCurrentLimit, QStringLiteral("Measurement Canceled"));
        return false;
    }
    if (LastStatusReading <= 0) {
        setStatus(tsCurrentLimit, QStringLiteral("Error No Current Readout"));
        return false;
    }
    CurrentLimitMeasured = true;
    setStatus(tsCurrentLimit, QStringLiteral("Measurement successful"));
    return true;
}

bool TestSequence::RunSettingsStep() {
    beginStep(tsSettings);
    setStatus(tsSettings, QStringLiteral("Reading settings from KLN2"));
    if (Abort || !ReceiveAllParameters(driveLink(), ControlMode)) {
        setStatus(tsSettings, QStringLiteral("Error!"));
        return false;
    }
    const QList<TestSettingRow> &rows = TestSettingRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString text = ParameterValueTextById(rows[i].Id);
        if (rows[i].Id == QStringLiteral("F081")) {
            bool ok = false;
            const double revision = QLocale::c().toDouble(text.section(QLatin1Char(' '), 0, 0), &ok);
            text = QString::number(ok ? revision / 100 : 0, 'f', 2);
        }
        Settings[i] = text;
    }
    Marks[tsSettings] = true;
    setStatus(tsSettings, QStringLiteral("OK"));
    return true;
}

}  // namespace kln2
