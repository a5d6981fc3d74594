#pragma once

// Fixtures of the value, predicate and binding tests: the built-in tables for a chosen
// firmware version and drive model, or a small table of synthetic definitions that shows a
// case the built-in tables do not have.

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"
#include "support/testsupport.h"

#include <QString>

namespace kln2::test {

constexpr FixedPoint fx(double v) { return FixedPoint(v * 10000.0 + (v < 0 ? -0.5 : 0.5)); }

// The program's start-up sequence: first build, firmware and model lists.
class ModelTest : public IsolatedTest {
protected:
    void SetUp() override;

    // Selects firmware index 0..18 and model 1..21 and rebuilds the tables for them.
    static void selectDrive(int flashIndex, int model);
    // Slot of the first parameter (signal) with this title; fails the test when none has it.
    static int parameterSlot(const QString &title);
    static int signalSlot(const QString &title);
};

// A parameter of a synthetic table, in engineering units.
struct SyntheticParameter {
    QString title = {};
    quint8 editType = kEditNumber;
    double minimum = 0;
    double maximum = 100;
    double divisor = 1;
    double defaultValue = 0;
    double disabledValue = -1;
    double stepSize = 1;
    QString units = {};
    int flags = 0;  // definition flags: 1 access level 1, 4 read-only
    bool isContinuation = false;
    ParameterListId list = pliNone;
};

// A signal of a synthetic table.
struct SyntheticSignal {
    QString title = {};
    quint8 editType = kSignalGeneric;
    double minimum = 0;
    double maximum = 100;
    double divisor = 1;
    QString units = {};
    double demoBase = 0;
    quint8 demoRange = 0;
    quint32 dependencySet = 0;
    bool monitorOnly = false;
    quint16 mask = 0;
    quint8 shift = 0;
    bool isContinuation = false;
    SignalListId list = oliNone;
};

// Empties the program state and starts a synthetic parameter table; beginSyntheticSignals
// starts the signal table once the parameters are defined (both count slots with the
// builder's one defineIndex). The define functions return the slot.
void beginSyntheticParameters();
int defineParameter(const SyntheticParameter &p);
void beginSyntheticSignals();
int defineSignal(const SyntheticSignal &s);

}  // namespace kln2::test
