#pragma once

// The value lists of list parameters and list signals, refilled after every build. A parameter
// keeps only the codes that lie in its range, so one list serves parameters of different ranges.

#include "drivemodel/valuelist.h"
#include "drivemodel/modeltypes.h"

#include <QString>

namespace kln2 {

void addValueListItem(ValueList &list, const QString &text, bool enable0, bool enable1, bool enable2, bool enable3,
                      quint16 code, const QString &ext, qint32 units);

// Fill one parameter's or signal's list from its list id. Code -1 of an item stands for the
// previous code + 1.
void fillParameterValueList(ValueList &list, ParameterListId listId, int slot);
void fillSignalValueList(ValueList &list, SignalListId listId, int slot);

void buildParameterValueLists(int flag);
void buildSignalValueLists(int flag);

}  // namespace kln2
