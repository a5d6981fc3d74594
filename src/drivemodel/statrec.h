#pragma once

#include <QString>
#include <QtGlobal>

namespace kln2 {

// What a network scan found at one node address.
struct STAT_REC {
    bool NODE_ID = false;  // a drive answered
    qint32 SREV = 0;       // firmware number x 100 (401 for "4.01")
    QString STR1;          // model name
};

}  // namespace kln2
