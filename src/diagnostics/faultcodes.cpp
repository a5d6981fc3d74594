#include "diagnostics/faultcodes.h"

#include <array>

namespace kln2 {

namespace {

// A fault kind k owns codes 3k+1 (during acceleration), 3k+2 (constant speed) and 3k+3
// (deceleration or stop); the kinds below keep the starter's order.
struct FaultKind {
    const char *abbreviation;
    const char *name;
};

constexpr std::array<FaultKind, 20> kKinds{{
    {"OC", "Over Current"},
    {"PL", "Phase Loss"},
    {"OT", "Over Temperature"},
    {"OL", "Over Load"},
    {"SS", "Shorted SCR"},
    {"ST", "Shunt Trip"},
    {"IB", "Im-Balance Current"},
    {"UC", "Under Current"},
    {"SC", "Short Circuit"},
    {"GF", "Ground Fault"},
    {"BP", "Bypass Discrepancy Fault"},
    {"LC", "Reserved"},
    {"RTD", "RTD Fault"},
    {"ROT", "Phase Rotation Fault"},
    {"EI", "Voltage Imbalance Fault"},
    {"OE", "Over Voltage Fault"},
    {"UE", "Under Voltage"},
    {"PF", "Power Factor Trip"},
    {"PR", "PoweR (kW) Trip"},
    {"nCP", "Power Loss Fault"},
}};

// Kinds whose codes break the pattern.
constexpr int kShuntTrip = 5;  // one short code for all three phases
constexpr int kReserved = 11;  // letters A, B, C and no phase in the description
constexpr int kRtdFault = 12;  // only while the PTC/RTD input is set to RTD
constexpr int kPowerLoss = 19; // its decel code does not add "(or Stop)"

bool isFault(quint16 code) { return code >= kFirstFaultCode && code <= kLastFaultCode; }
int kindOf(quint16 code) { return (code - 1) / 3; }
int phaseOf(quint16 code) { return (code - 1) % 3; }

}  // namespace

void faultShortCode(quint16 code, QString &text) {
    text = QStringLiteral("---");
    if (!isFault(code))
        return;
    const int kind = kindOf(code);
    text = QLatin1String(kKinds[size_t(kind)].abbreviation);
    if (kind == kShuntTrip)
        return;
    static constexpr char kPhaseLetters[] = {'A', 'C', 'D'};
    static constexpr char kReservedLetters[] = {'A', 'B', 'C'};
    text += QLatin1Char(kind == kReserved ? kReservedLetters[phaseOf(code)] : kPhaseLetters[phaseOf(code)]);
}

void faultText(quint16 code, QString &text) {
    text = QStringLiteral("<none>");
    if (!isFault(code))
        return;
    const int kind = kindOf(code);
    text = QLatin1String(kKinds[size_t(kind)].name);
    if (kind == kReserved)
        return;
    static constexpr const char *kPhases[] = {" During Accel", " During Constant Speed", " During Decel (or Stop)"};
    text += QLatin1String(kind == kPowerLoss && phaseOf(code) == 2 ? " During Decel" : kPhases[phaseOf(code)]);
    if (kind == kRtdFault)
        text += QStringLiteral(" and while PTC/RTD Trip is set to RTD");
}

}  // namespace kln2
