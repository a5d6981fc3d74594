#pragma once

#include <QString>
#include <QtGlobal>

namespace kln2 {

// One firmware version the program knows.
struct FirmwareVersion {
    quint8 num = 0;        // its index in flashTable
    qint32 flashNum = 0;   // as the drive reports it (401); 0 for the standard entry
    QString flashStr;
    QString flashVersionDisplay;
    bool boolUnit1500V = false;
};

}  // namespace kln2
