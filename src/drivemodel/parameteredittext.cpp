#include "drivemodel/parameteredittext.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"

#include <optional>

namespace kln2 {

namespace {

constexpr int kMaxTextLength = 15;

// Printable characters a text parameter may hold (without backspace and Return).
bool isTextCharacter(QChar ch) {
    const char16_t c = ch.unicode();
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
        return true;
    return QStringView(u" !#$%&()*+-.^_@").contains(ch);
}

QChar upperAscii(QChar ch) {
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') ? QChar(char16_t(c - u'a' + u'A')) : ch;
}

// The number a text holds, or nothing.
std::optional<FixedPoint> textNumber(const QString &text, int flag) {
    // Two different defaults tell a text that holds their value from one that holds none.
    const FixedPoint a = strToFixedDef(text, flag, 0);
    const FixedPoint b = strToFixedDef(text, flag, 1);
    if (a != b)
        return std::nullopt;
    return a;
}

QString withoutColons(int slot, QString text) {
    if (isTimeOfDayParameter(slot))
        text.remove(QLatin1Char(':'));
    return text;
}

}  // namespace

bool textKeyFilter(QChar &key) {
    key = upperAscii(key);
    if (key == kKeyBackspace || key == kKeyReturn || isTextCharacter(key))
        return true;
    key = kKeyNone;
    return false;
}

void numericKeyFilter(int slot, QString &editText, QChar &key) {
    const QChar decimal = programState().numberFormat.decimalSeparator;
    const bool allowed = key == kKeyBackspace || key == QLatin1Char('-') ||
                         (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == decimal;
    if (allowed) {
        if (isDisabledText(slot, editText))
            editText.clear();
        return;
    }
    key = upperAscii(key);
    if ((key == QLatin1Char('F') || key == QLatin1Char('I') || key == QLatin1Char('O')) && hasDisabledValue(slot)) {
        editText = disabledTextOf(slot);
        key = kKeyNone;  // the edit now shows the whole disabled text; the letter itself is not typed
        return;
    }
    if (key != kKeyReturn)
        key = kKeyNone;
}

QString normalizeTextValue(const QString &text) {
    QString result = text.left(kMaxTextLength);
    for (QChar &ch : result) {
        ch = upperAscii(ch);
        if (!isTextCharacter(ch))
            ch = QLatin1Char(' ');
    }
    return result;
}

QString normalizeNumericText(int slot, int column, const QString &text) {
    // "Off" typed into a parameter that has no disabled value is no number: it is brought into
    // range like any other text, never kept as a value that would reach the starter.
    if (!isParameterSlot(slot) || isDisabledText(slot, text))
        return text;
    FixedPoint value = strToFixedDef(withoutColons(slot, text), 0, 0);
    if (isSteppedParameter(slot))
        value = adjustToStepSize(slot, value);
    value = clampToRange(slot, column, value);
    return formatParameterValue(slot, value);
}

QString parameterEditText(int slot, int column) {
    if (isParameterDisabled(slot, column))
        return disabledTextOf(slot);
    if (isTextParameter(slot))
        return textParameterValue(slot, column);
    return numericParameterText(slot, column, false);
}

void storeEditText(int firstSlot, int column, const QString &text) {
    if (!isParameterSlot(firstSlot))
        return;
    if (isDisabledText(firstSlot, text)) {
        int slot = firstSlot;
        do {
            storeColumnValue(slot, column, true, parameterRecord(slot)->disabledValue);
        } while (!stepParameterChain(slot, true));
    } else if (isTextParameter(firstSlot)) {
        storeTextParameter(firstSlot, column, text);
    } else {
        storeNumericText(firstSlot, column, text);
    }
}

void storeTextParameter(int firstSlot, int column, const QString &text) {
    if (!isParameterSlot(firstSlot))
        return;
    // Only characters the drive's display can show are stored, each as one byte.
    const QString storedText = normalizeTextValue(text);
    qsizetype next = 0;
    int slot = firstSlot;
    do {
        const quint16 low = next < storedText.size() ? quint8(storedText.at(next).unicode()) : 0;
        const quint16 high = next + 1 < storedText.size() ? quint8(storedText.at(next + 1).unicode()) : 0;
        next += 2;
        storeColumnValue(slot, column, true, FixedPoint(low | (high << 8)) * kFixedOne);
    } while (!stepParameterChain(slot, true));
}

void storeNumericText(int slot, int column, const QString &text) {
    if (!isParameterSlot(slot))
        return;
    const auto value = textNumber(withoutColons(slot, text), 0);
    if (!value)
        return;
    if (isMultiRegisterParameter(slot))
        setParameterChainValue(slot, column, true, (*value / kFixedOne) * kFixedOne);
    else
        storeColumnValue(slot, column, true, *value);
}

}  // namespace kln2
