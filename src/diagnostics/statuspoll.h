#pragma once

// One status poll of a starter, as plain code on the drive services: the parameters the shown
// signals depend on, the channel scaling, the fault history in its two requests and the two
// status blocks. The status window runs it in its loop; it needs no window.

#include "comm/driveservices.h"
#include "diagnostics/statusdisplay.h"

#include <QList>

#include <functional>

namespace kln2 {

class DriveLink;
struct ProgramState;

// The status window's working state that outlives a poll: the node of the current poll, the
// fault words as read, the node item to select and the keypad trigger. Each status window owns
// one, which starts as it is here.
struct StatusState {
    quint16 statusNode = 0;
    FaultWords faultWords{};
    int statusNodeIndex = 0;
    bool statusPanelTrigger = false;
};

// The fault history's register lists: records are taken whole, a list grows while it spans at
// most 18 registers and ends at word 6 at the latest, and holds at least one record. For the
// three records that gives words 1..6 in one request and words 7..9 in a second.
// arrayIndex is the word number minus 1 (the words as a 0-based array).
QList<QList<RegisterMapEntry>> faultHistoryRequests(quint16 firstRegister);

// Reads the words a register list names into Words; false at once when Cancel is set. Under the
// demo flag nothing is read: each word the list names gets a new random number 0..254.
bool readFaultWords(DriveLink &link, int node, const QList<RegisterMapEntry> &map, const bool *cancel, FaultWords &words,
                    bool demo = false);

// Progress of a poll: position out of 16.
using StatusProgress = std::function<void(int position)>;
inline constexpr int kStatusProgressMaximum = 16;

// One poll of Node; every read watches Cancel and the first failure ends it with false.
// Afterwards the signal table holds the node's live values in the transfer column and Words its
// fault history (random words under the demo flag, see readFaultWords); the history's place and
// the channel scaling's selector are the program state's. The poll ends with a 250 ms pause (cut
// short by Cancel).
bool readStatusOf(DriveLink &link, ProgramState &state, int node, const bool *cancel, FaultWords &words,
                  const StatusProgress &progress, bool demo = false);

}  // namespace kln2
