#pragma once

#include <QString>

namespace kln2 {

// The access code of the test mode (three capitals, a digit, four capitals), compared with
// letter case. It is never shown, logged or stored.
inline const QString kTestModeAccessCode = QStringLiteral("DLT4QSTM");

}  // namespace kln2
