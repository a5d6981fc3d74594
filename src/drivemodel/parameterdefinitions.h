#pragma once

#include <QString>
#include <QtGlobal>

namespace kln2 {

// Defines the drive's 104 parameters (registers 1001..1113) for the selected firmware and model.
void buildParameterTable(int flag);

// "F" and the address modulo 1000 in three digits ("F001").
QString parameterIdentifier(int address);

// The title of a group code ("a1" .. "q1", any case); "<->" for any other code.
QString parameterGroupTitle(const QString &code);

}  // namespace kln2
