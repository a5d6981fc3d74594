#pragma once

// The factory test of a starter on the bench as plain code: the meter calibration, the four
// measurement steps with their meters, the starter reads, the current-limit watch and the read
// of the starter's settings, each leaving its readings, status text, progress and check mark in
// the sequence's state. The test tool window shows that state and locks itself while a step runs.

#include "diagnostics/benchmeterlink.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace kln2 {

class Program;
struct ProgramState;

// The pages that carry a check mark, with the names of their marks.
enum TestStep {
    tsSetup = 0,         // Step00
    tsCurrent = 1,       // Step01
    tsLoad = 2,          // Step01A
    tsVoltage = 3,       // Step02
    tsVoltageDrop = 4,   // Step02A
    tsCurrentLimit = 5,  // Step03
    tsSettings = 6,      // Step04
};
inline constexpr int kTestSteps = 7;

// One row of the settings table of the last step: "FN:001", "Motor FLA", "F001".
struct TestSettingRow {
    QString number;
    QString description;
    QString id;
};
const QList<TestSettingRow> &testSettingRows();

// The value and units of the parameter with that id ("F001") as the starter reported it (the
// transfer column), with "." decimals: "1250 A". Empty when no parameter has that id.
QString parameterValueTextById(const ProgramState &state, const QString &id);

// The text of an edit read as a number with "." decimals, clamped and written back whole:
// "5000" with 3000 gives "3000", "12.7" gives "13", "" gives "0".
QString clampWholeNumberText(const QString &text, int maximum);

// The step 5 mark: a ramp time above 0 and a measured current limit.
bool currentLimitMark(const QString &rampTimeText, bool currentLimitMeasured);

// The waits of the sequence beyond those of the meter link; tests shorten them.
struct TestSequenceTimings {
    quint32 calibrationPauseMs = 1000;
    quint32 resetPauseTicks = 200;
};

class TestSequence {
public:
    // The starter is the program's, at its device address, over its link.
    TestSequence(Program &program, BenchMeterLink &meters);

    // Called after every change of the state below (texts, values, progress, marks).
    std::function<void()> onChanged;
    // Set while the window is being closed: every wait and read ends.
    bool abort = false;
    TestSequenceTimings timings;
    // The control mode whose parameters the settings read takes (the identified starter's).
    int controlMode = 0;

    // --- State the window shows
    std::array<bool, kTestSteps> marks{};       // OK (true) or NG
    std::array<QString, kTestSteps> status;     // step 1..6 status texts (index = TestStep)
    std::array<int, kTestSteps> progress{};     // PB1, PB2, PB3, PB3A at steps 1..4
    QMap<QString, double> values;               // "IA", "IA_UNIT", "PF_CURR", ..., "CLTest"
    QStringList settings;                       // the Setting column of the 13 rows
    QString resetText;                          // "Resetting Meter #1, please wait..."
    double lastStatusReading = 0;
    bool currentLimitDone = false;
    bool currentLimitCancel = false;
    bool currentLimitMeasured = false;

    // Back to the state of a freshly shown window.
    void reset();

    // The measurement steps; true when the step's mark turned OK.
    bool resetMeters();
    bool runCurrentStep(bool underLoad);
    bool runVoltageStep();
    bool runVoltageDropStep();
    bool runCurrentLimitStep();
    bool runSettingsStep();
    // The calibration pass of the current steps: 0 when it passed, else the failing meter.
    int setupMetersForCurrent();

    // The names of the values a step fills, in display order.
    static QStringList valueNames(TestStep step);

private:
    void changed();
    void setStatus(TestStep step, const QString &text);
    void setProgress(TestStep step, int value);
    // A step's mark to NG and its progress, readings and settings to nothing, as it starts.
    void beginStep(TestStep step);
    // One meter's part of a measurement: the set-up lines, the check, the reading; the port is
    // closed afterwards. False after the step's error status.
    bool measure(TestStep step, int meter, bool current, const QString &waiting, const QString &measuring,
                 const QString &target, double scale);
    // One status read of the starter at deviceAddress into the named values.
    bool readStarter(TestStep step, const QList<QPair<QString, int>> &targets);
    bool readRegister(quint16 address, quint16 &value);

    Program &m_program;
    BenchMeterLink &m_meters;
};

}  // namespace kln2
