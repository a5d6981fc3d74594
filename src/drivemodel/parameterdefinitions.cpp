/*
 * Defines the drive's parameters, group A to Q, for the selected firmware and model, and supplies
 * the F-number identifiers and group titles that label them. buildParameterTable calls
 * beginParameterDefinitions, reads the selected frame rating and firmware index from the shared
 * program state, and makes one define call per parameter in a fixed order; each
 * registerParameterDependency or markSpecialRegister call follows the definition it belongs with,
 * so the two move together. Model-dependent defaults come from the model's ModelRatingTable row,
 * the Motor FLA range from limits already stored in the program state, and a few defaults from the
 * firmware index.
 */
#include "drivemodel/parameterdefinitions.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/fixedtext.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

#include <array>

namespace kln2 {

namespace {

// Engineering value to fixed point, for the constants of the table below.
constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }
// The fraction is added in raw fixed-point units and takes no sign from the whole part: fx(-1,
// 5000) is -kFixedOne + 5000.
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths) { return whole * kFixedOne + tenThousandths; }

// i must stay below 32; the sr* positions passed in below are used as shift counts directly.
constexpr quint32 bit(int i) { return 1u << i; }

}  // namespace

// Builds all 1000 texts once on the first call, then wraps the address modulo 1000 after
// converting it to unsigned: 7 gives "F007" and 1085 gives "F085".
QString parameterIdentifier(int address) {
    static const std::array<QString, 1000> identifiers = [] {
        std::array<QString, 1000> ids;
        for (int i = 0; i < 1000; ++i)
            ids[i] = QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0'));
        return ids;
    }();
    return identifiers[static_cast<unsigned>(address) % 1000];
}

