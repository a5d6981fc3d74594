/*
 * Checks the value lists that the drive model builds for parameters and signals. It covers which
 * codes each parameter receives, that rebuilding after a model switch does not duplicate items,
 * the two-item relay signal lists, narrowing to a range, and the fatal messages for definitions
 * that do not agree with their lists. ValueListTest starts the model before each test. The codesOf
 * and range helpers turn lists into vectors that can be compared. Some tests select a model and
 * read its records; others reset the program state, define records by hand and then call the build
 * functions.
 */
#include "foundation/fixedpoint.h"
#include "modelfixture.h"

#include "drivemodel/valuelists.h"

#include <vector>

using namespace kln2;
using namespace kln2::test;

namespace {

class ValueListTest : public IsolatedTest {
protected:
    // Runs before every test, so each one begins with a built model; the broken-list cases still
    // reset state again for each case.
    void SetUp() override { startModel(); }
};

// List items are 1-based, so this reads indices 1 through total inclusive; an empty list (total 0)
// gives an empty vector, which is what the F001 row expects.
std::vector<int> codesOf(const ParameterRecord &rec) {
    std::vector<int> codes;
    for (int i = 1; i <= rec.valueStr.total; ++i)
        codes.push_back(rec.valueStr.trvalue[i]);
    return codes;
}

// Both ends are inclusive: range(0, 2) gives {0, 1, 2}, and first > last gives an empty vector.
std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

TEST_F(ValueListTest, ParametersGetTheCodesOfTheirListWithinTheirRange) {
    // Every expected code below depends on the model chosen by these two numbers.
    selectModel(18, 10);
    const struct {
        const char *id;
        std::vector<int> codes;
    } rows[] = {
        {"F060", range(1, 32)},                     // the full list of 32
        {"F111", range(0, 12)},                     // Default Display
        {"F108", range(0, 12)},                     // Analog Output
        {"F071", range(0, 2)},                      // range 0..4, list only 0..2
        {"F002", {100, 105, 110, 115, 120, 125, 130}},
        {"F003", {5, 10, 15, 20, 25, 30}},
        {"F010", range(1, 4)},
        {"F068", range(0, 3)},
        {"F051", range(0, 1)},
        {"F001", {}},  // no list
    };
    // The id is streamed into the failure message, so a mismatch names its parameter.
    for (const auto &row : rows)
        EXPECT_EQ(codesOf(parameterById(QLatin1String(row.id))), row.codes) << row.id;

    const ParameterRecord &relay = parameterById(QStringLiteral("F062"));
    EXPECT_EQ(relay.valueStr.strarray[23], QStringLiteral("Any Trip,  flashing output"));
    EXPECT_EQ(relay.valueStr.strarray[32], QStringLiteral("Power Loss (nCP No Control Power) Trip"));
    const ParameterRecord &remote = parameterById(QStringLiteral("F068"));
    // Two different positions in F068's list carry the same text.
    EXPECT_EQ(remote.valueStr.strarray[2], remote.valueStr.strarray[3]);
    // Item text differs from item code: F002's codes are 100, 105, 110, 115…, so item 4 has code
    // 115 and text "1.15".
    EXPECT_EQ(parameterById(QStringLiteral("F002")).valueStr.strarray[4], QStringLiteral("1.15"));

    // Every relay item has the first four enable flags set and the fifth clear, no extra text and
    // units 0.
    for (int i = 1; i <= relay.valueStr.total; ++i) {
        EXPECT_EQ(relay.valueStr.enableA[i], (std::array<bool, 5>{true, true, true, true, false}));
        EXPECT_TRUE(relay.valueStr.ext[i].isEmpty());
        EXPECT_EQ(relay.valueStr.units[i], 0);
    }
}

TEST_F(ValueListTest, ARebuildNeverDuplicatesItems) {
    selectModel(0, 2);
    // Taken from the first model as a baseline; if a rebuild appended to the old list, the later
    // lists would be longer and would not match.
    const std::vector<int> before = codesOf(parameterById(QStringLiteral("F060")));
    selectModel(18, 21);
    selectModel(3, 7);
    EXPECT_EQ(codesOf(parameterById(QStringLiteral("F060"))), before);
    // Exactly 2 items after three model selections, not 4 or 6.
    EXPECT_EQ(signal(16).valueStr.total, 2);
}

TEST_F(ValueListTest, RelaySignalsReadOpenOrClosed) {
    for (int slot : {16, 17, 18}) {
        const ValueList &list = signal(slot).valueStr;
        // ASSERT stops the loop before it indexes past a shorter list.
        ASSERT_EQ(list.total, 2);
        EXPECT_EQ(list.trvalue[1], 0);
        EXPECT_EQ(list.strarray[1], QStringLiteral("Open"));
        EXPECT_EQ(list.trvalue[2], 1);
        EXPECT_EQ(list.strarray[2], QStringLiteral("Closed"));
    }
    EXPECT_EQ(signal(2).valueStr.total, 0);
}

TEST_F(ValueListTest, ANarrowerRangeKeepsOnlyItsCodes) {
    // Clears the program state so the hand-defined parameter lands in slot 1.
    initProgramState();
    beginParameterDefinitions();
    defineListParameter(kFirstBuild, QLatin1Char('P'), QStringLiteral("Narrow"), QString(), pliAnalogOutput, fx(3),
                        fx(2), fx(4), kFixedOne, flashSetAll(), 0, flashSetAll());
    buildParameterValueLists(kFirstBuild);
    EXPECT_EQ(codesOf(parameter(1)), (std::vector<int>{2, 3, 4}));
    // After narrowing to codes 2 through 4, item 1 holds code 2, so its text is that of code 2
    // rather than code 0.
    EXPECT_EQ(parameter(1).valueStr.strarray[1], QStringLiteral("Phase B Current"));
}

TEST_F(ValueListTest, BrokenListsEndTheProgramWithTheirMessage) {
    const struct {
        const char *name;
        std::function<void()> define;
        QString message;
    } cases[] = {
        {"33rd item", [] {
             // Adds one item past the 32 limit; the 33rd call ends the program with the message
             // below.
             ValueList list;
             for (int i = 0; i < 33; ++i)
                 addValueListItem(list, QStringLiteral("x"), true, true, true, true, quint16(i), QString(), 0);
         }, QStringLiteral("Parameter too many items listed, max = 32!")},
        {"list parameter without list", [] {
             beginParameterDefinitions();
             defineListParameter(kFirstBuild, QLatin1Char('A'), QStringLiteral("L"), QString(), pliNone, 0, 0, fx(1),
                                 kFixedOne, flashSetAll(), 0, flashSetAll());
             buildParameterValueLists(kFirstBuild);
         }, QStringLiteral("Edit type is combo box but no list found for Save ID: F001")},
        {"number parameter with a list", [] {
             beginParameterDefinitions();
             defineValueParameter(kFirstBuild, QLatin1Char('A'), QStringLiteral("N"), QString(), 0, 0, fx(1),
                                  kFixedOne, flashSetAll(), 0, flashSetAll());
             // A list id is set after the value parameter is defined, so the build finds a list on
             // a number parameter.
             programState().prmTable[1]->prmListId = pliBaudRate;
             buildParameterValueLists(kFirstBuild);
         }, QStringLiteral("Error in list for Save ID: F001")},
        {"list signal without list", [] {
             beginSignalDefinitions();
             defineListSignal(kFirstBuild, QStringLiteral("S"), QString(), oliNone, 0, fx(1), kFixedOne, 0, 0, 0,
                              false, 0, 0, true);
             // Parameter messages name the first record by Save ID F001, and signal messages name
             // it by address 2000.
             buildSignalValueLists(kFirstBuild);
         }, QStringLiteral("Signal type is value list but no list found! Address: 2000")},
        {"number signal with a list", [] {
             beginSignalDefinitions();
             defineGenericSignal(kFirstBuild, QStringLiteral("S"), QString(), 0, 0, fx(1), kFixedOne, 0, 0, false, 0,
                                 0);
             // Same mismatch as the parameter case, on the signal side.
             programState().signalTable[1]->oscListId = oliRelayStatus;
             buildSignalValueLists(kFirstBuild);
         }, QStringLiteral("Error in list for Address: 2000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh state, so a record defined by one case cannot affect the
        // next.
        initProgramState();
        EXPECT_EQ(fatalMessageOf(c.define), c.message);
    }
}

}  // namespace
