/*
 * Checks selectFirmwareAndModel, which stores the chosen firmware and model, rebuilds the
 * parameter tables once, and then emits tablesRebuilt followed by selectionChanged. Each case
 * starts from firmware index 13 with model 4 and a modified project. It compares a Selected
 * snapshot of the selection globals and F001's maximum from before the call, inside the signal
 * handler, and after the call. A refused firmware index or model leaves the snapshot as it was and
 * emits nothing.
 */
#include "foundation/fixedpoint.h"
#include "modelfixture.h"

#include "drivemodel/driveselection.h"
#include "drivemodel/programevents.h"

#include <QStringList>

#include <optional>

using namespace kln2;
using namespace kln2::test;

namespace {

class DriveSelectionTest : public IsolatedTest {
protected:
    void SetUp() override {
        startModel();
        // Firmware 1.37 and the 39 A model, with a project that has unsaved changes.
        ASSERT_TRUE(selectFirmwareAndModel(13, 4));
        programState().projectModified.fill(true);
        programState().programStarted = true;
    }
};

// Snapshot of the selection globals plus F001's range maximum; the defaulted operator== compares
// every field.
struct Selected {
    qint32 flashIndex;
    quint16 flashNumber;
    qint32 inverterIndex;
    qint32 frameRating;
    bool modified;
    // The Motor FLA maximum the rebuilt tables give (the model's rated current at service factor 1).
    FixedPoint flaMaximum;

    bool operator==(const Selected &) const = default;
};

// Lets gtest print a Selected when an equality check fails.
std::ostream &operator<<(std::ostream &os, const Selected &s) {
    return os << "{flash " << s.flashIndex << " number " << s.flashNumber << " model " << s.inverterIndex
              << " frame " << s.frameRating << " modified " << s.modified << " FLA max " << s.flaMaximum << "}";
}

Selected selected() {
    const ProgramState &s = programState();
    return {s.selectedFlashIndex,  s.selectedFlashNumber, s.selectedInverterIndex,
            s.selectedFrameRating, s.projectModified[0], parameterById(QStringLiteral("F001")).rangeStep.ranges.front().maximum};
}

TEST_F(DriveSelectionTest, SelectsRebuildsOnceAndTellsTheWindowsAfterwards) {
    const Selected before{13, 137, 3, 39, true, fx(39)};
    struct Case {
        const char *name;
        int flashIndex;
        int model;
        std::optional<quint16> flashNumber;
        std::optional<qint32> frameRating;
        bool clearModified;
        bool accepted;
        Selected after;
    };
    // A given frame rating (145) is stored but does not change the model, so F001's maximum stays
    // at the model's 150. A given flash number (301) replaces the table's. clearProjectModified
    // false keeps the flags set. kKeepModel keeps model index 3 and its 39 A while the firmware
    // changes. Firmware indices outside 0..18 and models outside the table are refused.
    const Case cases[] = {
        {"number and rating from the tables", 18, 10, {}, {}, true, true, {18, 401, 9, 150, false, fx(150)}},
        {"standard firmware, smallest rated model", 0, 2, {}, {}, true, true, {0, 0, 1, 18, false, fx(18)}},
        {"a starter's own frame rating within the model", 17, 10, {}, 145, true, true, {17, 400, 9, 145, false, fx(150)}},
        {"a file's number and rating, flags kept", 16, 14, quint16(301), 361, false, true,
         {16, 301, 13, 361, true, fx(361)}},
        {"the model kept", 14, kKeepModel, {}, {}, true, true, {14, 200, 3, 39, false, fx(39)}},
        {"firmware index below the table", -1, 10, {}, {}, true, false, before},
        {"firmware index past the table", 19, 10, {}, {}, true, false, before},
        {"model past the table", 18, 22, {}, {}, true, false, before},
        {"negative model", 18, -1, {}, {}, true, false, before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reselected on every case, so no case depends on what the previous one left.
        ASSERT_TRUE(selectFirmwareAndModel(13, 4));
        programState().projectModified.fill(true);
        ASSERT_EQ(selected(), before);

        QStringList events;
        // The connections live only as long as this object, so they end with the iteration; the
        // lambdas hold c and events by reference.
        QObject context;
        QObject::connect(&programEvents(), &ProgramEvents::tablesRebuilt, &context,
                         [&] { events << QStringLiteral("tables rebuilt"); });
        QObject::connect(&programEvents(), &ProgramEvents::selectionChanged, &context, [&] {
            events << QStringLiteral("selection changed");
            // Whoever hears of the selection finds the tables already made for it.
            EXPECT_EQ(selected(), c.after);
        });

        SelectionOptions options;
        options.flashNumber = c.flashNumber;
        options.frameRating = c.frameRating;
        options.clearProjectModified = c.clearModified;
        EXPECT_EQ(selectFirmwareAndModel(c.flashIndex, c.model, options), c.accepted);
        EXPECT_EQ(selected(), c.after);
        const QStringList once = {QStringLiteral("tables rebuilt"), QStringLiteral("selection changed")};
        // An accepted selection emits exactly one of each, tables first; a refused one emits
        // nothing.
        EXPECT_EQ(events, c.accepted ? once : QStringList());
    }
}

// beforeRebuild runs after the globals are stored but before the rebuild: the snapshot already
// shows firmware 18 and model 150, yet F001's maximum is still model 4's 39.
TEST_F(DriveSelectionTest, WorkBeforeTheRebuildSeesTheNewSelectionAndTheOldTables) {
    std::optional<Selected> seen;
    SelectionOptions options;
    options.beforeRebuild = [&] { seen = selected(); };
    ASSERT_TRUE(selectFirmwareAndModel(18, 10, options));
    EXPECT_EQ(seen, (Selected{18, 401, 9, 150, false, fx(39)}));
    EXPECT_EQ(selected(), (Selected{18, 401, 9, 150, false, fx(150)}));
}

}  // namespace
