// Feeds arbitrary bytes to the monitor setup file reader as the panel's Open does: the first
// pass, then the second, and only when both said True the panel applies the signal slots and
// meter types. Every question is answered by the input itself, so both the "go on" and the
// "stop" paths are explored.
//
// Besides the sanitizers it checks the reader's promises:
// - a read never changes the program's selection (firmware, model, control mode) or its
//   values, whatever it returns;
// - both passes do the same work: the second gives the result, slots, meter types and flags
//   of the first;
// - a read that returns False has said why (at least one box); one that returns True showed none;
// - what a load applies comes from the file: every slot it reads is a signal, every meter type
//   is the two-character number of its field.

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "monitor/monitorsetupfile.h"
#include "platform/promptservice.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

using namespace kln2;

// Answers each question with a bit of the input's first byte: 0 the box's default, 1 its
// most cautious answer. Counts every box shown.
class InputAnswers final : public PromptService {
public:
    explicit InputAnswers(unsigned char bits) : m_bits(bits) {}
    PromptButton ask(const Prompt &prompt) override {
        ++shown;
        const bool cautious = (m_bits >> (m_asked++ % 8)) & 1;
        return cautious ? escapeAnswer(prompt.buttons) : effectiveDefault(prompt);
    }
    int shown = 0;

private:
    unsigned char m_bits;
    unsigned m_asked = 0;
};

QString &fileName() {
    static QString name;
    return name;
}

// What the program holds that a setup file must never change.
struct Untouchable {
    quint8 controlMode;
    qint32 flashIndex;
    quint16 flashNumber;
    qint32 inverterIndex;
    qint32 frameRating;
    std::vector<FixedPoint> values;
    bool operator==(const Untouchable &) const = default;
};

Untouchable untouchable() {
    const ProgramState &s = programState();
    Untouchable u{s.selectedControlMode, s.selectedFlashIndex, s.selectedFlashNumber, s.selectedInverterIndex,
                  s.selectedFrameRating, {}};
    for (int row = 1; row <= s.prmCount; ++row)
        for (int column = 0; column < kSettingColumns; ++column)
            u.values.push_back(s.prmTable[std::size_t(row)]->valueIndex[std::size_t(column)]);
    return u;
}

// Everything one pass leaves for the panel.
struct PassResult {
    bool read;
    MonitorFileState file;
    bool signalsSeen;
    bool metersSeen;
    quint16 flashNumber;
    qint32 frameRating;
    bool operator==(const PassResult &other) const {
        return std::tie(read, file.monitorSignalSlots, file.meterTypesFromFile, signalsSeen, metersSeen, flashNumber,
                        frameRating) == std::tie(other.read, other.file.monitorSignalSlots,
                                                 other.file.meterTypesFromFile, other.signalsSeen, other.metersSeen,
                                                 other.flashNumber, other.frameRating);
    }
};

PassResult readPass(int pass, InputAnswers &answers, MonitorFileState &file) {
    const int before = answers.shown;
    PassResult r{};
    r.read = readMonitorSetupFile(programState(), fileState(), fileName(), pass, file);
    if (r.read != (answers.shown == before))
        std::abort();  // False without a word, or True after a message
    if (fileState().sharedTextFile.isOpen())
        std::abort();  // every way out of the reader closes the file
    r.file = file;
    r.signalsSeen = fileState().fileSectionFlags.signalsSeen;
    r.metersSeen = fileState().fileSectionFlags.meterTypesSeen;
    r.flashNumber = programState().fileFlashNumber;
    r.frameRating = programState().fileFrameRating;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    fileName() = dir.filePath(QStringLiteral("input.KLN2M"));
    initProgramState();
    rebuildParameterTables(0);
    buildFirmwareList();
    buildModelList();
    selectFirmwareAndModel(18, 10);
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

    // The slots of an earlier load stay where no id of this file matches: start from a mix of
    // none and real ones.
    MonitorFileState file;
    for (int k = 0; k < kMonitorMeters; ++k)
        file.monitorSignalSlots[std::size_t(k)] = (size > 1 && (data[1] >> k) & 1) ? k + 1 : 0;
    const MonitorFileState previous = file;
    const Untouchable before = untouchable();

    const PassResult first = readPass(0, answers, file);
    if (untouchable() != before)
        std::abort();
    const PassResult second = readPass(1, answers, file);
    if (!(second == first) || untouchable() != before)
        std::abort();
    if (!first.read)
        return 0;

    // What the panel would apply.
    const ProgramState &s = programState();
    for (int k = 0; k < kMonitorMeters; ++k) {
        const int slot = first.file.monitorSignalSlots[std::size_t(k)];
        if (slot != previous.monitorSignalSlots[std::size_t(k)] && !isSignalSlot(slot))
            std::abort();
        if (slot > s.signalCount)
            std::abort();
        const FixedPoint meter = first.file.meterTypesFromFile[std::size_t(k)];
        if (first.metersSeen && (meter <= -10 * kFixedOne || meter >= 100 * kFixedOne))
            std::abort();
        if (!first.metersSeen && meter != 0)
            std::abort();
    }
    return 0;
}
