#include "app/programoptions.h"

#include "drivemodel/programstate.h"
#include "foundation/ureg.h"

namespace kln2 {

namespace {

const QString kOptionSection = QStringLiteral("PRG");

struct BooleanOption {
    const char *key;
    bool defaultValue;
    bool ProgramState::*global;
};

// Options that other parts of the program read; L6, L9, L14, L16, L28 and L30 are kept only by
// the properties window itself.
constexpr BooleanOption kBooleanOptions[] = {
    {"L1A", false, &ProgramState::StandardSoftwareOption},
    {"L3", false, &ProgramState::AutoScanAfterOnline},
    {"L27", false, &ProgramState::CheckLimitsOnRead},
    {"L4", true, &ProgramState::ShowWelcomeScreen},
    {"L5", false, &ProgramState::AskStartupQuestions},
    {"L26", true, &ProgramState::OfferBackupAfterOnline},
    {"L7", true, &ProgramState::OpenOverviewAfterRead},
    {"L8", true, &ProgramState::OpenProjectInfoAfterLoad},
    {"L13", true, &ProgramState::OpenOverviewAfterLoad},
    {"L2", false, &ProgramState::ConfirmParameterChange},
    {"L20", false, &ProgramState::ConfirmProgramChange},
    {"L12", true, &ProgramState::ShowScanResults},
    {"L22", false, &ProgramState::AutoIgnoreCommErrors},
    {"L15", false, &ProgramState::FactoryAccess},
    {"L31", false, &ProgramState::TestTabOption},
};

}  // namespace

void LoadProgramOptions() {
    TReg reg;
    reg.setPath(kRegSetupPath);
    LoadProgramOptions(reg);
}

void LoadProgramOptions(const TCustomRegistry &reg) {
    ProgramState &s = State();
    for (const BooleanOption &o : kBooleanOptions)
        s.*o.global = reg.ReadBoolean(kOptionSection, QString::fromLatin1(o.key), o.defaultValue);
    s.MaxScanNode = reg.ReadInteger(kOptionSection, QStringLiteral("NSC"), 16, 1, 254);
}

}  // namespace kln2
