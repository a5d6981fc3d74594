/*
 * Provides the program's single ProgramEvents object, created on first use.
 */
#include "drivemodel/programevents.h"

namespace kln2 {

ProgramEvents &programEvents() {
    static ProgramEvents events;
    return events;
}

}  // namespace kln2
