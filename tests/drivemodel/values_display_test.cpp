// Display texts of parameters and signals under a decimal-point and a decimal-comma locale.

#include "foundation/fixedpoint.h"
#include "values_support.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parameterinfo.h"
#include "drivemodel/parametervalues.h"

#include <QLocale>

#include <functional>

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

// Each case carries its own setup inside text, plus one expected string per locale, so a single
// table serves both instantiations.
struct DisplayCase {
    const char *what;
    std::function<QString()> text;  // sets up the model, then reads the text
    const char *point;              // en_US
    const char *comma;              // de_DE
};

// Searches by title through 1-based slots and returns -1 when no record matches; signalOf does the
// same over signals.
int slotOf(const char *title) {
    for (int slot = 1; slot <= programState().prmCount; ++slot)
        if (parameterRecord(slot)->title == QLatin1String(title))
            return slot;
    return -1;
}

int signalOf(const char *title) {
    for (int slot = 1; slot <= programState().signalCount; ++slot)
        if (signalRecord(slot)->title == QLatin1String(title))
            return slot;
    return -1;
}

// Writes the value into the given column, then reads the text back from that same column; column 0
// is the default.
QString valueText(const char *title, FixedPoint value, int column = 0) {
    storeColumnValue(slotOf(title), column, false, value);
    return parameterValueText(slotOf(title), column, false);
}

// Stores the value in the given column before building, so the mode decides whether the built
// record shows that value, the given value, a default or another column.
ParameterInfo info(const char *title, int column, FixedPoint value, int mode, FixedPoint given = 0) {
    storeColumnValue(slotOf(title), column, false, value);
    ParameterInfo result;
    buildParameterInfo(*parameterRecord(slotOf(title)), mode, given, result);
    return result;
}

QString signalText(const char *title, FixedPoint value) {
    storeSignalValue(signalOf(title), value);
    return signalValueText(signalOf(title), false);
}

