#pragma once

#include "drivemodel/programstate.h"

namespace kln2 {

// Holds the transfer-busy counter for the lifetime of the guard, whichever way the scope is left
// (exceptions included), so the heartbeat stays off the link meanwhile. Holds nest.
class TransferBusyHold {
public:
    TransferBusyHold() { programState().transferBusyCount.ref(); }
    ~TransferBusyHold() { programState().transferBusyCount.deref(); }
    TransferBusyHold(const TransferBusyHold &) = delete;
    TransferBusyHold &operator=(const TransferBusyHold &) = delete;
};

}  // namespace kln2
