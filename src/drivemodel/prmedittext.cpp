#include "drivemodel/prmedittext.h"

#include "drivemodel/programstate.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"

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
    const FixedPoint a = StrToFixedDef(text, flag, 0);
    const FixedPoint b = StrToFixedDef(text, flag, 1);
    if (a != b)
        return std::nullopt;
    return a;
}

QString withoutColons(int slot, QString text) {
    if (IsTimeOfDayParameter(slot))
        text.remove(QLatin1Char(':'));
    return text;
}

}  // namespace

bool TextKeyFilter(QChar &Key) {
    Key = upperAscii(Key);
    if (Key == kKeyBackspace || Key == kKeyReturn || isTextCharacter(Key))
        return true;
    Key = kKeyNone;
    return false;
}

void NumericKeyFilter(int Slot, QString &EditText, QChar &Key) {
    const QChar decimal = State().NumberFormat.DecimalSeparator;
    const bool allowed = Key == kKeyBackspace || Key == QLatin1Char('-') ||
                         (Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == decimal;
    if (allowed) {
        if (IsDisabledText(Slot, EditText))
            EditText.clear();
        return;
    }
    Key = upperAscii(Key);
    if ((Key == QLatin1Char('F') || Key == QLatin1Char('I') || Key == QLatin1Char('O')) && HasDisabledValue(Slot)) {
        EditText = DisabledTextOf(Slot);
        Key = kKeyNone;  // the edit now shows the whole disabled text; the letter itself is not typed
        return;
    }
    if (Key != kKeyReturn)
        Key = kKeyNone;
}

QString NormalizeTextValue(const QString &Text) {
    QString result = Text.left(kMaxTextLength);
    for (QChar &ch : result) {
        ch = upperAscii(ch);
        if (!isTextCharacter(ch))
            ch = QLatin1Char(' ');
    }
    return result;
}

QString NormalizeNumericText(int Slot, int Column, const QString &Text) {
    // "Off" typed into a parameter that has no disabled value is no number: it is brought into
    // range like any other text, never kept as a value that would reach the starter.
    if (!IsParameterSlot(Slot) || IsDisabledText(Slot, Text))
        return Text;
    FixedPoint value = StrToFixedDef(withoutColons(Slot, Text), 0, 0);
    if (IsSteppedParameter(Slot))
        value = AdjustToStepSize(Slot, value);
    value = ClampToRange(Slot, Column, value);
    return FormatParameterValue(Slot, value);
}

QString ParameterEditText(int Slot, int Column) {
    if (IsParameterDisabled(Slot, Column))
        return DisabledTextOf(Slot);
    if (IsTextParameter(Slot))
        return TextParameterValue(Slot, Column);
    return NumericParameterText(Slot, Column, false);
}

void StoreEditText(int Slot, int Column, const QString &Text) {
    if (!IsParameterSlot(Slot))
        return;
    if (IsDisabledText(Slot, Text)) {
        int slot = Slot;
        do {
            StoreColumnValue(slot, Column, true, ParameterRecord(slot)->DisabledValue);
        } while (!StepParameterChain(slot, true));
    } else if (IsTextParameter(Slot)) {
        StoreTextParameter(Slot, Column, Text);
    } else {
        StoreNumericText(Slot, Column, Text);
    }
}

void StoreTextParameter(int Slot, int Column, const QString &Text) {
    if (!IsParameterSlot(Slot))
        return;
    // Only characters the drive's display can show are stored, each as one byte.
    const QString text = NormalizeTextValue(Text);
    qsizetype next = 0;
    int slot = Slot;
    do {
        const quint16 low = next < text.size() ? quint8(text.at(next).unicode()) : 0;
        const quint16 high = next + 1 < text.size() ? quint8(text.at(next + 1).unicode()) : 0;
        next += 2;
        StoreColumnValue(slot, Column, true, FixedPoint(low | (high << 8)) * kFixedOne);
    } while (!StepParameterChain(slot, true));
}

void StoreNumericText(int Slot, int Column, const QString &Text) {
    if (!IsParameterSlot(Slot))
        return;
    const auto value = textNumber(withoutColons(Slot, Text), 0);
    if (!value)
        return;
    if (IsMultiRegisterParameter(Slot))
        SetParameterChainValue(Slot, Column, true, (*value / kFixedOne) * kFixedOne);
    else
        StoreColumnValue(Slot, Column, true, *value);
}

}  // namespace kln2
