#include "starterdefaults.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

using namespace kln2;

StarterDefaults StarterDefaults::forSelection(int firmwareIndex, int model) {
    // The program's own start-up and drive selection, so the simulated starter holds what
    // the program takes for the defaults of this firmware and model.
    initProgramState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    ProgramState &s = programState();
    selectFirmwareAndModel(firmwareIndex, model);

    StarterDefaults d;
    d.firmwareNumber = s.selectedFlashNumber;
    // A starter reports the frame rating by which the program recognises its model; for the
    // generic model 1 that is 0, not the parameter's default.
    d.frameRating = static_cast<uint16_t>(s.selectedFrameRating);
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        // A parameter the firmware does not have is a register the starter does not have.
        if (isParameterAvailable(slot, 0, 0))
            d.parameters[s.prmTable[slot]->prmaddr] = parameterToRegister(slot, 0);
    }
    return d;
}
