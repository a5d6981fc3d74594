#include "drivemodel/driveselection.h"

#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

#include <algorithm>

namespace kln2 {

bool selectFirmwareAndModel(int FlashIndex, int Model, const SelectionOptions &Options) {
    ProgramState &s = programState();
    if (FlashIndex < 0 || FlashIndex >= std::min<int>(s.flashCount, kMaxFlashVersions))
        return false;
    if (Model != kKeepModel && (Model < 1 || Model > std::min<int>(s.inverterCount, kMaxDriveModels)))
        return false;

    s.selectedFlashIndex = FlashIndex;
    s.selectedFlashNumber = Options.flashNumber.value_or(quint16(s.flashTable[size_t(FlashIndex)].flashNum));
    if (Model != kKeepModel) {
        s.selectedInverterIndex = Model - 1;
        s.selectedFrameRating = Options.frameRating.value_or(s.inverterTable[size_t(Model)].invNum.maximum);
    }
    if (Options.clearProjectModified)
        s.projectModified.fill(false);
    if (Options.beforeRebuild)
        Options.beforeRebuild();
    rebuildParameterTables(kRebuild);
    emit programEvents().selectionChanged();
    return true;
}

}  // namespace kln2
