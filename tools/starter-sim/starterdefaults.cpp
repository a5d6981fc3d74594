#include "starterdefaults.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

using namespace kln2;

StarterDefaults StarterDefaults::forSelection(int firmwareIndex, int model) {
    // The program's own start-up and drive selection, so the simulated starter holds what
    // the program takes for the defaults of this firmware and model.
    InitProgramState();
    RebuildParameterTables(kFirstBuild);
    BuildFirmwareList();
    BuildModelList();
    ProgramState &s = State();
    SelectFirmwareAndModel(firmwareIndex, model);

    StarterDefaults d;
    d.firmwareNumber = s.SelectedFlashNumber;
    // A starter reports the frame rating by which the program recognises its model; for the
    // generic model 1 that is 0, not the parameter's default.
    d.frameRating = static_cast<uint16_t>(s.SelectedFrameRating);
    for (int slot = 1; slot <= s.PrmCount; ++slot) {
        // A parameter the firmware does not have is a register the starter does not have.
        if (IsParameterAvailable(slot, 0, 0))
            d.parameters[s.PrmTable[slot]->PRMADDR] = ParameterToRegister(slot, 0);
    }
    return d;
}
