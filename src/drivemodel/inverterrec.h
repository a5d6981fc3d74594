#pragma once

#include <QString>
#include <QtGlobal>

namespace kln2 {

// The frame ratings that identify a drive model; Maximum is the model's own frame rating.
struct TInvNum {
    qint32 Maximum = 0;
    qint32 Minimum = 0;
    bool IsSameModel(qint32 Model) const { return Minimum <= Model && Model <= Maximum; }
};

// One drive model (Num 1..21).
struct INVERTER_REC {
    quint8 Num = 0;
    TInvNum InvNum;
    QString InvStr;
    QString InvStrDisp;
};

}  // namespace kln2
