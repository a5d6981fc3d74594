/*
 * Fills the program state's firmware and drive-model tables, and maps frame ratings to models,
 * names and model classes. Each model covers a range of frame ratings that buildModelList derives
 * from the rated currents in ModelRatingTable. buildModelList must therefore run before the
 * lookups, which only search the first inverterCount models. The Motor FLA limits come from the
 * selected model's row, or from the Frame Rating and Service Factor parameters of a setting
 * column. setMotorFlaLimits stores them in the state and, when asked, writes them into the Motor
 * FLA parameter's range and default before the value is clamped.
 */
#include "drivemodel/drivemodels.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/fixedtext.h"
#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/tablebuilder.h"

#include "platform/fatal.h"

#include <optional>

namespace kln2 {

namespace {

// Whole numbers become FixedPoint by scaling with kFixedOne, so fx(5) holds the value 5.
constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }

// Every row shares the same three constants and differs only in the two arguments.
constexpr ModelRating rating(qint64 ct, qint64 rated) { return {fx(208), fx(ct), fx(rated), fx(60), fx(1)}; }

// Frame ratings a starter can really report; anything else comes from a broken file or link.
constexpr FixedPoint kLowestFrameRating = fx(10);
constexpr FixedPoint kHighestFrameRating = fx(1500);

}  // namespace

// Row 0 stays default-constructed, so model numbers 1..21 index rows directly.
const std::array<ModelRating, 22> ModelRatingTable = {{
    {},
    rating(50, 10),     rating(25, 18),     rating(25, 28),     rating(50, 39),    rating(50, 48),
    rating(110, 62),    rating(110, 78),    rating(110, 92),    rating(110, 112),  rating(160, 150),
    rating(160, 160),   rating(200, 210),   rating(250, 275),   rating(330, 361),  rating(500, 450),
    rating(500, 550),   rating(700, 600),   rating(1000, 862),  rating(1000, 900), rating(1000, 1006),
    rating(1200, 1250),
}};

void addFirmwareVersion(int index, qint32 number, const QString &name, const QString &display) {
    ProgramState &s = programState();
    // Counted before the checks, so the call that goes past kMaxFlashVersions is the one reported.
    ++s.flashCount;
    if (s.flashCount > kMaxFlashVersions)
        fatalProgramError(QStringLiteral("Maximum number of flash versions exceeded."));
    if (index < 0 || index >= kMaxFlashVersions)
        fatalProgramError(QStringLiteral("Invalid flash version index."));
    FirmwareVersion &rec = s.flashTable[index];
    rec.num = static_cast<quint8>(index);
    rec.flashNum = number;
    rec.flashStr = name;
    // A blank display text falls back to the name.
    rec.flashVersionDisplay = display.trimmed().isEmpty() ? name : display;
    rec.boolUnit1500V = false;
    // The last version added becomes the highest index.
    s.highestFlashIndex = index;
}

void buildFirmwareList() {
    // Index 0 plus 18 numbered versions at 1..18 gives 19 entries, so kMaxFlashVersions must be at
    // least 19.
    addFirmwareVersion(0, 0, QStringLiteral("Standard Firmware"), QStringLiteral("Standard"));
    static constexpr qint32 kNumbers[] = {123, 124, 125, 126, 127, 128, 129, 130, 131,
                                          132, 133, 134, 137, 200, 300, 301, 400, 401};
    int index = 1;
    for (qint32 number : kNumbers) {
        // The number is divided by 100 in fixed point: 123 becomes 1.23 before formatting.
        const QString text = formatVersionNumber(2, divideRoundHalfEven(fx(number), 100));
        addFirmwareVersion(index++, number, text, text);
    }
}

void addDriveModel(int index, qint32 minimum, const QString &name, const QString &display, qint32 maximum) {
    ProgramState &s = programState();
    if (index < 1 || index > kMaxDriveModels)
        fatalProgramError(QStringLiteral("Invalid device model index."));
    // inverterCount grows on every valid call, so adding the same index twice counts it twice.
    ++s.inverterCount;
    DriveModelInfo &rec = s.inverterTable[index];
    rec.num = static_cast<quint8>(index);
    rec.invNum.minimum = minimum;
    // A maximum of -1 makes the range the single rating minimum.
    rec.invNum.maximum = maximum == -1 ? minimum : maximum;
    rec.invStr = name;
    // Unlike the firmware display, only an empty display falls back here, not a blank one.
    rec.invStrDisp = display.isEmpty() ? name : display;
}

