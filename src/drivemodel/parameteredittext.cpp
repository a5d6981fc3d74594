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

bool textKeyFilter(QChar &Key) {
    Key = upperAscii(Key);
    if (Key == kKeyBackspace || Key == kKeyReturn || isTextCharacter(Key))
        return true;
    Key = kKeyNone;
    return false;
}

void numericKeyFilter(int Slot, QString &EditText, QChar &Key) {
    const QChar decimal = programState().numberFormat.decimalSeparator;
    const bool allowed = Key == kKeyBackspace || Key == QLatin1Char('-') ||
                         (Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == decimal;
    if (allowed) {
        if (isDisabledText(Slot, EditText))
            EditText.clear();
        return;
    }
    Key = upperAscii(Key);
    if ((Key == QLatin1Char('F') || Key == QLatin1Char('I') || Key == QLatin1Char('O')) && hasDisabledValue(Slot)) {
        EditText = disabledTextOf(Slot);
        Key = kKeyNone;  // the edit now shows the whole disabled text; the letter itself is not typed
        return;
    }
    if (Key != kKeyReturn)
        Key = kKeyNone;
}

QString normalizeTextValue(const QString &Text) {
    QString result = Text.left(kMaxTextLength);
    for (QChar &ch : result) {
        ch = upperAscii(ch);
        if (!isTextCharacter(ch))
            ch = QLatin1Char(' ');
    }
    return result;
}

QString normalizeNumericText(int Slot, int Column, const QString &Text) {
    // "Off" typed into a parameter that has no disabled value is no number: it is brought into
    // range like any other text, never kept as a value that would reach the starter.
    if (!isParameterSlot(Slot) || isDisabledText(Slot, Text))
        return Text;
    FixedPoint value = strToFixedDef(withoutColons(Slot, Text), 0, 0);
    if (isSteppedParameter(Slot))
        value = adjustToStepSize(Slot, value);
    value = clampToRange(Slot, Column, value);
    return formatParameterValue(Slot, value);
}

QString parameterEditText(int Slot, int Column) {
    if (isParameterDisabled(Slot, Column))
        return disabledTextOf(Slot);
    if (isTextParameter(Slot))
        return textParameterValue(Slot, Column);
    return numericParameterText(Slot, Column, false);
}

void storeEditText(int Slot, int Column, const QString &Text) {
    if (!isParameterSlot(Slot))
        return;
    if (isDisabledText(Slot, Text)) {
        int slot = Slot;
        do {
            storeColumnValue(slot, Column, true, parameterRecord(slot)->disabledValue);
        } while (!stepParameterChain(slot, true));
    } else if (isTextParameter(Slot)) {
        storeTextParameter(Slot, Column, Text);
    } else {
        storeNumericText(Slot, Column, Text);
    }
}

void storeTextParameter(int Slot, int Column, const QString &Text) {
    if (!isParameterSlot(Slot))
        return;
    // Only characters the drive's display can show are stored, each as one byte.
    const QString text = normalizeTextValue(Text);
    qsizetype next = 0;
    int slot = Slot;
    do {
        const quint16 low = next < text.size() ? quint8(text.at(next).unicode()) : 0;
        const quint16 high = next + 1 < text.size() ? quint8(text.at(next + 1).unicode()) : 0;
        next += 2;
        storeColumnValue(slot, Column, true, FixedPoint(low | (high << 8)) * kFixedOne);
    } while (!stepParameterChain(slot, true));
}

void storeNumericText(int Slot, int Column, const QString &Text) {
    if (!isParameterSlot(Slot))
        return;
    const auto value = textNumber(withoutColons(Slot, Text), 0);
    if (!value)
        return;
    if (isMultiRegisterParameter(Slot))
        setParameterChainValue(Slot, Column, true, (*value / kFixedOne) * kFixedOne);
    else
        storeColumnValue(Slot, Column, true, *value);
}

}  // namespace kln2
