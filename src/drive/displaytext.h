#pragma once

#include <QString>

namespace kln2 {

// The program's texts break lines with "\r"; labels need "\n".
inline QString displayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace kln2
