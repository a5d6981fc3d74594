#include "drivemodel/drivemodels.h"

#include "drivemodel/fixedtext.h"
#include "drivemodel/programstate.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/tablebuilder.h"

#include "platform/fatal.h"

#include <optional>

namespace kln2 {

namespace {

constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }

constexpr TModelRating rating(qint64 ct, qint64 rated) { return {fx(208), fx(ct), fx(rated), fx(60), fx(1)}; }

// Frame ratings a starter can really report; anything else comes from a broken file or link.
constexpr FixedPoint kLowestFrameRating = fx(10);
constexpr FixedPoint kHighestFrameRating = fx(1500);

}  // namespace

const std::array<TModelRating, 22> ModelRatingTable = {{
    {},
    rating(50, 10),     rating(25, 18),     rating(25, 28),     rating(50, 39),    rating(50, 48),
    rating(110, 62),    rating(110, 78),    rating(110, 92),    rating(110, 112),  rating(160, 150),
    rating(160, 160),   rating(200, 210),   rating(250, 275),   rating(330, 361),  rating(500, 450),
    rating(500, 550),   rating(700, 600),   rating(1000, 862),  rating(1000, 900), rating(1000, 1006),
    rating(1200, 1250),
}};

void AddFirmwareVersion(int Index, qint32 Number, const QString &Name, const QString &Display) {
    ProgramState &s = State();
    ++s.FlashCount;
    if (s.FlashCount > kMaxFlashVersions)
        fatalProgramError(QStringLiteral("Maximum number of flash versions exceeded."));
    if (Index < 0 || Index >= kMaxFlashVersions)
        fatalProgramError(QStringLiteral("Invalid flash version index."));
    FLASH_REC &rec = s.FlashTable[Index];
    rec.Num = static_cast<quint8>(Index);
    rec.FlashNum = Number;
    rec.FlashStr = Name;
    rec.FlashVersionDisplay = Display.trimmed().isEmpty() ? Name : Display;
    rec.boolUnit1500V = false;
    s.HighestFlashIndex = Index;
}

void BuildFirmwareList() {
    AddFirmwareVersion(0, 0, QStringLiteral("Standard Firmware"), QStringLiteral("Standard"));
    static constexpr qint32 kNumbers[] = {123, 124, 125, 126, 127, 128, 129, 130, 131,
                                          132, 133, 134, 137, 200, 300, 301, 400, 401};
    int index = 1;
    for (qint32 number : kNumbers) {
        const QString text = FormatVersionNumber(2, DivideRoundHalfEven(fx(number), 100));
        AddFirmwareVersion(index++, number, text, text);
    }
}

void AddDriveModel(int Index, qint32 Minimum, const QString &Name, const QString &Display, qint32 Maximum) {
    ProgramState &s = State();
    if (Index < 1 || Index > kMaxDriveModels)
        fatalProgramError(QStringLiteral("Invalid device model index."));
    ++s.InverterCount;
    INVERTER_REC &rec = s.InverterTable[Index];
    rec.Num = static_cast<quint8>(Index);
    rec.InvNum.Minimum = Minimum;
    rec.InvNum.Maximum = Maximum == -1 ? Minimum : Maximum;
    rec.InvStr = Name;
    rec.InvStrDisp = Display.isEmpty() ? Name : Display;
}

void BuildModelList() {
    AddDriveModel(1, 0, QStringLiteral("KLN2 Soft Starter"), QString(), 0);
    qint32 previous = 0;
    for (int model = 2; model <= kMaxDriveModels; ++model) {
        const qint32 rated = RatedCurrentOfModel(model);
        AddDriveModel(model, previous + 1, QStringLiteral("KLN2-%1 Soft Starter").arg(rated), QString(), rated);
        previous = rated;
    }
}

qint32 RatedCurrentOfModel(int Model) {
    if (Model < 1 || Model > kMaxDriveModels)
        return 65535;
    return static_cast<qint32>(ModelRatingTable[Model].RatedCurrent / kFixedOne);
}

int ModelIndexOf(qint32 FrameRating, int Default) {
    const ProgramState &s = State();
    const int count = qMin<int>(s.InverterCount, kMaxDriveModels);
    for (int model = 1; model <= count; ++model)
        if (s.InverterTable[model].InvNum.IsSameModel(FrameRating))
            return model;
    return Default;
}

QString ModelNamePart(qint32 FrameRating, bool Rest) {
    const QString unknown = QStringLiteral("UNKNOWN");
    const int model = ModelIndexOf(FrameRating, 0);
    if (model == 0)
        return unknown;
    const QString &name = State().InverterTable[model].InvStr;
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return unknown;
    const QString part = Rest ? name.mid(blank + 1) : name.left(blank);
    return part.isEmpty() ? unknown : part;
}

QString ModelNameOf(qint32 FrameRating) { return ModelNamePart(FrameRating, false); }

