/*
 * Sets every module's start values in a fixed order: program state, first table build, firmware
 * and model lists, communication state.
 */
#include "comm/programmodules.h"

#include "comm/commstate.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

namespace kln2 {

void initProgramModules() {
    initProgramState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    initCommState();
}

}  // namespace kln2