void buildModelList() {
    addDriveModel(1, 0, QStringLiteral("KLN2 Soft Starter"), QString(), 0);
    qint32 previous = 0;
    // Model 1 covers frame rating 0 only. Model 2 covers 1 up to its rated current, and each later
    // model starts one above the previous model's rated current.
    for (int model = 2; model <= kMaxDriveModels; ++model) {
        const qint32 rated = ratedCurrentOfModel(model);
        addDriveModel(model, previous + 1, QStringLiteral("KLN2-%1 Soft Starter").arg(rated), QString(), rated);
        previous = rated;
    }
}

qint32 ratedCurrentOfModel(int model) {
    if (model < 1 || model > kMaxDriveModels)
        return 65535;
    // Dividing by kFixedOne drops any fraction of the rated current.
    return static_cast<qint32>(ModelRatingTable[model].ratedCurrent / kFixedOne);
}

int modelIndexOf(qint32 frameRating, int fallback) {
    const ProgramState &s = programState();
    // Only the models added so far are searched, capped at the table size, and the first range
    // that contains the rating wins.
    const int count = qMin<int>(s.inverterCount, kMaxDriveModels);
    for (int model = 1; model <= count; ++model)
        if (s.inverterTable[model].invNum.isSameModel(frameRating))
            return model;
    return fallback;
}

QString modelNamePart(qint32 frameRating, bool rest) {
    const QString unknown = QStringLiteral("UNKNOWN");
    const int model = modelIndexOf(frameRating, 0);
    if (model == 0)
        return unknown;
    const QString &name = programState().inverterTable[model].invStr;
    // Model 1's "KLN2 Soft Starter" gives "KLN2", or "Soft Starter" with rest. A name without a
    // blank, an unmatched rating or an empty part all give "UNKNOWN".
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return unknown;
    const QString part = rest ? name.mid(blank + 1) : name.left(blank);
    return part.isEmpty() ? unknown : part;
}

QString modelNameOf(qint32 frameRating) { return modelNamePart(frameRating, false); }

qint32 frameRatingOf(const QString &name) {
    const ProgramState &s = programState();
    const int count = qMin<int>(s.inverterCount, kMaxDriveModels);
    for (int model = 1; model <= count; ++model) {
        const qint32 frame = s.inverterTable[model].invNum.maximum;
        // A model matches by the first word of its name, looked up through its own maximum rating,
        // so "kln2" finds model 1 and returns 0.
        if (name.compare(modelNameOf(frame), Qt::CaseInsensitive) == 0)
            return frame;
    }
    // "QS-KLN" is also accepted as model 1.
    if (name.compare(QLatin1String("QS-KLN"), Qt::CaseInsensitive) == 0)
        return s.inverterTable[1].invNum.maximum;
    return -1;
}

int modelClassOf(qint32 frameRating) {
    if (frameRating == 1205 || (frameRating >= 201 && frameRating <= 240))
        return 1;
    if (frameRating >= 400 && frameRating <= 475)
        return 2;
    return 0;
}

bool isSameModelClass(qint32 scanFrameRating) {
    const int selected = modelClassOf(programState().selectedFrameRating);
    // A selected rating in class 0 never matches, even against a scanned rating that is also in
    // class 0.
    return selected != 0 && selected == modelClassOf(scanFrameRating);
}

namespace {
// A selected rating that no model covers falls back to row 1.
const ModelRating &selectedModelRow() { return ModelRatingTable[modelIndexOf(programState().selectedFrameRating, 1)]; }

ParameterRecord *parameterFor(DependencyIndex index) {
    ProgramState &s = programState();
    const qint32 slot = s.dependencySlots[index];
    // A dependency slot outside 1..prmCount gives nullptr, and callers then skip that parameter.
    if (slot < 1 || slot > s.prmCount)
        return nullptr;
    return s.prmTable[slot].get();
}
}  // namespace

void applyModelRatings() {
    const ModelRating &row = selectedModelRow();
    // Only the state's limits change; no parameter is written.
    setMotorFlaLimits(false, row.ratedCurrent, row.serviceFactor);
}

FixedPoint motorFlaLimit(FixedPoint ratedCurrent, FixedPoint fraction, FixedPoint serviceFactor) {
    // Example: rated current 10, fraction 1 and service factor 1.15 give product 10, quotient
    // about 8.696, and 9 after half-even rounding to a whole number.
    const FixedPoint product = divideRoundHalfEven(ratedCurrent * fraction, kFixedOne);
    const FixedPoint quotient = divideRoundHalfEven(product * kFixedOne, serviceFactor);
    return divideRoundHalfEven(quotient, kFixedOne) * kFixedOne;
}

