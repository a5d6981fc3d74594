#pragma once

// The value lists of list parameters and list signals, refilled after every build. A parameter
// keeps only the codes that lie in its range, so one list serves parameters of different ranges.

#include "drivemodel/valuelist.h"
#include "drivemodel/modeltypes.h"

#include <QString>

namespace kln2 {

void addValueListItem(ValueList &List, const QString &Text, bool Enable0, bool Enable1, bool Enable2, bool Enable3,
                      quint16 Code, const QString &Ext, qint32 Units);

// Fill one parameter's or signal's list from its list id. Code -1 of an item stands for the
// previous code + 1.
void fillParameterValueList(ValueList &List, ParameterListId ListId, int Slot);
void fillSignalValueList(ValueList &List, SignalListId ListId, int Slot);

void buildParameterValueLists(int Flag);
void buildSignalValueLists(int Flag);

}  // namespace kln2
