#include "drivemodel/driveselection.h"

#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

#include <algorithm>

namespace kln2 {

bool SelectFirmwareAndModel(int FlashIndex, int Model, const SelectionOptions &Options) {
    ProgramState &s = State();
    if (FlashIndex < 0 || FlashIndex >= std::min<int>(s.FlashCount, kMaxFlashVersions))
        return false;
    if (Model != kKeepModel && (Model < 1 || Model > std::min<int>(s.InverterCount, kMaxDriveModels)))
        return false;

    s.SelectedFlashIndex = FlashIndex;
    s.SelectedFlashNumber = Options.flashNumber.value_or(quint16(s.FlashTable[size_t(FlashIndex)].FlashNum));
    if (Model != kKeepModel) {
        s.SelectedInverterIndex = Model - 1;
        s.SelectedFrameRating = Options.frameRating.value_or(s.InverterTable[size_t(Model)].InvNum.Maximum);
    }
    if (Options.clearProjectModified)
        s.ProjectModified.fill(false);
    if (Options.beforeRebuild)
        Options.beforeRebuild();
    RebuildParameterTables(kRebuild);
    emit programEvents().selectionChanged();
    return true;
}

}  // namespace kln2