qint32 FrameRatingOf(const QString &Name) {
    const ProgramState &s = State();
    const int count = qMin<int>(s.InverterCount, kMaxDriveModels);
    for (int model = 1; model <= count; ++model) {
        const qint32 frame = s.InverterTable[model].InvNum.Maximum;
        if (Name.compare(ModelNameOf(frame), Qt::CaseInsensitive) == 0)
            return frame;
    }
    if (Name.compare(QLatin1String("QS-KLN"), Qt::CaseInsensitive) == 0)
        return s.InverterTable[1].InvNum.Maximum;
    return -1;
}

int ModelClassOf(qint32 FrameRating) {
    if (FrameRating == 1205 || (FrameRating >= 201 && FrameRating <= 240))
        return 1;
    if (FrameRating >= 400 && FrameRating <= 475)
        return 2;
    return 0;
}

bool IsSameModelClass(qint32 ScanFrameRating) {
    const int selected = ModelClassOf(State().SelectedFrameRating);
    return selected != 0 && selected == ModelClassOf(ScanFrameRating);
}

namespace {
const TModelRating &selectedModelRow() { return ModelRatingTable[ModelIndexOf(State().SelectedFrameRating, 1)]; }

PRM_REC *parameterFor(TDependencyIndex index) {
    ProgramState &s = State();
    const qint32 slot = s.DependencySlots[index];
    if (slot < 1 || slot > s.PrmCount)
        return nullptr;
    return s.PrmTable[slot].get();
}
}  // namespace

void ApplyModelRatings() {
    const TModelRating &row = selectedModelRow();
    SetMotorFlaLimits(false, row.RatedCurrent, row.ServiceFactor);
}

FixedPoint MotorFlaLimit(FixedPoint RatedCurrent, FixedPoint Fraction, FixedPoint ServiceFactor) {
    const FixedPoint product = DivideRoundHalfEven(RatedCurrent * Fraction, kFixedOne);
    const FixedPoint quotient = DivideRoundHalfEven(product * kFixedOne, ServiceFactor);
    return DivideRoundHalfEven(quotient, kFixedOne) * kFixedOne;
}

void SetMotorFlaLimits(bool Apply, FixedPoint RatedCurrent, FixedPoint ServiceFactor) {
    // A service factor of 0 or below would give no limits or inverted ones.
    if (ServiceFactor <= 0)
        return;
    ProgramState &s = State();
    if (s.SelectedFrameRating < 1) {
        s.MotorFlaMaximum = fx(1500);
        s.MotorFlaMinimum = fx(5);
    } else {
        s.MotorFlaMaximum = MotorFlaLimit(RatedCurrent, kFixedOne, ServiceFactor);
        s.MotorFlaMinimum = MotorFlaLimit(RatedCurrent, kFixedOne / 2, ServiceFactor);
    }
    if (!Apply)
        return;
    if (PRM_REC *fla = parameterFor(deiMotorFla)) {
        if (fla->Range_Step.Ranges.empty())
            fla->Range_Step.Ranges.resize(1);
        fla->Range_Step.Ranges.front().Minimum = s.MotorFlaMinimum;
        fla->Range_Step.Ranges.front().Maximum = s.MotorFlaMaximum;
        fla->Value_Index[kDefaultColumn] = MotorFlaLimit(RatedCurrent, kFixedOne / 2, ServiceFactor);
    }
}

namespace {

// The service factor that the Service Factor value of a column selects: the number in the
// text of its list item. No item, or no positive number there, gives nothing.
std::optional<FixedPoint> serviceFactorIn(const PRM_REC &rec, int column) {
    const int item = FindListItem(rec.ValueSTR, rec.Value_Index[column]);
    if (item < 0)
        return std::nullopt;
    const FixedPoint number = StrToFixedDef(rec.ValueSTR.STRARRAY[item + 1], 1, 0);
    if (number <= 0)
        return std::nullopt;
    return number;
}

}  // namespace

void UpdateMotorFlaLimitsInColumn(int Column) {
    if (Column < 0 || Column >= kValueColumns)
        return;
    ProgramState &s = State();
    const TModelRating &row = selectedModelRow();

    FixedPoint frameRating = row.RatedCurrent;
    if (const PRM_REC *frame = parameterFor(deiFrameRating)) {
        const FixedPoint value = frame->Value_Index[Column];
        if (value >= kLowestFrameRating && value <= kHighestFrameRating)
            frameRating = value;
    }
    FixedPoint serviceFactor = row.ServiceFactor;
    if (const PRM_REC *sf = parameterFor(deiServiceFactor))
        serviceFactor = serviceFactorIn(*sf, Column).value_or(row.ServiceFactor);

    SetMotorFlaLimits(true, frameRating, serviceFactor);

    const qint32 slot = DependencySlotOf(deiMotorFla);
    if (!parameterFor(deiMotorFla))
        return;
    const FixedPoint value = GetParameterValue(slot, Column, false);
    // Stored as an edit would store it: a change of the setting column in use marks the project.
    SetParameterValue(slot, Column, true, qMax(s.MotorFlaMinimum, qMin(s.MotorFlaMaximum, value)));
}

void UpdateMotorFlaLimits() { UpdateMotorFlaLimitsInColumn(State().SelectedControlMode); }

void RefreshMotorFlaLimits() {
    UpdateMotorFlaLimits();
    UpdateMotorFlaLimits();
}

}  // namespace kln2
