#pragma once

#include <QString>
#include <QtGlobal>

namespace kln2 {

// What a network scan found at one node address.
struct NetworkNode {
    bool nodeId = false;  // a drive answered
    qint32 srev = 0;       // firmware number x 100 (401 for "4.01")
    QString stR1;          // model name
};

}  // namespace kln2