// Compares case-insensitively, so "A1" and "a1" both give "Motor Overload Information"; four codes
// share "System Settings", and a code not in the table gives "<->".
QString parameterGroupTitle(const QString &code) {
    struct Group {
        const char *code;
        const char *title;
    };
    static const Group groups[] = {
        {"a1", "Motor Overload Information"}, {"b1", "Starting and Stopping Modes"}, {"c1", "Line Voltage"},
        {"d1", "Phase Current"},              {"e1", "Inhibits"},                    {"f1", "Miscellaneous"},
        {"g1", "Relays"},                     {"h1", "System Settings"},             {"i1", "Communications"},
        {"j1", "System Settings"},            {"k1", "Calendar"},                    {"l1", "System Settings"},
        {"m1", "Run Time"},                   {"n1", "Phase Protection"},            {"o1", "Power"},
        {"p1", "Analog Output"},              {"q1", "System Settings"},
    };
    for (const Group &g : groups)
        if (code.compare(QLatin1String(g.code), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(g.title);
    return QStringLiteral("<->");
}

// flag is handed unchanged to every define call.
void buildParameterTable(int flag) {
    ProgramState &s = programState();
    beginParameterDefinitions();

    // A frame rating that no model holds falls back to model 1, so an unknown frame rating still
    // reads a real row rather than the unused row 0.
    const int model = modelIndexOf(s.selectedFrameRating, 1);
    const ModelRating &ratings = ModelRatingTable[model];
    // A position in flashTable, not the firmware number the drive reports; the nCP Trip, Phase
    // Loss During Running, System Settings and System Settings 2 defaults compare against it.
    const int firmware = s.selectedFlashIndex;

    // Function-local statics, built on the first build and shared by every later one.
    static const FLASHSET all = flashSetAll();
    // Indices 1 through 9; most parameters take it as their application set, the event-record ones
    // take app0, and some read-only values take none.
    static const FLASHSET app19 = flashSetRange(1, 9);
    static const FLASHSET app0 = flashSetRange(0, 0);
    static const FLASHSET none = flashSetNone();
    static const QString off = QStringLiteral("Off");
    static const QString noUnits;
    // ro is 4; modelValue, defined below, ORs kDefKvaTotal and kDefKvaVoltage into 10.
    constexpr int ro = kDefMonitorOnly;
    // Values that depend on the model and are left out when sending a set to a starter of
    // another model.
    constexpr int modelValue = kDefKvaTotal | kDefKvaVoltage;

    // The helper takes min and max before the default while defineValueParameter takes the default
    // first, so the direct call at the end of this function uses the other order; every helper
    // definition gets the firmware set all.
    auto number = [&](QChar group, const QString &title, const QString &units, FixedPoint min, FixedPoint max,
                      FixedPoint divisor, FixedPoint def, int flags, const FLASHSET &app) {
        defineValueParameter(flag, group, title, units, def, min, max, divisor, all, flags, app);
    };
    // List parameters always get divisor fx(1), the firmware set all and no units text.
    auto list = [&](QChar group, const QString &title, ParameterListId id, FixedPoint min, FixedPoint max, FixedPoint def,
                    int flags, const FLASHSET &app) {
        defineListParameter(flag, group, title, noUnits, id, def, min, max, fx(1), all, flags, app);
    };
    // Each gets divisor fx(1), the value 0 with the text "Off", the firmware set all, no flags and
    // application set app19; def is passed as the default.
    auto disablable = [&](QChar group, const QString &title, const QString &units, FixedPoint min, FixedPoint max,
                          FixedPoint def) {
        defineDisablableParameter(flag, group, title, units, def, min, max, fx(1), 0, off, all, 0, app19);
    };

    const QChar a('A'), b('B'), c('C'), d('D'), e('E'), f('F'), g('G'), h('H'), i('I'), j('J'), k('K'), l('L'),
        m('M'), n('N'), o('O'), p('P'), q('Q');
    const QString pct = QStringLiteral("%");
    // secondsTitle ("Sec.") and sec ("sec.") differ only in case; each definition keeps the one it
    // shows.
    const QString secondsTitle = QStringLiteral("Sec.");
    const QString sec = QStringLiteral("sec.");
    const QString min = QStringLiteral("Min.");
    const QString ms = QStringLiteral("ms");

    // A: Motor Overload Information
    number(a, QStringLiteral("Motor FLA"), QStringLiteral("A."), s.motorFlaMinimum, s.motorFlaMaximum, fx(1),
           s.motorFlaMinimum, modelValue, app19);
    // Motor FLA takes its range, and its minimum as default, from the limits in the program state
    // when the build runs, and is flagged model dependent.
    registerParameterDependency({deiMotorFla});
    // Default = the model's service factor x 100, rounded half to even: a factor of 1.15 gives
    // 115, stored as fx(115), inside the list range 100..130.
    list(a, QStringLiteral("Service Factor"), pliServiceFactor, fx(100), fx(130),
         fx(divideRoundHalfEven(ratings.serviceFactor * 100, kFixedOne)), 0, app19);
    registerParameterDependency({deiServiceFactor});
    list(a, QStringLiteral("Overload Class During Start"), pliOverloadClass, fx(5), fx(30), fx(10), 0, app19);
    registerParameterDependency({deiOLduringStart});
    list(a, QStringLiteral("Overload Class During Run"), pliOverloadClass, fx(5), fx(30), fx(10), 0, app19);
    registerParameterDependency({deiOLduringRun});
    list(a, QStringLiteral("Overload Reset"), pliOverloadReset, fx(0), fx(2), fx(0), 0, app19);
    registerParameterDependency({deiOLReset});
    // The event-record parameters are read-only, belong only to application set app0 and register
    // no dependency.
    number(a, QStringLiteral("Select Event record Number"), noUnits, fx(0), fx(29), fx(1), fx(0), ro, app0);
    number(a, QStringLiteral("Type of Selected Event Record"), noUnits, fx(0), fx(255), fx(1), fx(0), ro, app0);
    number(a, QStringLiteral("Date Stamp of Selected Event record"), noUnits, fx(0), fx(1231), fx(1), fx(0), ro,
           app0);
    number(a, QStringLiteral("Time Stamp of Selected Event record"), noUnits, fx(0), fx(1231), fx(1), fx(0), ro,
           app0);

    // B: Starting and Stopping Modes
    list(b, QStringLiteral("Ramp Select"), pliRampSelect, fx(1), fx(4), fx(1), 0, app19);
    registerParameterDependency({deiRampSelect});
    // Ramp 2 repeats ramp 1 line for line: the same ranges, units and defaults under its own
    // dependency indices.
    number(b, QStringLiteral("Initial Voltage of Ramp 1"), pct, fx(1), fx(100), fx(1), fx(40), 0, app19);
    registerParameterDependency({deiInitVoltageRamp1});
    number(b, QStringLiteral("Initial Current of Ramp 1"), pct, fx(0), fx(600), fx(1), fx(200), 0, app19);
    registerParameterDependency({deiInitCurrentRamp1});
    number(b, QStringLiteral("Accel Ramp Time of Ramp 1"), secondsTitle, fx(1), fx(120), fx(1), fx(10), 0, app19);
    registerParameterDependency({deiInitAccelTimeRamp1});
    number(b, QStringLiteral("Max Current Limit of Ramp 1"), pct, fx(200), fx(600), fx(1), fx(350), 0, app19);
    registerParameterDependency({deiMaxCurrentRamp1});
    number(b, QStringLiteral("Initial Voltage of Ramp 2"), pct, fx(1), fx(100), fx(1), fx(40), 0, app19);
    registerParameterDependency({deiInitVoltageRamp2});
    number(b, QStringLiteral("Initial Current of Ramp 2"), pct, fx(0), fx(600), fx(1), fx(200), 0, app19);
    registerParameterDependency({deiInitCurrentRamp2});
    number(b, QStringLiteral("Accel Ramp Time of Ramp 2"), secondsTitle, fx(1), fx(120), fx(1), fx(10), 0, app19);
    registerParameterDependency({deiInitAccelTimeRamp2});
    number(b, QStringLiteral("Max Current Limit of Ramp 2"), pct, fx(200), fx(600), fx(1), fx(350), 0, app19);
    registerParameterDependency({deiMaxCurrentRamp2});
    number(b, QStringLiteral("Voltage Jog"), pct, fx(5), fx(100), fx(1), fx(50), 0, app19);
    registerParameterDependency({deiVoltageJog});
    number(b, QStringLiteral("Time of Voltage Jog"), sec, fx(1), fx(20), fx(1), fx(10), 0, app19);
    registerParameterDependency({deiVoltageJogTime});
    number(b, QStringLiteral("Current Jog"), pct, fx(100), fx(500), fx(1), fx(150), 0, app19);
    registerParameterDependency({deiCurrentJog});
    // Its default 0 is the value the helper pairs with "Off" and lies below the range 10..100; the
    // other disablable defaults of 0 work the same way.
    disablable(b, QStringLiteral("Kick Voltage"), pct, fx(10), fx(100), fx(0));
    registerParameterDependency({deiKickVoltage});
    // One of the few non-unit divisors: min fx(0, 1000), max 2, divisor fx(10), default fx(0,
    // 8000).
    number(b, QStringLiteral("Kick Time"), secondsTitle, fx(0, 1000), fx(2), fx(10), fx(0, 8000), 0, app19);
    registerParameterDependency({deiKickTime});
    list(b, QStringLiteral("Deceleration Ramp"), pliDecelerationRamp, fx(0), fx(2), fx(0), 0, app19);
    registerParameterDependency({deiDecelRamp});
    number(b, QStringLiteral("Begin Decel Level (BDL)"), pct, fx(1), fx(100), fx(1), fx(60), 0, app19);
    registerParameterDependency({deiDecelLevel});
    number(b, QStringLiteral("Decel Shut Off Voltage"), pct, fx(0), fx(200), fx(1), fx(30), 0, app19);
    registerParameterDependency({deiDecelShutOffVoltage});
    number(b, QStringLiteral("Decel Ramp Time"), secondsTitle, fx(1), fx(60), fx(1), fx(10), 0, app19);
    registerParameterDependency({deiDecelRampTime});
    // Group F defines a second parameter with this title as a plain number 0..999; only this one
    // is registered under deiAutoRestartDelayTime.
    disablable(b, QStringLiteral("Auto Restart Delay Time"), sec, fx(1), fx(999), fx(0));
    registerParameterDependency({deiAutoRestartDelayTime});

    // C: Line Voltage
    number(c, QStringLiteral("Voltage Input"), QStringLiteral("V."), fx(200), fx(690), fx(1), fx(480), 0, app19);
    registerParameterDependency({deiVoltageInput});
    disablable(c, QStringLiteral("Voltage Imbalance Trip %"), pct, fx(0), fx(30), fx(0));
    registerParameterDependency({deiVoltageImbalanceTrip});
    number(c, QStringLiteral("Voltage Imbalance Trip Delay"), secondsTitle, fx(1), fx(20), fx(1), fx(10), 0, app19);
    registerParameterDependency({deiVoltageImbalanceTripDelay});
    disablable(c, QStringLiteral("Over Voltage Trip %"), pct, fx(0), fx(10), fx(0));
    registerParameterDependency({deiOverVoltageTrip});
    number(c, QStringLiteral("Over Voltage Trip Delay"), secondsTitle, fx(1), fx(20), fx(1), fx(10), 0, app19);
    registerParameterDependency({deiOverVoltageTripDelay});
    disablable(c, QStringLiteral("Under Voltage Trip on Start %"), pct, fx(0), fx(20), fx(0));
    registerParameterDependency({deiUnderVoltageTriponStart});
    number(c, QStringLiteral("UV Trip on Start Delay"), secondsTitle, fx(1), fx(180), fx(1), fx(10), 0, app19);
    registerParameterDependency({deiUnderVoltageTripStartDelay});
    disablable(c, QStringLiteral("Under Voltage Trip on Run %"), pct, fx(0), fx(20), fx(0));
    registerParameterDependency({deiUnderVoltageTriponRun});
    number(c, QStringLiteral("UV Trip Delay during Run"), secondsTitle, fx(1), fx(20), fx(1), fx(2), 0, app19);
    registerParameterDependency({deiUnderVoltageTripDelay});

    // D: Phase Current
    disablable(d, QStringLiteral("Shorted SCR and Trip Delay"), secondsTitle, fx(0), fx(10), fx(1));
    // Both SCR and shunt entries default to 1, not the Off value 0, unlike the percentage trips
    // below them.
    registerParameterDependency({deiShortSCRTripDelay});
    disablable(d, QStringLiteral("Shunt Trip and Trip Delay"), secondsTitle, fx(0), fx(10), fx(1));
    registerParameterDependency({deiShuntTripDelay});
    disablable(d, QStringLiteral("Current Imbalance Trip %"), pct, fx(5), fx(30), fx(0));
    registerParameterDependency({deiCurrentImbalanceTrip});
    number(d, QStringLiteral("Current Imbalance Trip Delay"), secondsTitle, fx(1), fx(20), fx(1), fx(2), 0, app19);
    registerParameterDependency({deiCurrentImbalanceTripDelay});
    disablable(d, QStringLiteral("Over Current Trip %"), pct, fx(100), fx(300), fx(0));
    registerParameterDependency({deiOverCurrentTrip});
    number(d, QStringLiteral("Over Current Trip Delay"), secondsTitle, fx(1), fx(20), fx(1), fx(1), 0, app19);
    registerParameterDependency({deiOverCurrentTripDelay});
    disablable(d, QStringLiteral("Under Current %"), pct, fx(10), fx(90), fx(0));
    registerParameterDependency({deiUnderCurrentTrip});
    number(d, QStringLiteral("Under Current Trip Delay"), secondsTitle, fx(1), fx(60), fx(1), fx(2), 0, app19);
    registerParameterDependency({deiUnderCurrentTripDelay});
    disablable(d, QStringLiteral("Ground Fault Current Trip Value"), pct, fx(5), fx(90), fx(0));
    registerParameterDependency({deiGroundFaultCurrentTrip});
    number(d, QStringLiteral("Ground Fault Current Trip Delay"), secondsTitle, fx(1), fx(60), fx(1), fx(2), 0, app19);
    registerParameterDependency({deiGroundFaultCurrentTripDelay});

    // E: Inhibits
    disablable(e, QStringLiteral("Coast Down Lockout Time"), min, fx(1), fx(60), fx(0));
    registerParameterDependency({deiCoastDownLockOutTime});
    disablable(e, QStringLiteral("Maximum Starts per Hour"), noUnits, fx(1), fx(10), fx(0));
    registerParameterDependency({deiMaxStartsPerHour});
    disablable(e, QStringLiteral("Minimum Time Between Starts"), min, fx(1), fx(60), fx(0));
    registerParameterDependency({deiMinStartsPerHour});

    // F: Miscellaneous
    list(f, QStringLiteral("nCP Trip (No Control Power)"), pliEnaDisSelect, fx(0), fx(1), fx(firmware < 10 ? 1 : 0), 0,
         app19);
    // nCP Trip, just above, defaults to 1 for firmware indices 0..9 and 0 from 10 on, and
    // registers no dependency.
    number(f, QStringLiteral("Auto Reset Selected Faults"), noUnits, fx(2), fx(17), fx(1), fx(4), 0, app19);
    number(f, QStringLiteral("Auto Reset Attempts"), noUnits, fx(0), fx(10), fx(1), fx(0), 0, app19);
    number(f, QStringLiteral("Auto Restart Delay Time"), secondsTitle, fx(0), fx(999), fx(1), fx(0), 0, app19);
    // These read-only timer and counter values take the empty set none as their application set.
    number(f, QStringLiteral("Coast Down Timer Value"), sec, fx(0), fx(3600), fx(1), fx(0), ro, none);
    number(f, QStringLiteral("Starts Per Hour Timer Value"), sec, fx(0), fx(3600), fx(1), fx(0), ro, none);
    number(f, QStringLiteral("Starts Per Hour"), noUnits, fx(0), fx(10), fx(1), fx(0), ro, none);
    number(f, QStringLiteral("Time Value Between Starts"), sec, fx(0), fx(3600), fx(1), fx(0), ro, none);
    number(f, QStringLiteral("Thermal Capacity to Start"), pct, fx(0), fx(100), fx(1), fx(0), ro, none);

    // G: Relays
    list(g, QStringLiteral("Aux Relay 1 setting"), pliAuxRelaySetting, fx(1), fx(32), fx(1), 0, app19);
    registerParameterDependency({deiAuxRelay1});
    list(g, QStringLiteral("Aux Relay 2 setting"), pliAuxRelaySetting, fx(1), fx(32), fx(2), 0, app19);
    registerParameterDependency({deiAuxRelay2});
    list(g, QStringLiteral("Aux Relay 3 setting"), pliAuxRelaySetting, fx(1), fx(32), fx(22), 0, app19);
    registerParameterDependency({deiAuxRelay3});
    number(g, QStringLiteral("Aux. Relay Delay Timer"), sec, fx(0), fx(999), fx(1), fx(0), 0, app19);
    registerParameterDependency({deiAuxRelayDelayTimer});

    // H: System Settings
    number(h, QStringLiteral("Current Limit Bias"), pct, fx(0), fx(100), fx(1), fx(0), ro, all);

    // I: Communications
    list(i, QStringLiteral("Communications"), pliCommunications, fx(0), fx(4), fx(0), ro, all);
    // Communications, Baud Rate and Modbus Address are read-only in every application set; Remote
    // Starter Control is writable in app19.
    list(i, QStringLiteral("Baud Rate"), pliBaudRate, fx(0), fx(2), fx(1), ro, all);
    number(i, QStringLiteral("Modbus Address"), noUnits, fx(1), fx(247), fx(1), fx(1), ro, all);
    list(i, QStringLiteral("Remote Starter Control"), pliRemoteStarterControl, fx(0), fx(3), fx(0), 0, app19);

    // J: System Settings
    number(j, QStringLiteral("Inflectional Point"), noUnits, fx(0), fx(9999), fx(1), fx(5000), ro, all);
    // Its range 0..999 starts at the Off value 0, which is also its default.
    disablable(j, QStringLiteral("Parameter Lock/ Level 1 Password"), noUnits, fx(0), fx(999), fx(0));
    list(j, QStringLiteral("System Clear / Factory Reset"), pliFactoryReset, fx(0), fx(4), fx(0), ro, all);
    registerParameterDependency({deiSystemClearAndFactoryReset});
    number(j, QStringLiteral("Factory Password"), noUnits, fx(2000), fx(9999), fx(1), fx(2000), ro, all);
    registerParameterDependency({deiFactoryPassword});
    // Read-only, with the model's rated current from its ModelRatingTable row as default.
    number(j, QStringLiteral("Frame Rating"), noUnits, fx(10), fx(1500), fx(1), ratings.ratedCurrent, ro, all);
    registerParameterDependency({deiFrameRating});
    // The only stepped parameter: default from the model row, range 10..1500, divisor fx(1), then
    // fx(5); unlike the other define calls it takes no firmware set.
    defineSteppedParameter(flag, j, QStringLiteral("CT Value"), noUnits, ratings.defaultCtValue, fx(10), fx(1500),
                           fx(1), fx(5), modelValue, app19);
    registerParameterDependency({deiCtValue});

    // K: Calendar
    number(k, QStringLiteral("Year"), noUnits, fx(2000), fx(2047), fx(1), fx(2000), ro, app19);
    // bit() shifts 1 by the sr* value, so each calendar register gets its own one-bit mask; the
    // mark follows the definition it belongs with.
    markSpecialRegister(bit(srYear));
    number(k, QStringLiteral("Month"), noUnits, fx(1), fx(12), fx(1), fx(1), ro, app19);
    markSpecialRegister(bit(srMonth));
    number(k, QStringLiteral("Day"), noUnits, fx(1), fx(31), fx(1), fx(1), ro, app19);
    markSpecialRegister(bit(srDay));
    number(k, QStringLiteral("Hour"), noUnits, fx(0), fx(23), fx(1), fx(0), ro, app19);
    markSpecialRegister(bit(srHour));
    number(k, QStringLiteral("Minute"), noUnits, fx(0), fx(59), fx(1), fx(0), ro, app19);
    markSpecialRegister(bit(srMinute));
    number(k, QStringLiteral("Seconds"), noUnits, fx(0), fx(59), fx(1), fx(0), ro, app19);
    markSpecialRegister(bit(srSecond));

    // L: System Settings
    number(l, QStringLiteral("Revision#"), noUnits, fx(0), fx(65535), fx(1), fx(0), ro, none);
    // Revision# is marked with two bits in one call: srRevision and srRevision2.
    markSpecialRegister(bit(srRevision) | bit(srRevision2));
    number(l, QStringLiteral("Proportional Factor"), pct, fx(0), fx(1000), fx(1), fx(0), ro, all);
    number(l, QStringLiteral("Integral Factor"), ms, fx(0), fx(400), fx(1), fx(0), ro, all);
    number(l, QStringLiteral("Differential Factor"), ms, fx(0), fx(100), fx(1), fx(0), ro, all);

    // 1085..1093: the fault history, three records of code, time and date; read, never defined.
    skipParameterAddress(-1);
    // skipParameterAddress(-1), this mark and skipParameterAddress(1094) run in that order, and
    // Run Time Hours is the first definition after them.
    markSpecialRegister(bit(srLatestFault));
    skipParameterAddress(1094);

    // M: Run Time
    number(m, QStringLiteral("Run Time Hours"), QStringLiteral("hrs"), fx(0), fx(999, 9000), fx(10), fx(0), ro, all);
    // Run Time Hours above has divisor fx(10) and maximum fx(999, 9000); of the four run-time
    // values only Run Counts is limited to app19.
    number(m, QStringLiteral("Run Time Hours x 1000"), QStringLiteral("k-hrs"), fx(0), fx(9999), fx(1), fx(0), ro,
           all);
    number(m, QStringLiteral("Run Counts"), QStringLiteral("times"), fx(0), fx(9999), fx(1), fx(0), ro, app19);
    number(m, QStringLiteral("Run Counts x 10k"), QStringLiteral("10k-times"), fx(0), fx(9999), fx(1), fx(0), ro,
           all);

    // N: Phase Protection
    list(n, QStringLiteral("Phase Rotation Trip"), pliPhaseRotationTrip, fx(0), fx(2), fx(0), 0, app19);
    // No definition from here to the end registers a dependency index.
    number(n, QStringLiteral("Phase Rotation Trip Delay"), secondsTitle, fx(1), fx(3), fx(1), fx(1), 0, app19);
    disablable(n, QStringLiteral("Phase Loss Trip and Delay During Stop"), secondsTitle, fx(0), fx(20), fx(1));
    // Firmware indices 0..12 default to 1, 13 and above to 3.
    disablable(n, QStringLiteral("Phase Loss Trip and Delay During Running"), secondsTitle, fx(0), fx(20),
               fx(firmware < 13 ? 1 : 3));

    // O: Power
    list(o, QStringLiteral("Motor KW Trip"), pliMotorKwTrip, fx(0), fx(2), fx(0), 0, app19);
    number(o, QStringLiteral("Motor KW Trip Point"), pct, fx(20), fx(100), fx(1), fx(50), 0, app19);
    number(o, QStringLiteral("Motor KW Trip Delay Time"), secondsTitle, fx(1), fx(999), fx(1), fx(1), 0, app19);
    list(o, QStringLiteral("Power Factor Trip Range"), pliPowerFactorTripRange, fx(0), fx(3), fx(0), 0, app19);
    // Ranges from fx(0, 100) to fx(1) with divisor fx(100) and default fx(0, 5000).
    number(o, QStringLiteral("Power Factor Trip Point"), noUnits, fx(0, 100), fx(1), fx(100), fx(0, 5000), 0, app19);
    number(o, QStringLiteral("Power Factor Trip Delay Time"), secondsTitle, fx(1), fx(20), fx(1), fx(2), 0, app19);

    // P: Analog Output
    list(p, QStringLiteral("Analog Output"), pliAnalogOutput, fx(0), fx(12), fx(0), 0, app19);
    // The two ends default to 0 and 9999, the whole range.
    number(p, QStringLiteral("Analog Output 4 mA"), noUnits, fx(0), fx(9999), fx(1), fx(0), 0, app19);
    number(p, QStringLiteral("Analog Output 20 mA"), noUnits, fx(0), fx(9999), fx(1), fx(9999), 0, app19);

    // Q: System Settings
    list(q, QStringLiteral("Default Display"), pliAnalogOutput, fx(0), fx(12), fx(10), 0, app19);
    // Firmware indices 0..6 give 4, 7 and 8 give 68, 9 and above give 5.
    const qint64 systemSettings = firmware < 7 ? 4 : firmware <= 8 ? 68 : 5;
    // System Settings 2, defined next, defaults to 4 up to index 8 and 7 above; its firmware set
    // is none below 8 and all from 8, so index 8 has the full set with default 4.
    number(q, QStringLiteral("System Settings"), noUnits, fx(0), fx(255), fx(1), fx(systemSettings), 0, app19);
    // The second settings word does not exist before firmware index 8.
    defineValueParameter(flag, q, QStringLiteral("System Settings 2"), noUnits, fx(firmware <= 8 ? 4 : 7), fx(0),
                         fx(255), fx(1), firmware < 8 ? none : all, 0, app19);
}

}  // namespace kln2
