/*
 * Loads the program's stored boolean options and its scan-node limit into ProgramState. A table
 * pairs each settings key with its default and the ProgramState member it fills, so one loop reads
 * them all. The overload without a store points a SettingsSection at the setup path and delegates
 * to the other.
 */
#include "app/programoptions.h"

#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"

namespace kln2 {

namespace {

const QString kOptionSection = QStringLiteral("PRG");

// The member pointer lets the loop write a different ProgramState field for each row.
struct BooleanOption {
    const char *key;
    bool defaultValue;
    bool ProgramState::*global;
};

// Options that other parts of the program read; L6, L9, L14, L16, L28 and L30 are kept only by
// the properties window itself.
constexpr BooleanOption kBooleanOptions[] = {
    {"L1A", false, &ProgramState::standardSoftwareOption},
    {"L3", false, &ProgramState::autoScanAfterOnline},
    {"L27", false, &ProgramState::checkLimitsOnRead},
    {"L4", true, &ProgramState::showWelcomeScreen},
    {"L5", false, &ProgramState::askStartupQuestions},
    {"L26", true, &ProgramState::offerBackupAfterOnline},
    {"L7", true, &ProgramState::openOverviewAfterRead},
    {"L8", true, &ProgramState::openProjectInfoAfterLoad},
    {"L13", true, &ProgramState::openOverviewAfterLoad},
    {"L2", false, &ProgramState::confirmParameterChange},
    {"L20", false, &ProgramState::confirmProgramChange},
    {"L12", true, &ProgramState::showScanResults},
    {"L22", false, &ProgramState::autoIgnoreCommErrors},
    {"L15", false, &ProgramState::factoryAccess},
    {"L31", false, &ProgramState::testTabOption},
};

}  // namespace

void loadProgramOptions(ProgramState &s) {
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    loadProgramOptions(s, reg);
}

void loadProgramOptions(ProgramState &s, const SettingsStore &reg) {
    // A key absent from the store takes the row's default, e.g. a missing L4 sets
    // showWelcomeScreen to true.
    for (const BooleanOption &o : kBooleanOptions)
        s.*o.global = reg.readBoolean(kOptionSection, QString::fromLatin1(o.key), o.defaultValue);
    // NSC defaults to 16; the properties dialog writes it with the same bounds.
    s.maxScanNode = reg.readInteger(kOptionSection, QStringLiteral("NSC"), 16, 1, 254);
}

}  // namespace kln2
