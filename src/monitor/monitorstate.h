#pragma once

// The monitor panel's working state and the plain rules of its meters: the current reading a
// meter is drawn from, the stored meter settings with their bounds, the chart time spans, the
// colours and the manual full scales. No widgets, and no single program-wide copy: the panel's
// controller owns the state and hands it to whoever reads or changes it.

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"
#include "monitor/monitorsetupfile.h"
#include "monitor/signalchannel.h"

#include <QRgb>
#include <QString>
#include <QStringList>

#include <array>

namespace kln2 {

class SettingsStore;

inline constexpr int kMeterTypeCount = 5;   // 0 gauge, 1 sliding scale, 2 LED display, 3 chart, 4 linear gauge
inline constexpr int kTimeSpanCount = 27;
inline constexpr int kScaleChannels = 6;    // the panel uses 1..4, the trend recorder all six
inline constexpr int kDefaultTimeSpan = 2;  // "3 sec"

// The one signal value being drawn.
struct CurrentReading {
    double minimum = 0;
    double maximum = 100.0;
    int decimals = 0;
    qint64 value = 0;  // fixed point
    QString text;      // empty: nothing to draw
};

// A value read for a meter's signal, with the range and decimals the signal had when it was read
// (its own starter's scaling column selected): what the polling loop hands on for each reading.
// The text is made only when the meter is drawn.
struct MeterReading {
    double minimum = 0;
    double maximum = 100.0;
    int decimals = 0;
    qint64 value = 0;  // fixed point
};

struct MonitorStateData {
    // --- the panel and its loop
    bool monitorPanelTrigger = false;
    quint16 monitorSignalFirmware = 1000;  // no firmware has this number: the first showing resets the selectors
    std::array<int, kMonitorMeters> monitorNodePicks{};
    bool monitorDemoRunning = false;
    std::array<SignalChannel, kMonitorMeters> monitorChannels{};
    CurrentReading currentReading;
    int demoMeter = 1;

    // --- meter settings, index meter - 1
    std::array<int, kMonitorMeters> meterType{};
    std::array<int, kMonitorMeters> ledColor{};
    std::array<int, kMonitorMeters> trendColor{};
    std::array<int, kMonitorMeters> timeSpan{};
    bool showMeterDialog = true;

    // --- manual scaling, index meter - 1; every full scale starts at 100.0, none in force
    std::array<FixedPoint, kScaleChannels> monitorFullScale = {100 * kFixedOne, 100 * kFixedOne, 100 * kFixedOne,
                                                               100 * kFixedOne, 100 * kFixedOne, 100 * kFixedOne};
    std::array<bool, kScaleChannels> monitorScaleActive{};
};

// The four stored settings of one meter: what the meter selection dialog is given and gives back.
struct MeterSettings {
    int meterType = 0;
    int ledColor = 0;
    int timeSpan = kDefaultTimeSpan;
    int trendColor = 0;
    bool operator==(const MeterSettings &) const = default;
};

// --- the current reading

// The upper end of a meter for a signal maximum: 0 gives 10; otherwise the maximum rounded
// to a whole number (halves to even) and raised to the next multiple of 10 (1.0 gives 10,
// 47.2 gives 50, 50 stays 50, below 0.5 gives 0).
double meterMaximumOf(FixedPoint signalMaximum);
// Fills the reading from a signal slot; demoMode asks for a generated value.
void loadSignalValue(CurrentReading &reading, int slot, bool demoMode);
// The same range, decimals and text for a value read from a channel's own starter.
void loadChannelValue(CurrentReading &reading, int slot, qint64 value);
// The range and decimals of the signal in a slot with a value read from a channel's own starter.
MeterReading meterReadingOf(int slot, qint64 value);
// The current reading for a meter reading: the same numbers with their text.
void loadMeterReading(CurrentReading &reading, const MeterReading &from);

// --- meter settings (settings store of the panel, section "MENU")

// Reads meter n's four settings (n 1..4) into Monitor, brings them into their ranges (a value
// out of range or negative takes its bound or default) and writes back what was corrected.
void readMeterSettings(SettingsStore &store, MonitorStateData &monitor, int n);
// Writes meter n's four settings as Monitor holds them.
void writeMeterSettings(SettingsStore &store, const MonitorStateData &monitor, int n);

// The 27 chart time spans: names and lengths in days.
const QStringList &timeSpanNames();
double timeSpanDays(int index);

// Segment colour of an LED colour index and line colour of a trend colour index.
QRgb ledColorOf(int index);
QRgb trendColorOf(int index);

// --- manual full scale

// The stored text of a full scale: "." and no grouping.
QString fullScaleStoreText(FixedPoint value);
// A stored text read back in any locale: with ".", then in the user's number format, else 100.0;
// always within 1..2000.
FixedPoint fullScaleFromStoreText(const QString &text);
// What the scaling edit makes of a value when it is left or accepted: within 1..2000.
FixedPoint clampFullScale(FixedPoint value);
// Reads the six stored full scales ("MSCALE1".."MSCALE6" of section "scaleLabel") into Monitor.
void readFullScales(SettingsStore &store, MonitorStateData &monitor);

}  // namespace kln2