void setMotorFlaLimits(bool apply, FixedPoint ratedCurrent, FixedPoint serviceFactor) {
    // A service factor of 0 or below would give no limits or inverted ones.
    if (serviceFactor <= 0)
        return;
    ProgramState &s = programState();
    // Without a selected frame rating, fixed limits of 5 and 1500 apply.
    if (s.selectedFrameRating < 1) {
        s.motorFlaMaximum = fx(1500);
        s.motorFlaMinimum = fx(5);
    } else {
        s.motorFlaMaximum = motorFlaLimit(ratedCurrent, kFixedOne, serviceFactor);
        // The minimum uses half the rated current, so with the example above it is 5/1.15, about
        // 4.35, rounded to 4.
        s.motorFlaMinimum = motorFlaLimit(ratedCurrent, kFixedOne / 2, serviceFactor);
    }
    if (!apply)
        return;
    if (ParameterRecord *fla = parameterFor(deiMotorFla)) {
        // An empty range list gets one range so that the limits have a place.
        if (fla->rangeStep.ranges.empty())
            fla->rangeStep.ranges.resize(1);
        fla->rangeStep.ranges.front().minimum = s.motorFlaMinimum;
        fla->rangeStep.ranges.front().maximum = s.motorFlaMaximum;
        // The default column gets half the rated current over the service factor. It is computed
        // from the arguments even when the fixed limits of 5 and 1500 are in force.
        fla->valueIndex[kDefaultColumn] = motorFlaLimit(ratedCurrent, kFixedOne / 2, serviceFactor);
    }
}

namespace {

// The service factor that the Service Factor value of a column selects: the number in the
// text of its list item. No item, or no positive number there, gives nothing.
std::optional<FixedPoint> serviceFactorIn(const ParameterRecord &rec, int column) {
    const int item = findListItem(rec.valueStr, rec.valueIndex[column]);
    if (item < 0)
        return std::nullopt;
    // A number of 0 or below is rejected, and the model's own service factor is used instead.
    const FixedPoint number = strToFixedDef(rec.valueStr.strarray[item + 1], 1, 0);
    if (number <= 0)
        return std::nullopt;
    return number;
}

}  // namespace

void updateMotorFlaLimitsInColumn(int column) {
    // An out-of-range column changes nothing.
    if (column < 0 || column >= kValueColumns)
        return;
    ProgramState &s = programState();
    const ModelRating &row = selectedModelRow();

    FixedPoint frameRating = row.ratedCurrent;
    if (const ParameterRecord *frame = parameterFor(deiFrameRating)) {
        const FixedPoint value = frame->valueIndex[column];
        // A Frame Rating outside 10..1500 in this column is ignored in favour of the model's rated
        // current; for example, a stored 5 falls back to the row.
        if (value >= kLowestFrameRating && value <= kHighestFrameRating)
            frameRating = value;
    }
    FixedPoint serviceFactor = row.serviceFactor;
    if (const ParameterRecord *sf = parameterFor(deiServiceFactor))
        serviceFactor = serviceFactorIn(*sf, column).value_or(row.serviceFactor);

    // The limits are stored and written into the Motor FLA range before the value is clamped to
    // them.
    setMotorFlaLimits(true, frameRating, serviceFactor);

    const qint32 slot = dependencySlotOf(deiMotorFla);
    // Without a Motor FLA parameter there is nothing to clamp.
    if (!parameterFor(deiMotorFla))
        return;
    // With limits 4..9, a value of 12 is stored as 9 and a value of 2 as 4.
    const FixedPoint value = getParameterValue(slot, column, false);
    // Stored as an edit would store it: a change of the setting column in use marks the project.
    setParameterValue(slot, column, true, qMax(s.motorFlaMinimum, qMin(s.motorFlaMaximum, value)));
}

// The column updated is the one in use, selectedControlMode.
void updateMotorFlaLimits() { updateMotorFlaLimitsInColumn(programState().selectedControlMode); }

void refreshMotorFlaLimits() {
    updateMotorFlaLimits();
    // The second pass starts from the range, default and clamped value that the first pass stored.
    updateMotorFlaLimits();
}

}  // namespace kln2
