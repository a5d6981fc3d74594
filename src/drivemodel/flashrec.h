#pragma once

#include <QString>
#include <QtGlobal>

namespace kln2 {

// One firmware version the program knows.
struct FLASH_REC {
    quint8 Num = 0;        // its index in FlashTable
    qint32 FlashNum = 0;   // as the drive reports it (401); 0 for the standard entry
    QString FlashStr;
    QString FlashVersionDisplay;
    bool boolUnit1500V = false;
};

}  // namespace kln2
