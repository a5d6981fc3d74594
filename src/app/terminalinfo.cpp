/*
 * Links parameter identifiers to the terminals they program and turns a parameter's value in the
 * current control mode column into a short text. The three tables are built once, on first use,
 * and each entry holds an identifier, a terminal name and a description with lines broken by "\r".
 * TerminalParameterSummary and FindParameterById both scan the parameter slots from 1 upward and
 * skip slots that are not available in the selected control mode's column.
 */
#include "app/terminalinfo.h"

#include "drivemodel/programstate.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmrec.h"
#include "drivemodel/prmvalues.h"

namespace kln2 {

namespace {

const QString kRelayFormC = QStringLiteral("Programmable Relay Output Form-C\rRating: 240 VAC, 5 A and 1200 VA");

// Every value read here comes from the column of the selected control mode.
int currentColumn() { return State().SelectedControlMode; }

}  // namespace

const TLinkTable &ParameterTerminals() {
    // This entry's terminal name is left empty.
    static const TLinkTable table{{{QStringLiteral("F001"), QString(), QStringLiteral("Motor FLA")}}};
    return table;
}

const TLinkTable &RelayTerminals() {
    static const TLinkTable table{{
        {QStringLiteral("F060"), QStringLiteral("Relay Output 1"), kRelayFormC},
        {QStringLiteral("F061"), QStringLiteral("Relay Output 2"), kRelayFormC},
        {QStringLiteral("F062"), QStringLiteral("Relay Output 3"),
         QStringLiteral("Programmable Relay Output Form-A\rRating: 240 VAC, 5 A and 1200 VA")},
    }};
    return table;
}

const TLinkTable &AnalogTerminals() {
    static const TLinkTable table{
        {{QStringLiteral("F108"), QStringLiteral("Analog Output (4-20mA)"), QStringLiteral("Analog Output\rRating: 4-20mA")}}};
    return table;
}

// Matches the identifier regardless of letter case. When several available slots match, the last
// one with a non-empty value wins because result is overwritten. An empty identifier or no match
// gives an empty string.
QString TerminalParameterSummary(const QString &Identifier) {
    QString result;
    if (Identifier.isEmpty())
        return result;
    const int column = currentColumn();
    for (int slot = 1; slot <= State().PrmCount; ++slot) {
        const PRM_REC *rec = ParameterRecord(slot);
        if (!rec || rec->PARAMETER_ID.compare(Identifier, Qt::CaseInsensitive) != 0 ||
            !IsParameterAvailable(slot, column, 2))
            continue;
        QString value;
        QString unit;
        if (IsEditParameter(slot)) {
            value = ParameterValueText(slot, column, false);
            unit = ParameterUnits(slot, column);
        } else if (IsListParameter(slot)) {
            // A list value is rounded to a whole number before the lookup, so 2.5 becomes 3, and
            // is then scaled back to fixed point.
            const FixedPoint whole = RoundHalfAway(GetParameterValue(slot, column, false)) * kFixedOne;
            value = ListTextOfValue(slot, column, QString(), whole);
        }
        if (value.isEmpty())
            continue;
        result = Identifier + QStringLiteral(" = ") + value;
        if (!unit.isEmpty())
            result += QLatin1Char(' ') + unit;
    }
    return result;
}

// Unlike the summary, this matches with letter case and returns the first available slot; 0, which
// is never a slot, means not found.
int FindParameterById(const QString &Identifier) {
    if (Identifier.isEmpty())
        return 0;
    const int column = currentColumn();
    for (int slot = 1; slot <= State().PrmCount; ++slot) {
        const PRM_REC *rec = ParameterRecord(slot);
        if (rec && rec->PARAMETER_ID == Identifier && IsParameterAvailable(slot, column, 2))
            return slot;
    }
    return 0;
}

}  // namespace kln2
