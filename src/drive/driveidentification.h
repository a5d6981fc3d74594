#pragma once

#include <QtGlobal>

namespace kln2 {

// What the last identification of the connected starter found, kept by the selection window
// that runs it and read by the commands that act on the starter afterwards.
struct DriveIdentification {
    // The starter's firmware number (0 under the standard software) and frame rating; -1 before
    // the first identification and after a failed one.
    qint32 firmware = -1;
    qint32 frameRating = -1;
    // Its firmware entry and model-list position, for the selection window's lists.
    quint16 flashIndex = 0;
    quint16 modelIndex = 0;
    // The control-mode column of the next read from the starter.
    quint8 controlMode = 0;
};

}  // namespace kln2
