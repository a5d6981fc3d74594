#pragma once

// The starter's fault codes as the technician reads them: a short code as on the starter's own
// display ("OLD") and a plain-language description ("Over Load During Decel (or Stop)").
// Fixed tables of the program; nothing is read from the starter or a file.

#include <QString>
#include <QtGlobal>

namespace kln2 {

// Codes 1..60 name a fault; 0 means no fault recorded, 255 no active fault.
inline constexpr quint16 kFirstFaultCode = 1;
inline constexpr quint16 kLastFaultCode = 60;

// "---" for a code that names no fault.
void faultShortCode(quint16 code, QString &text);
// "<none>" for a code that names no fault.
void faultText(quint16 code, QString &text);

}  // namespace kln2
