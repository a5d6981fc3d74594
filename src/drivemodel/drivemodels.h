#pragma once

// The firmware versions and drive models the program knows, the constant rating table, the
// Motor FLA limits, and the translations between frame ratings, model positions and names.

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"

#include <QString>

#include <array>

namespace kln2 {

// One row of ModelRatingTable.
struct ModelRating {
    FixedPoint nominalVoltage = 0;
    FixedPoint defaultCtValue = 0;
    FixedPoint ratedCurrent = 0;
    FixedPoint lineFrequency = 0;
    FixedPoint serviceFactor = 0;
};

// Rows 1..21, one per model; row 0 is never used.
extern const std::array<ModelRating, 22> ModelRatingTable;

// Fills flashTable (19 versions) and inverterTable (21 models); once, after the first build.
void buildFirmwareList();
void buildModelList();

void addFirmwareVersion(int index, qint32 number, const QString &name, const QString &display);
// Maximum -1 means Maximum := Minimum; an empty Display means Display := Name.
void addDriveModel(int index, qint32 minimum, const QString &name, const QString &display, qint32 maximum);

// Rated current of model 1..21 as a whole number; 65535 for any other model.
qint32 ratedCurrentOfModel(int model);
// The first model whose frame-rating range holds `frameRating`; `fallback` when none does.
int modelIndexOf(qint32 frameRating, int fallback);
// "KLN2-18" (or with Rest "Soft Starter") for frame rating 18; "UNKNOWN" when no model holds it.
QString modelNamePart(qint32 frameRating, bool rest);
QString modelNameOf(qint32 frameRating);
// The frame rating of the model with that short name; 0 for "QS-KLN"; -1 when none matches.
qint32 frameRatingOf(const QString &name);
int modelClassOf(qint32 frameRating);
// The selected model and the connected drive (its frame rating as identified) share a class.
bool isSameModelClass(qint32 scanFrameRating);

// The main window caption and the Motor FLA limits of the selected model (no parameter touched).
void applyModelRatings();
// ratedCurrent x Fraction / serviceFactor to the nearest whole ampere (as fixed point).
FixedPoint motorFlaLimit(FixedPoint ratedCurrent, FixedPoint fraction, FixedPoint serviceFactor);
void setMotorFlaLimits(bool apply, FixedPoint ratedCurrent, FixedPoint serviceFactor);
// Recomputes the limits from the Frame Rating and Service Factor values of Column and clamps
// that column's Motor FLA into them. A frame rating outside 10..1500 or a service factor that
// is no list item above 0 cannot be trusted: the selected model's ratings stand in for it.
void updateMotorFlaLimitsInColumn(int column);
void updateMotorFlaLimits();
// updateMotorFlaLimits run twice: the limits and the Motor FLA value of the setting column in
// use, after the tables were rebuilt, a file was loaded or a read was abandoned.
void refreshMotorFlaLimits();

}  // namespace kln2
