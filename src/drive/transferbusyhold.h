#pragma once

#include "drivemodel/programstate.h"

namespace kln2 {

// Holds the transfer-busy counter of the given program state for the lifetime of the guard,
// whichever way the scope is left (exceptions included), so the heartbeat stays off the link
// meanwhile. Holds nest.
class TransferBusyHold {
public:
    explicit TransferBusyHold(ProgramState &state) : m_state(state) { m_state.transferBusyCount.ref(); }
    ~TransferBusyHold() { m_state.transferBusyCount.deref(); }
    TransferBusyHold(const TransferBusyHold &) = delete;
    TransferBusyHold &operator=(const TransferBusyHold &) = delete;

private:
    ProgramState &m_state;
};

}  // namespace kln2
