/*
 * Checks a firmware index and a 1-based model position against the loaded tables, records them in
 * the shared program state, runs the optional beforeRebuild hook, rebuilds the parameter tables
 * once and emits selectionChanged; a failed check returns false before any state changes.
 */
#include "drivemodel/driveselection.h"

#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

#include <algorithm>

namespace kln2 {

bool selectFirmwareAndModel(int flashIndex, int model, const SelectionOptions &options) {
    ProgramState &s = programState();
    if (flashIndex < 0 || flashIndex >= std::min<int>(s.flashCount, kMaxFlashVersions))
        return false;
    // Model 3 stores selectedInverterIndex 2 but reads inverterTable[3], so that table is indexed
    // from 1.
    if (model != kKeepModel && (model < 1 || model > std::min<int>(s.inverterCount, kMaxDriveModels)))
        return false;

    s.selectedFlashIndex = flashIndex;
    s.selectedFlashNumber = options.flashNumber.value_or(quint16(s.flashTable[size_t(flashIndex)].flashNum));
    if (model != kKeepModel) {
        s.selectedInverterIndex = model - 1;
        s.selectedFrameRating = options.frameRating.value_or(s.inverterTable[size_t(model)].invNum.maximum);
    }
    if (options.clearProjectModified)
        s.projectModified.fill(false);
    if (options.beforeRebuild)
        options.beforeRebuild();
    rebuildParameterTables(kRebuild);
    emit programEvents().selectionChanged();
    return true;
}

}  // namespace kln2
