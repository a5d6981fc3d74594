/*
 * Holds the monitor panel's rules without widgets. It turns a signal slot into a reading range and
 * text, reads and writes each meter's stored settings with range correction, and maps time span
 * and colour indexes to values. It also converts manual full scales to and from stored text.
 * Readings take their minimum, maximum and decimals from the signal helpers by slot, so
 * loadSignalValue, loadChannelValue and meterReadingOf give one signal the same range.
 */
#include "foundation/fixedpoint.h"
#include "monitor/monitorstate.h"

#include "drivemodel/parametervalues.h"
#include "foundation/settingsstore.h"

#include <cmath>
#include <optional>

namespace kln2 {

namespace {

const QString kMenuSection = QStringLiteral("MENU");

// Seconds per time span, index for index with timeSpanNames; index 2 is the 3-second default.
constexpr int kSpanSeconds[kTimeSpanCount] = {1,   2,    3,    4,    5,    10,   20,   30,    40,
                                              50,  60,   120,  180,  240,  300,  600,  1200,  1800,
                                              2400, 3000, 3600, 7200, 10800, 14400, 18000, 36000, 86400};

// One setting: stored value, corrected into its range; the correction is written back.
int readBounded(SettingsStore &store, const QString &key, int defaultValue, int maximum, bool outOfRangeIsDefault) {
    const int stored = store.readInteger(kMenuSection, key, defaultValue);
    int value = stored;
    // A negative value always falls back to the default. A value above the maximum takes the
    // default or the maximum, depending on the flag. Example: with maximum 4 and stored 7, the
    // result is 4, or the default where outOfRangeIsDefault is set.
    if (value < 0 || (outOfRangeIsDefault && value > maximum))
        value = defaultValue;
    else if (value > maximum)
        value = maximum;
    // The value is written back only when it was corrected, so a valid stored value is never
    // rewritten.
    if (value != stored)
        store.writeInteger(kMenuSection, key, value);
    return value;
}

// The text is cleared here, and the callers make it again from the new value.
void fillFrom(CurrentReading &r, int slot) {
    r.text.clear();
    r.minimum = double(signalMinimum(slot)) / double(kFixedOne);
    r.maximum = meterMaximumOf(signalMaximum(slot));
    r.decimals = signalDecimals(slot);
}

}  // namespace

double meterMaximumOf(FixedPoint signalMaximum) {
    if (signalMaximum == 0)
        return 10;
    const double units = double(signalMaximum) / double(kFixedOne);
    // Example: 2.5 rounds to 2, then 10 * 0 + 10 gives 10. A maximum of -15 gives r / 10 = -1 and
    // r % 10 = -5, so the meter ends at -10.
    const qint64 r = qint64(std::nearbyint(units));  // the default rounding mode: halves to even
    return double(10 * (r / 10) + (r % 10 > 0 ? 10 : 0));
}

void loadSignalValue(CurrentReading &r, int slot, bool demoMode) {
    fillFrom(r, slot);
    r.value = signalValue(slot, demoMode);
    r.text = fixedToStr(r.decimals, 0, r.value);
}

void loadChannelValue(CurrentReading &r, int slot, qint64 value) {
    fillFrom(r, slot);
    r.value = value;
    r.text = fixedToStr(r.decimals, 0, r.value);
}

// Uses the same range rules as fillFrom, without text; loadMeterReading makes the text later.
MeterReading meterReadingOf(int slot, qint64 value) {
    return {double(signalMinimum(slot)) / double(kFixedOne), meterMaximumOf(signalMaximum(slot)), signalDecimals(slot),
            value};
}

void loadMeterReading(CurrentReading &r, const MeterReading &from) {
    r.minimum = from.minimum;
    r.maximum = from.maximum;
    r.decimals = from.decimals;
    r.value = from.value;
    r.text = fixedToStr(r.decimals, 0, r.value);
}

void readMeterSettings(SettingsStore &store, MonitorStateData &m, int n) {
    if (n < 1 || n > kMonitorMeters)
        return;
    const size_t i = size_t(n - 1);
    // The batch object lives until the function returns, spanning all four reads and any
    // corrections they write back.
    const SettingsBatch corrections;
    // Only the meter type turns an overlarge value into its default. The LED colour, time span and
    // trend colour are cut to their maximum instead.
    m.meterType[i] = readBounded(store, QStringLiteral("MONITORMTR%1").arg(n), 0, kMeterTypeCount - 1, true);
    m.ledColor[i] = readBounded(store, QStringLiteral("MONITORLEDC%1").arg(n), 0, 4, false);
    m.timeSpan[i] = readBounded(store, QStringLiteral("MONITORintTB%1").arg(n), kDefaultTimeSpan, kTimeSpanCount - 1, false);
    m.trendColor[i] = readBounded(store, QStringLiteral("MONITORSIGC%1").arg(n), 0, 4, false);
}

void writeMeterSettings(SettingsStore &store, const MonitorStateData &m, int n) {
    if (n < 1 || n > kMonitorMeters)
        return;
    const size_t i = size_t(n - 1);
    const SettingsBatch batch;
    store.writeInteger(kMenuSection, QStringLiteral("MONITORMTR%1").arg(n), m.meterType[i]);
    store.writeInteger(kMenuSection, QStringLiteral("MONITORLEDC%1").arg(n), m.ledColor[i]);
    store.writeInteger(kMenuSection, QStringLiteral("MONITORSIGC%1").arg(n), m.trendColor[i]);
    store.writeInteger(kMenuSection, QStringLiteral("MONITORintTB%1").arg(n), m.timeSpan[i]);
}

const QStringList &timeSpanNames() {
    static const QStringList names = {
        QStringLiteral("1 sec"),  QStringLiteral("2 sec"),  QStringLiteral("3 sec"),  QStringLiteral("4 sec"),
        QStringLiteral("5 sec"),  QStringLiteral("10 sec"), QStringLiteral("20 sec"), QStringLiteral("30 sec"),
        QStringLiteral("40 sec"), QStringLiteral("50 sec"), QStringLiteral("1 min"),  QStringLiteral("2 min"),
        QStringLiteral("3 min"),  QStringLiteral("4 min"),  QStringLiteral("5 min"),  QStringLiteral("10 min"),
        QStringLiteral("20 min"), QStringLiteral("30 min"), QStringLiteral("40 min"), QStringLiteral("50 min"),
        QStringLiteral("1 hr"),   QStringLiteral("2 hrs"),  QStringLiteral("3 hrs"),  QStringLiteral("4 hrs"),
        QStringLiteral("5 hrs"),  QStringLiteral("10 hrs"), QStringLiteral("24 hrs")};
    return names;
}

// An out-of-range index takes the nearest end: -3 gives the 1-second span and 40 gives the 24-hour
// span.
double timeSpanDays(int index) {
    // A second counts as 1.1574E-5 day, as the chart's time axis has always taken it.
    return double(kSpanSeconds[qBound(0, index, kTimeSpanCount - 1)]) * 1.1574E-5;
}

// Index 0, and any index outside 1..3 (including 4), gives green.
QRgb ledColorOf(int index) {
    switch (index) {
    case 1: return qRgb(255, 0, 0);
    case 2: return qRgb(0, 0, 255);
    case 3: return qRgb(255, 255, 0);
    default: return qRgb(0, 255, 0);
    }
}

// Unlike the LED colours, index 4 is green here, and 0 or any other index gives black.
QRgb trendColorOf(int index) {
    switch (index) {
    case 1: return qRgb(255, 0, 0);
    case 2: return qRgb(0, 0, 255);
    case 3: return qRgb(255, 255, 0);
    case 4: return qRgb(0, 255, 0);
    default: return qRgb(0, 0, 0);
    }
}

QString fullScaleStoreText(FixedPoint value) { return fixedToStr(2, 1, value); }

// Parsing twice with defaults -1 and -2 tells a parsed number from a failed parse: only a parsed
// value comes back the same both times.
FixedPoint fullScaleFromStoreText(const QString &text) {
    // Only a text that is no number gives back the default, so two defaults tell.
    const auto number = [&text](int flag) -> std::optional<FixedPoint> {
        const FixedPoint value = strToFixedDef(text, flag, -1);
        if (value == strToFixedDef(text, flag, -2))
            return value;
        return std::nullopt;
    };
    // "abc" gives 100.0, and "5000" gives 2000.0 after the bound.
    const FixedPoint value = number(1).value_or(number(0).value_or(100 * kFixedOne));
    return qBound<FixedPoint>(kFixedOne, value, 2000 * kFixedOne);
}

FixedPoint clampFullScale(FixedPoint value) {
    if (value > 2000 * kFixedOne)
        return 2000 * kFixedOne;
    if (value < kFixedOne)
        return kFixedOne;
    return value;
}

// A missing key reads as "100.0", which matches the starting full scale.
void readFullScales(SettingsStore &store, MonitorStateData &monitor) {
    for (int k = 1; k <= kScaleChannels; ++k)
        monitor.monitorFullScale[size_t(k - 1)] = fullScaleFromStoreText(
            store.readString(QStringLiteral("SCALE"), QStringLiteral("MSCALE%1").arg(k), QStringLiteral("100.0")));
}

}  // namespace kln2
