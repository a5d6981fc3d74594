#include "project/recoveryproject.h"

#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "platform/paths.h"
#include "platform/promptservice.h"

namespace kln2 {

namespace {

const QString kRecoveryFileName = QStringLiteral("KLN2 RECOVERY.KLN2S");
const QString kProjectInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

// While the program is failing no window can be trusted to open: the writer's question about the
// project information is answered No; what the writer reports still reaches the user.
class RecoveryPrompts final : public PromptService {
public:
    explicit RecoveryPrompts(PromptService &next) : m_next(next) {}
    PromptButton ask(const Prompt &prompt) override {
        if (prompt.text == kProjectInfoQuestion)
            return pbNo;
        return m_next.ask(prompt);
    }
    void beep() override { m_next.beep(); }

private:
    PromptService &m_next;
};

}  // namespace

QString writeRecoveryProject(const ProgramState &state) {
    if (!state.projectModified[0] || state.prmCount <= 0)
        return QString();
    const QString fileName = paths::dataFolder() + QLatin1Char('/') + kRecoveryFileName;
    RecoveryPrompts prompts(promptService());
    const PromptServiceGuard guard(&prompts);
    return writeProjectFile(state.prmTable, fileName) ? fileName : QString();
}

}  // namespace kln2
