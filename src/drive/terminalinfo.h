#pragma once

#include <QString>

#include <array>

namespace kln2 {

struct ProgramState;

// One terminal of the "Visual" page: the parameter that programs it (its PARAMETER_ID), the
// terminal's name and what it is for.
struct TerminalEntry {
    QString identifier;
    QString name;
    QString description;
};

using TerminalTable = std::array<TerminalEntry, 6>;

// The programmable terminals: the motor current setting, the three relays, the analog output.
const TerminalTable &parameterTerminals();
const TerminalTable &relayTerminals();
const TerminalTable &analogTerminals();

// "F060 = Run" or "F001 = 12.5 A": the programmed value of the parameter in the current setting
// column, from the last available slot with that identifier (letter case ignored); empty when
// no such slot is available or its value has no text.
QString terminalParameterSummary(const ProgramState &state, const QString &identifier);

// The first available slot whose identifier is exactly Identifier; 0 when there is none.
int findParameterById(const ProgramState &state, const QString &identifier);

}  // namespace kln2
