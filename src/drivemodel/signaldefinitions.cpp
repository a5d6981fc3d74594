/*
 * Lists the monitor and trend signals in slot and register order. Each define call takes the next
 * signal slot and, unless it passes no advance, the next register from 2000; skipSignalAddress
 * reserves a register without taking a slot. The setSignalSaveId after each definition names that
 * slot for files, and the two group pairs record the slot ranges of the two read blocks: slots 2
 * to 19 and slots 20 and 21. The call order is the layout, so moving one line shifts the slots and
 * registers of everything after it.
 */
#include "drivemodel/signaldefinitions.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

namespace kln2 {

namespace {
// A whole number of units as FixedPoint: fx(3) is 3 * kFixedOne.
constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }
// Adds a raw amount below the unit to the whole part; fx(0, 8000) is just 8000 raw units.
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths) { return whole * kFixedOne + tenThousandths; }
}  // namespace

void buildSignalTable(int flag) {
    beginSignalDefinitions();
    static const QString noUnits;
    // Passed as the demo base of every current and voltage signal below.
    const FixedPoint full = fx(65535);
    constexpr bool ro = true;

    // The unused signal takes slot 1 but does not advance the register, so Phase A Current still
    // reads register 2000.
    defineUnusedSignal(flag);
    setSignalSaveId(QStringLiteral("NotUsd"), 0);

    // First read block; its first slot is the next one, 2, and -1 leaves the register counter
    // where it is.
    beginSignalGroup(-1);
    defineCurrentSignal(flag, QStringLiteral("Phase A Current"), signalDependencies({deiDemoMode1, deiPhaseACurrent}),
                        fx(1), full);
    setSignalSaveId(QStringLiteral("PhsACur"), 1);
    defineCurrentSignal(flag, QStringLiteral("Phase B Current"), signalDependencies({deiDemoMode2, deiPhaseBCurrent}),
                        fx(1), full);
    setSignalSaveId(QStringLiteral("PhsBCur"), 2);
    defineCurrentSignal(flag, QStringLiteral("Phase C Current"), signalDependencies({deiDemoMode3, deiPhaseCCurrent}),
                        fx(1), full);
    setSignalSaveId(QStringLiteral("PhsCCur"), 3);
    defineCurrentSignal(flag, QStringLiteral("Ground Fault Current"),
                        signalDependencies({deiDemoMode4, deiGroundFaultCurrent}), fx(1), full);
    setSignalSaveId(QStringLiteral("GndFltCur"), 4);
    defineVoltageSignal(flag, QStringLiteral("Line AB Voltage"), signalDependencies({deiLineAbVoltage}), fx(1), full);
    setSignalSaveId(QStringLiteral("LneAbVlt"), 6);
    defineVoltageSignal(flag, QStringLiteral("Line BC Voltage"), signalDependencies({deiLineBcVoltage}), fx(1), full);
    setSignalSaveId(QStringLiteral("LneBcVlt"), 7);
    defineVoltageSignal(flag, QStringLiteral("Line CA Voltage"), signalDependencies({deiLineCaVoltage}), fx(1), full);
    setSignalSaveId(QStringLiteral("LneCaVlt"), 8);
    defineGenericSignal(flag, QStringLiteral("Power Factor"), noUnits, 0, fx(0), fx(1), fx(100), fx(0, 8000),
                        signalDependencies({deiPowerFactor}), false, 0, 0);
    setSignalSaveId(QStringLiteral("PowFct"), 11);
    defineGenericSignal(flag, QStringLiteral("Kilo/Mega Watt"), noUnits, 5, fx(0), fx(9999), fx(1), fx(64),
                        signalDependencies({deiKiloMegaWatt}), ro, 0, 0);
    // Applies to the signal just defined, Kilo/Mega Watt: its units dependency becomes the show-MW
    // flag.
    setSignalDependency(deiShowMwFlag, dtiUnits);
    setSignalSaveId(QStringLiteral("KloMgaWat"), -1);
    defineCurrentSignal(flag, QStringLiteral("Average Current"), signalDependencies({deiAverageCurrent}), fx(1), full);
    setSignalSaveId(QStringLiteral("AvgCur"), 4);
    defineVoltageSignal(flag, QStringLiteral("Average Voltage"), signalDependencies({deiAverageVoltage}), fx(1), full);
    setSignalSaveId(QStringLiteral("AvgVlt"), 9);
    defineGenericSignal(flag, QStringLiteral("Thermal Capacity"), QStringLiteral("%"), 0, fx(0), fx(100), fx(1),
                        fx(92), signalDependencies({deiThermalCapacity}), ro, 0, 0);
    setSignalSaveId(QStringLiteral("ThmCap"), -1);
    defineCurrentSignal(flag, QStringLiteral("RMS Phase Current"), signalDependencies({deiRMSCurrent}), fx(1), full);
    setSignalSaveId(QStringLiteral("RMSCCur"), 3);
    // Reserves register 2013 between RMS Phase Current (2012) and Fault Code (2014) without taking
    // a slot.
    skipSignalAddress(QStringLiteral("fault class"), -1);
    defineGenericSignal(flag, QStringLiteral("Fault Code"), noUnits, 0, fx(0), fx(255), fx(1), fx(255),
                        signalDependencies({deiFaultCode}), ro, 0, 0);
    setSignalSaveId(QStringLiteral("FltCde"), -1);
    // The three relays are bits 0, 1 and 2 of one register.
    defineListSignal(flag, QStringLiteral("Relay #1"), noUnits, oliRelayStatus, fx(0), fx(1), fx(1), fx(1), 0,
                     signalDependencies({deiRelay1}), false, 1, 0, false);
    setSignalSaveId(QStringLiteral("Rly1"), 5);
    // Relays #1 and #2 pass false as their last argument and do not advance, so all three relays
    // read register 2015; only #3 moves the counter on, to 2016 for LED Status.
    defineListSignal(flag, QStringLiteral("Relay #2"), noUnits, oliRelayStatus, fx(0), fx(1), fx(1), fx(0), 0,
                     signalDependencies({deiRelay2}), false, 2, 1, false);
    setSignalSaveId(QStringLiteral("Rly2"), 6);
    defineListSignal(flag, QStringLiteral("Relay #3"), noUnits, oliRelayStatus, fx(0), fx(1), fx(1), fx(0), 0,
                     signalDependencies({deiRelay3}), false, 4, 2, true);
    setSignalSaveId(QStringLiteral("Rly3"), 7);
    defineGenericSignal(flag, QStringLiteral("LED Status"), noUnits, 0, fx(0), fx(255), fx(1), fx(63),
                        signalDependencies({deiLedStatus}), ro, 0, 0);
    setSignalSaveId(QStringLiteral("LedSta"), -1);
    // Closes the first block at slot 19, LED Status, and moves the group counter to 2.
    endSignalGroup();

    // Second read block, starting at slot 20; the skip below puts Starter States at register 2018.
    beginSignalGroup(-1);
    skipSignalAddress(QStringLiteral("key value"), -1);
    defineGenericSignal(flag, QStringLiteral("Starter States"), noUnits, 0, fx(0), fx(255), fx(1), fx(3),
                        signalDependencies({deiStarterStates}), ro, 0, 0);
    setSignalSaveId(QStringLiteral("StaSta"), -1);
    // Two more reserved registers, 2019 and 2020, so System State Register reads 2021.
    skipSignalAddress(QStringLiteral("jog input"), -1);
    skipSignalAddress(QStringLiteral("dual ramp input"), -1);
    defineGenericSignal(flag, QStringLiteral("System State Register"), noUnits, 0, fx(0), fx(255), fx(1), fx(248),
                        signalDependencies({deiSystemStateRegister}), ro, 0, 0);
    setSignalSaveId(QStringLiteral("SysStaReg"), -1);
    endSignalGroup();
}

}  // namespace kln2
