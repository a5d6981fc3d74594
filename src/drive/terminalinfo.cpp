/*
 * Holds the static terminal tables of the "Visual" page and looks up the parameter behind a
 * terminal's identifier. Each table is a fixed array of six entries. Entries beyond those listed
 * stay empty, and an empty identifier makes both lookups return nothing. Both functions scan
 * parameter slots 1..prmCount in the setting column given by selectedControlMode, and they
 * consider only the slots available there.
 */
#include "drive/terminalinfo.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parameterrecord.h"
#include "drivemodel/parametervalues.h"

namespace kln2 {

namespace {

// Lines are separated by "\r", which the configuration dialog turns into line breaks.
const QString kRelayFormC = QStringLiteral("Programmable Relay Output Form-C\rRating: 240 VAC, 5 A and 1200 VA");

}  // namespace

const TerminalTable &parameterTerminals() {
    // The name is left empty, so the Motor FLA dialog falls back to the button's caption.
    static const TerminalTable table{{{QStringLiteral("F001"), QString(), QStringLiteral("Motor FLA")}}};
    return table;
}

const TerminalTable &relayTerminals() {
    static const TerminalTable table{{
        {QStringLiteral("F060"), QStringLiteral("Relay Output 1"), kRelayFormC},
        {QStringLiteral("F061"), QStringLiteral("Relay Output 2"), kRelayFormC},
        {QStringLiteral("F062"), QStringLiteral("Relay Output 3"),
         QStringLiteral("Programmable Relay Output Form-A\rRating: 240 VAC, 5 A and 1200 VA")},
    }};
    return table;
}

const TerminalTable &analogTerminals() {
    static const TerminalTable table{
        {{QStringLiteral("F108"), QStringLiteral("Analog Output (4-20mA)"), QStringLiteral("Analog Output\rRating: 4-20mA")}}};
    return table;
}

QString terminalParameterSummary(const ProgramState &state, const QString &identifier) {
    QString result;
    if (identifier.isEmpty())
        return result;
    const int column = state.selectedControlMode;
    for (int slot = 1; slot <= state.prmCount; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        // Matching ignores letter case here, while findParameterById compares exactly.
        if (!rec || rec->parameterId.compare(identifier, Qt::CaseInsensitive) != 0 ||
            !isParameterAvailable(slot, column, 2))
            continue;
        QString value;
        QString unit;
        if (isEditParameter(slot)) {
            // Edit parameters show their value text, followed by the unit when there is one.
            value = parameterValueText(slot, column, false);
            unit = parameterUnits(slot, column);
        } else if (isListParameter(slot)) {
            // List parameters are looked up by whole value, with no unit. A stored 2.5 rounds half
            // away from zero to 3, and the list text for 3 is shown.
            const FixedPoint whole = roundHalfAway(getParameterValue(slot, column, false)) * kFixedOne;
            value = listTextOfValue(slot, column, QString(), whole);
        }
        // A slot whose value has no text leaves an earlier match's summary in place. A later match
        // with text replaces it, so the last match with text wins.
        if (value.isEmpty())
            continue;
        result = identifier + QStringLiteral(" = ") + value;
        if (!unit.isEmpty())
            result += QLatin1Char(' ') + unit;
    }
    return result;
}

int findParameterById(const ProgramState &state, const QString &identifier) {
    if (identifier.isEmpty())
        return 0;
    const int column = state.selectedControlMode;
    for (int slot = 1; slot <= state.prmCount; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        // Returns the first match, whereas the summary keeps the last one.
        if (rec && rec->parameterId == identifier && isParameterAvailable(slot, column, 2))
            return slot;
    }
    return 0;
}

}  // namespace kln2
