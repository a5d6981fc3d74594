#pragma once

// The firmware versions and drive models the program knows, the constant rating table, the
// Motor FLA limits, and the translations between frame ratings, model positions and names.

#include "drivemodel/modeltypes.h"

#include <QString>

#include <array>

namespace kln2 {

// One row of ModelRatingTable.
struct TModelRating {
    FixedPoint NominalVoltage = 0;
    FixedPoint DefaultCtValue = 0;
    FixedPoint RatedCurrent = 0;
    FixedPoint LineFrequency = 0;
    FixedPoint ServiceFactor = 0;
};

// Rows 1..21, one per model; row 0 is never used.
extern const std::array<TModelRating, 22> ModelRatingTable;

// Fills FlashTable (19 versions) and InverterTable (21 models); once, after the first build.
void BuildFirmwareList();
void BuildModelList();

void AddFirmwareVersion(int Index, qint32 Number, const QString &Name, const QString &Display);
// Maximum -1 means Maximum := Minimum; an empty Display means Display := Name.
void AddDriveModel(int Index, qint32 Minimum, const QString &Name, const QString &Display, qint32 Maximum);

// Rated current of model 1..21 as a whole number; 65535 for any other model.
qint32 RatedCurrentOfModel(int Model);
// The first model whose frame-rating range holds FrameRating; Default when none does.
int ModelIndexOf(qint32 FrameRating, int Default);
// "KLN2-18" (or with Rest "Soft Starter") for frame rating 18; "UNKNOWN" when no model holds it.
QString ModelNamePart(qint32 FrameRating, bool Rest);
QString ModelNameOf(qint32 FrameRating);
// The frame rating of the model with that short name; 0 for "QS-KLN"; -1 when none matches.
qint32 FrameRatingOf(const QString &Name);
int ModelClassOf(qint32 FrameRating);
// The selected model and the connected drive (its frame rating as identified) share a class.
bool IsSameModelClass(qint32 ScanFrameRating);

// The main window caption and the Motor FLA limits of the selected model (no parameter touched).
void ApplyModelRatings();
// RatedCurrent x Fraction / ServiceFactor to the nearest whole ampere (as fixed point).
FixedPoint MotorFlaLimit(FixedPoint RatedCurrent, FixedPoint Fraction, FixedPoint ServiceFactor);
void SetMotorFlaLimits(bool Apply, FixedPoint RatedCurrent, FixedPoint ServiceFactor);
// Recomputes the limits from the Frame Rating and Service Factor values of Column and clamps
// that column's Motor FLA into them. A frame rating outside 10..1500 or a service factor that
// is no list item above 0 cannot be trusted: the selected model's ratings stand in for it.
void UpdateMotorFlaLimitsInColumn(int Column);
void UpdateMotorFlaLimits();
// UpdateMotorFlaLimits run twice: the limits and the Motor FLA value of the setting column in
// use, after the tables were rebuilt, a file was loaded or a read was abandoned.
void RefreshMotorFlaLimits();

}  // namespace kln2