// Zero on Kick Voltage reads as Off, and then its units are empty. In info, mode 2 shows the given
// 1.2 instead of the stored 0.8; mode 3 reads the transfer column; mode 4 shows the default (0.8,
// or Off) whatever is stored; mode 5 reads the working column and prints 0 rather than Off; mode 6
// drops grouping, and for prmActualValue it writes a point even under de_DE; mode 1 gives empty
// text and an unknown mode gives "0".
const DisplayCase kCases[] = {
    {"value with one decimal", [] { return valueText("Kick Time", fx(0.8)); }, "0.8", "0,8"},
    {"value with two decimals", [] { return valueText("Power Factor Trip Point", fx(0.5)); }, "0.50", "0,50"},
    {"disabled value", [] { return valueText("Kick Voltage", 0); }, "Off", "Off"},
    {"grouped thousands", [] { return valueText("Frame Rating", fx(1500)); }, "1,500", "1.500"},
    {"column 7", [] { return valueText("Kick Time", fx(1.5), kTransferColumn); }, "1.5", "1,5"},
    {"range hint", [] { return *parameterRangeHintText(slotOf("Kick Time"), 0); }, "0.1 to 2.0 Sec.", "0,1 to 2,0 Sec."},
    {"range hint of a disablable type", [] { return *parameterRangeHintText(slotOf("Kick Voltage"), 0); },
     "10 to 100 % or Off", "10 to 100 % or Off"},
    {"range hint without units", [] { return *parameterRangeHintText(slotOf("Power Factor Trip Point"), 0); },
     "0.01 to 1.00", "0,01 to 1,00"},
    {"range hint with grouping", [] { return *parameterRangeHintText(slotOf("Frame Rating"), 0); }, "10 to 1,500",
     "10 to 1.500"},
    {"formatted value", [] { return formatParameterValue(slotOf("Run Time Hours"), fx(999.9)); }, "999.9", "999,9"},
    {"info mode 0", [] { return info("Frame Rating", 0, fx(1500), 0).prmValue; }, "1,500", "1.500"},
    {"info mode 6 without grouping", [] { return info("Frame Rating", 0, fx(1500), 6).prmValue; }, "1500", "1500"},
    {"info mode 6 with decimals", [] { return info("Kick Time", 0, fx(1.2), 6).prmActualValue; }, "1.2", "1.2"},
    {"info mode 6 disabled", [] { return info("Kick Voltage", 0, 0, 6).prmValue; }, "Off", "Off"},
    {"info mode 0 disabled", [] { return info("Kick Voltage", 0, 0, 0).prmValue; }, "Off", "Off"},
    {"info mode 0 no units when off", [] { return info("Kick Voltage", 0, 0, 0).prmUnit; }, "", ""},
    {"info units", [] { return info("Kick Voltage", 0, fx(55), 0).prmUnit; }, "%", "%"},
    {"info units with a blank", [] { return info("Kick Voltage", 0, fx(55), 0).prmUnitWSp; }, " %", " %"},
    {"info mode 2 takes the given value", [] { return info("Kick Time", 0, fx(0.8), 2, fx(1.2)).prmValue; }, "1.2", "1,2"},
    {"info mode 3 reads column 7", [] { return info("Kick Time", kTransferColumn, fx(1.5), 3).prmValue; }, "1.5", "1,5"},
    {"info mode 3 disabled in column 7", [] { return info("Kick Voltage", kTransferColumn, 0, 3).prmValue; }, "Off", "Off"},
    {"info mode 4 default", [] { return info("Kick Time", 0, fx(1.5), 4).prmValue; }, "0.8", "0,8"},
    {"info mode 4 default off", [] { return info("Kick Voltage", 0, fx(55), 4).prmValue; }, "Off", "Off"},
    {"info mode 4 no units for an off default", [] { return info("Kick Voltage", 0, fx(55), 4).prmUnit; }, "", ""},
    {"info mode 5 working value, never off", [] { return info("Kick Voltage", kWorkingColumn, 0, 5).prmValue; }, "0", "0"},
    {"info mode 1", [] { return info("Kick Time", 0, fx(1.5), 1).prmValue; }, "", ""},
    {"info other mode", [] { return info("Kick Time", 0, fx(1.5), 9).prmValue; }, "0", "0"},
    {"info minimum", [] { return info("Run Time Hours", 0, 0, 0).strMinValue; }, "0.0", "0,0"},
    {"info maximum", [] { return info("Run Time Hours", 0, 0, 0).strMaxValue; }, "999.9", "999,9"},
    {"info address", [] { return info("Power Factor Trip Point", 0, fx(0.5), 0).prmAddr; }, "1106 (0452h)",
     "1106 (0452h)"},
    {"info list item", [] { return info("Service Factor", 0, fx(115), 0).prmInfo; }, "1.15", "1.15"},
    {"info search text", [] { return info("Kick Voltage", 0, 0, 0).prmSearchStr; }, "F022 Kick Voltage Off % ",
     "F022 Kick Voltage Off % "},
    {"info search text of a value", [] { return info("Kick Time", 0, fx(0.8), 0).prmSearchStr; },
     "F023 Kick Time 0.8 Sec. ", "F023 Kick Time 0,8 Sec. "},
    {"signal value", [] { return signalText("Power Factor", fx(0.85)); }, "0.85", "0,85"},
    {"signal value grouped", [] { return signalText("Phase A Current", fx(1250)); }, "1,250", "1.250"},
    {"list signal", [] { return signalText("Relay #1", fx(1)); }, "Closed", "Closed"},
    {"list signal without item", [] { return signalText("Relay #1", fx(3)); }, "", ""},
    {"signal units", [] { return signalUnits(signalOf("Line AB Voltage"), false); }, "V", "V"},
    {"code", [] { return parameterCodeText(slotOf("Kick Time")); }, "B1-023", "B1-023"},
};

class DisplayTest : public ModelTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        // The locale is set before the model is started, so the model is built under the tested
        // locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        ModelTest::SetUp();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(DisplayTest, Texts) {
    // Only de_DE selects the comma column; any other parameter uses the point texts.
    const bool comma = QLatin1String(GetParam()) == QLatin1String("de_DE");
    for (const DisplayCase &c : kCases) {
        // Restarting the model for each case means values stored by one lambda cannot change the
        // text read by the next.
        ModelTest::SetUp();  // every case starts from the defaults
        EXPECT_EQ(c.text(), QString::fromUtf8(comma ? c.comma : c.point)) << c.what;
    }
    // None of the cases may raise a prompt.
    EXPECT_TRUE(prompts().shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Locales, DisplayTest, ::testing::Values("en_US", "de_DE"));

