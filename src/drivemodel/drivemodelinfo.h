#pragma once

#include <QString>
#include <QtGlobal>

namespace kln2 {

// The frame ratings that identify a drive model; Maximum is the model's own frame rating.
struct FrameRatingRange {
    qint32 maximum = 0;
    qint32 minimum = 0;
    bool isSameModel(qint32 model) const { return minimum <= model && model <= maximum; }
};

// One drive model (Num 1..21).
struct DriveModelInfo {
    quint8 num = 0;
    FrameRatingRange invNum;
    QString invStr;
    QString invStrDisp;
};

}  // namespace kln2
