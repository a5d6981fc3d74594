#include "drivemodel/signaldefinitions.h"

#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

namespace kln2 {

namespace {
constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths) { return whole * kFixedOne + tenThousandths; }
}  // namespace

void BuildSignalTable(int Flag) {
    BeginSignalDefinitions();
    static const QString noUnits;
    const FixedPoint full = fx(65535);
    constexpr bool ro = true;

    DefineUnusedSignal(Flag);
    SetSignalSaveId(QStringLiteral("NotUsd"), 0);

    BeginSignalGroup(-1);
    DefineCurrentSignal(Flag, QStringLiteral("Phase A Current"), SignalDependencies({deiDemoMode1, deiPhaseACurrent}),
                        fx(1), full);
    SetSignalSaveId(QStringLiteral("PhsACur"), 1);
    DefineCurrentSignal(Flag, QStringLiteral("Phase B Current"), SignalDependencies({deiDemoMode2, deiPhaseBCurrent}),
                        fx(1), full);
    SetSignalSaveId(QStringLiteral("PhsBCur"), 2);
    DefineCurrentSignal(Flag, QStringLiteral("Phase C Current"), SignalDependencies({deiDemoMode3, deiPhaseCCurrent}),
                        fx(1), full);
    SetSignalSaveId(QStringLiteral("PhsCCur"), 3);
    DefineCurrentSignal(Flag, QStringLiteral("Ground Fault Current"),
                        SignalDependencies({deiDemoMode4, deiGroundFaultCurrent}), fx(1), full);
    SetSignalSaveId(QStringLiteral("GndFltCur"), 4);
    DefineVoltageSignal(Flag, QStringLiteral("Line AB Voltage"), SignalDependencies({deiLineAbVoltage}), fx(1), full);
    SetSignalSaveId(QStringLiteral("LneAbVlt"), 6);
    DefineVoltageSignal(Flag, QStringLiteral("Line BC Voltage"), SignalDependencies({deiLineBcVoltage}), fx(1), full);
    SetSignalSaveId(QStringLiteral("LneBcVlt"), 7);
    DefineVoltageSignal(Flag, QStringLiteral("Line CA Voltage"), SignalDependencies({deiLineCaVoltage}), fx(1), full);
    SetSignalSaveId(QStringLiteral("LneCaVlt"), 8);
    DefineGenericSignal(Flag, QStringLiteral("Power Factor"), noUnits, 0, fx(0), fx(1), fx(100), fx(0, 8000),
                        SignalDependencies({deiPowerFactor}), false, 0, 0);
    SetSignalSaveId(QStringLiteral("PowFct"), 11);
    DefineGenericSignal(Flag, QStringLiteral("Kilo/Mega Watt"), noUnits, 5, fx(0), fx(9999), fx(1), fx(64),
                        SignalDependencies({deiKiloMegaWatt}), ro, 0, 0);
    SetSignalDependency(deiShowMwFlag, dtiUnits);
    SetSignalSaveId(QStringLiteral("KloMgaWat"), -1);
    DefineCurrentSignal(Flag, QStringLiteral("Average Current"), SignalDependencies({deiAverageCurrent}), fx(1), full);
    SetSignalSaveId(QStringLiteral("AvgCur"), 4);
    DefineVoltageSignal(Flag, QStringLiteral("Average Voltage"), SignalDependencies({deiAverageVoltage}), fx(1), full);
    SetSignalSaveId(QStringLiteral("AvgVlt"), 9);
    DefineGenericSignal(Flag, QStringLiteral("Thermal Capacity"), QStringLiteral("%"), 0, fx(0), fx(100), fx(1),
                        fx(92), SignalDependencies({deiThermalCapacity}), ro, 0, 0);
    SetSignalSaveId(QStringLiteral("ThmCap"), -1);
    DefineCurrentSignal(Flag, QStringLiteral("RMS Phase Current"), SignalDependencies({deiRMSCurrent}), fx(1), full);
    SetSignalSaveId(QStringLiteral("RMSCCur"), 3);
    SkipSignalAddress(QStringLiteral("fault class"), -1);
    DefineGenericSignal(Flag, QStringLiteral("Fault Code"), noUnits, 0, fx(0), fx(255), fx(1), fx(255),
                        SignalDependencies({deiFaultCode}), ro, 0, 0);
    SetSignalSaveId(QStringLiteral("FltCde"), -1);
    // The three relays are bits 0, 1 and 2 of one register.
    DefineListSignal(Flag, QStringLiteral("Relay #1"), noUnits, oliRelayStatus, fx(0), fx(1), fx(1), fx(1), 0,
                     SignalDependencies({deiRelay1}), false, 1, 0, false);
    SetSignalSaveId(QStringLiteral("Rly1"), 5);
    DefineListSignal(Flag, QStringLiteral("Relay #2"), noUnits, oliRelayStatus, fx(0), fx(1), fx(1), fx(0), 0,
                     SignalDependencies({deiRelay2}), false, 2, 1, false);
    SetSignalSaveId(QStringLiteral("Rly2"), 6);
    DefineListSignal(Flag, QStringLiteral("Relay #3"), noUnits, oliRelayStatus, fx(0), fx(1), fx(1), fx(0), 0,
                     SignalDependencies({deiRelay3}), false, 4, 2, true);
    SetSignalSaveId(QStringLiteral("Rly3"), 7);
    DefineGenericSignal(Flag, QStringLiteral("LED Status"), noUnits, 0, fx(0), fx(255), fx(1), fx(63),
                        SignalDependencies({deiLedStatus}), ro, 0, 0);
    SetSignalSaveId(QStringLiteral("LedSta"), -1);
    EndSignalGroup();

    BeginSignalGroup(-1);
    SkipSignalAddress(QStringLiteral("key value"), -1);
    DefineGenericSignal(Flag, QStringLiteral("Starter States"), noUnits, 0, fx(0), fx(255), fx(1), fx(3),
                        SignalDependencies({deiStarterStates}), ro, 0, 0);
    SetSignalSaveId(QStringLiteral("StaSta"), -1);
    SkipSignalAddress(QStringLiteral("jog input"), -1);
    SkipSignalAddress(QStringLiteral("dual ramp input"), -1);
    DefineGenericSignal(Flag, QStringLiteral("System State Register"), noUnits, 0, fx(0), fx(255), fx(1), fx(248),
                        SignalDependencies({deiSystemStateRegister}), ro, 0, 0);
    SetSignalSaveId(QStringLiteral("SysStaReg"), -1);
    EndSignalGroup();
}

}  // namespace kln2
