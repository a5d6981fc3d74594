// Feeds arbitrary bytes to the project-file reader as a user's load would: the header pass,
// the tables rebuilt for the firmware and model found, then the value pass. Every question is
// answered by the input itself, so both the "go on" and the "stop" paths are explored.
//
// Besides the sanitizers it checks the reader's promises: a read never changes the program's
// setting columns, and a read that fails leaves the Motor FLA limits as they were.

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "platform/promptservice.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace kln2;

// Answers each question with a bit of the input's first byte: 0 the box's default, 1 its
// most cautious answer.
class InputAnswers final : public PromptService {
public:
    explicit InputAnswers(unsigned char bits) : m_bits(bits) {}
    PromptButton ask(const Prompt &prompt) override {
        const bool cautious = (m_bits >> (m_asked++ % 8)) & 1;
        return cautious ? escapeAnswer(prompt.buttons) : effectiveDefault(prompt);
    }

private:
    unsigned char m_bits;
    unsigned m_asked = 0;
};

// The selection a load makes from a file: the firmware index of the number (the last match,
// 0 for 0) and the model, then a rebuild.
int flashIndexOfNumber(int number) {
    const ProgramState &s = programState();
    int index = -1;
    for (int i = 0; i < s.flashCount; ++i)
        if (s.flashTable[std::size_t(i)].flashNum == number) {
            index = i;
            if (number == 0)
                break;
        }
    return index;
}

void select(int flashIndex, int model, qint32 frameRating) {
    SelectionOptions options;
    options.frameRating = frameRating;
    options.clearProjectModified = false;
    selectFirmwareAndModel(flashIndex, model, options);
}

QString &fileName() {
    static QString name;
    return name;
}

// The program memory a read must not change: the setting columns and the modified flags.
std::vector<FixedPoint> programMemory() {
    const ProgramState &s = programState();
    std::vector<FixedPoint> values{s.projectModified[0], s.projectModified[1]};
    for (int row = 1; row <= s.prmCount; ++row)
        for (int column = 0; column < kSettingColumns; ++column)
            values.push_back(s.prmTable[std::size_t(row)]->valueIndex[std::size_t(column)]);
    return values;
}

std::vector<FixedPoint> motorFlaLimits() {
    const ProgramState &s = programState();
    return {s.motorFlaMinimum, s.motorFlaMaximum};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    fileName() = dir.filePath(QStringLiteral("input.KLN2S"));
    initProgramState();
    rebuildParameterTables(0);
    buildFirmwareList();
    buildModelList();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        QFile file(fileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    InputAnswers answers(size > 0 ? data[0] : 0);
    PromptServiceGuard guard(&answers);
    ProgramState &s = programState();

    select(18, 10, 150);  // the same starting point for every input
    const std::vector<FixedPoint> start = programMemory();
    if (!readProjectFile(fileName(), s.prmTable, 0)) {
        if (programMemory() != start)
            std::abort();
        return 0;
    }
    const int flashIndex = flashIndexOfNumber(s.fileFlashNumber);
    const int model = modelIndexOf(s.fileFrameRating, 0);
    if (flashIndex < 0 || model == 0)
        return 0;
    select(flashIndex, model, s.fileFrameRating);

    const std::vector<FixedPoint> before = programMemory();
    const std::vector<FixedPoint> limits = motorFlaLimits();
    const bool read = readProjectFile(fileName(), s.prmTable, (size > 1 && (data[1] & 1)) ? 2 : 1);
    if (programMemory() != before || (!read && motorFlaLimits() != limits))
        std::abort();
    return 0;
}
