#include "widgets/instrumentscale.h"

#include <cmath>

namespace kln2 {

namespace {

// Decimals enough for a step (2.5 needs one more than 2).
int stepDecimals(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double digits = -std::floor(std::log10(step) + 1e-9);
    return std::max(0, int(digits) + (std::fmod(step / power, 1.0) > 1e-9 ? 1 : 0));
}

}  // namespace

InstrumentScale makeInstrumentScale(double minimum, double maximum, int maxMajors, int maxDecimals) {
    InstrumentScale scale;
    const double span = maximum - minimum;
    if (!(span > 0) || !std::isfinite(span) || maxMajors < 1)
        return scale;
    const double rough = span / maxMajors;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    static constexpr struct {
        double factor;
        int minors;
    } kSteps[] = {{1, 5}, {2, 4}, {2.5, 5}, {5, 5}};
    // The finest step that gives at most maxMajors divisions and needs no more decimals than
    // allowed; ten times the power always fits the divisions, and a power of ten at or above 1
    // always fits the decimals.
    for (double p = power; scale.step == 0; p *= 10) {
        for (const auto &s : kSteps) {
            const double step = s.factor * p;
            if (step < rough * (1 - 1e-9) || (maxDecimals >= 0 && stepDecimals(step) > maxDecimals))
                continue;
            scale.step = step;
            scale.minorPerMajor = s.minors;
            break;
        }
    }
    scale.decimals = stepDecimals(scale.step);
    const double first = std::ceil(minimum / scale.step - 1e-9) * scale.step;
    for (double v = first; v <= maximum + scale.step * 1e-9; v += scale.step) {
        // Stepping accumulates error; round to the step's grid.
        const double snapped = std::round(v / scale.step) * scale.step;
        scale.majors << (std::abs(snapped) < scale.step * 1e-9 ? 0.0 : snapped);
        if (scale.majors.size() > maxMajors + 1)
            break;
    }
    return scale;
}

QString instrumentLabel(double value, int decimals) {
    const double shown = std::abs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
    return QString::number(shown, 'f', decimals);
}

}  // namespace kln2
