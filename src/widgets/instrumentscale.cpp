#include "widgets/instrumentscale.h"

#include <cmath>

namespace kln2 {

InstrumentScale MakeInstrumentScale(double minimum, double maximum, int maxMajors) {
    InstrumentScale scale;
    const double span = maximum - minimum;
    if (!(span > 0) || !std::isfinite(span) || maxMajors < 1)
        return scale;
    const double rough = span / maxMajors;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    static constexpr struct {
        double factor;
        int minors;
    } kSteps[] = {{1, 5}, {2, 4}, {2.5, 5}, {5, 5}, {10, 5}};
    for (const auto &s : kSteps) {
        if (s.factor * power >= rough * (1 - 1e-9)) {
            scale.step = s.factor * power;
            scale.minorPerMajor = s.minors;
            break;
        }
    }
    // Decimals enough for the step (2.5 needs one more than 2).
    const double stepDigits = -std::floor(std::log10(scale.step) + 1e-9);
    scale.decimals = std::max(0, int(stepDigits) + (std::fmod(scale.step / power, 1.0) > 1e-9 ? 1 : 0));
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

QString InstrumentLabel(double value, int decimals) {
    const double shown = std::abs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
    return QString::number(shown, 'f', decimals);
}

}  // namespace kln2
