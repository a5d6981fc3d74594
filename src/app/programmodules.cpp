/*
 * Sets up the program's modules in a fixed order: the state, the parameter tables on their first
 * build, the firmware and model lists, then the communication state.
 */
#include "app/programmodules.h"

#include "comm/commstate.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

namespace kln2 {

void InitProgramModules() {
    InitProgramState();
    RebuildParameterTables(kFirstBuild);
    BuildFirmwareList();
    BuildModelList();
    InitCommState();
}

}  // namespace kln2