class DisplayRecordTest : public ModelTest {};

TEST_F(DisplayRecordTest, NumbersAndListPositionOfTheDisplayRecord) {
    ParameterInfo result;
    buildParameterInfo(*parameterRecord(slotOf("Power Factor Trip Point")), 0, 0, result);
    EXPECT_EQ(result.prmNumber, QStringLiteral("F106"));
    EXPECT_EQ(result.prmTitle, QStringLiteral("Power Factor Trip Point"));
    EXPECT_EQ(result.numberOfDigits, 2);
    EXPECT_DOUBLE_EQ(result.prmMultiplier, 100.0);
    EXPECT_DOUBLE_EQ(result.prmRealActualValue, 0.5);
    // Power Factor Trip Point and Frame Rating get different prmDisplay values, 1 and 2.
    EXPECT_EQ(result.prmDisplay, 1);
    EXPECT_EQ(result.prmSelectIndex, 0);  // no list items at all

    buildParameterInfo(*parameterRecord(slotOf("Frame Rating")), 0, 0, result);
    EXPECT_EQ(result.prmDisplay, 2);

    struct Case {
        const char *title;
        FixedPoint value;
        int selectIndex;
        const char *item;
    } cases[] = {
        {"Service Factor", fx(100), 0, "1.00"},
        {"Service Factor", fx(115), 3, "1.15"},
        {"Service Factor", fx(114.6), 3, "1.15"},  // the nearest whole code
        {"Service Factor", fx(112), -1, ""},        // no item has the code
        {"Overload Class During Start", fx(30), 5, "30"},
        {"System Clear / Factory Reset", fx(3), -1, ""},
    };
    // prmSelectIndex is 0-based: Service Factor code 100 is index 0 and 115 is index 3. A value of
    // 114.6 rounds to the whole code 115; 112 matches no item, giving -1 and empty text.
    for (const Case &c : cases) {
        storeColumnValue(slotOf(c.title), 0, false, c.value);
        buildParameterInfo(*parameterRecord(slotOf(c.title)), 0, 0, result);
        EXPECT_EQ(result.prmSelectIndex, c.selectIndex) << c.title << " " << c.value;
        EXPECT_EQ(result.prmInfo, QString::fromLatin1(c.item)) << c.title << " " << c.value;
    }
}

TEST_F(DisplayRecordTest, ListTextsAndNumbers) {
    const int serviceFactor = slotOf("Service Factor");
    storeColumnValue(serviceFactor, 0, false, fx(115));
    // With true, the item's text is read as a number (code 115 → "1.15" → 1.15); with false, the
    // stored code comes back unchanged.
    EXPECT_EQ(parameterValueAsNumber(serviceFactor, 0, true), fx(1.15));
    EXPECT_EQ(parameterValueAsNumber(serviceFactor, 0, false), fx(115));
    EXPECT_EQ(listIndexInColumn(serviceFactor, 0), 3);
    EXPECT_EQ(listTextOfValue(serviceFactor, 0, QStringLiteral("?"), fx(120)), QStringLiteral("1.20"));
    // 121 is not a code in the list, so the supplied fallback text is returned.
    EXPECT_EQ(listTextOfValue(serviceFactor, 0, QStringLiteral("?"), fx(121)), QStringLiteral("?"));
    EXPECT_TRUE(prompts().shown().isEmpty());

    // Built-in items are disabled in setting column 4.
    prompts().then(pbOk);
    // Queues an OK answer for the warning that column 4 raises; the call still returns the
    // fallback text.
    EXPECT_EQ(listTextOfValue(serviceFactor, 4, QStringLiteral("?"), fx(120)), QStringLiteral("?"));
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(prompts().shown().front().text, QStringLiteral("Parameter setting disabled: Service Factor"));
    EXPECT_EQ(prompts().shown().front().kind, PromptKind::Warning);

    // A list item that is no number keeps the value.
    const int decel = slotOf("Deceleration Ramp");
    storeColumnValue(decel, 0, false, fx(1));
    // Deceleration Ramp's item text is not numeric, so reading it as a number returns the stored
    // value 1.
    EXPECT_EQ(parameterValueAsNumber(decel, 0, true), fx(1));
}

}  // namespace
}  // namespace kln2::test
