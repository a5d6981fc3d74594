#pragma once

// The monitor panel's plain side: the working state of its meters and of its polling loop,
// what the last setup-file read left, the stored meter settings and full scales, and the
// polling loop itself. No widgets: the loop reaches the panel only through the MonitorView it
// is handed, so a test can hand in its own; the program's state, link and bus owner through the
// program it is given.

#include "monitor/monitorsetupfile.h"
#include "monitor/monitorstate.h"

#include <QString>

#include <memory>
#include <optional>

namespace kln2 {

class Program;
class SettingsSection;

// What the polling needs from whoever shows it: the signal and node chosen for each meter
// (n 1..4), and where the units and the readings go.
class MonitorView {
public:
    virtual ~MonitorView() = default;
    // The signal slot of meter n, -1 for none.
    virtual int signalSlot(int n) const = 0;
    // The node meter n reads from; 0 leaves its channel inactive.
    virtual quint16 signalNode(int n) const = 0;
    // The units of meter n's signal, given at every pass.
    virtual void showUnits(int n, const QString &units) = 0;
    // A new reading of meter n, given as it is read. A view that draws at its own pace keeps
    // it (and what it needs of the readings before it) until then.
    virtual void showReading(int n, const MeterReading &reading) = 0;
    virtual void setSignalSelectorsEnabled(bool enabled) = 0;
    virtual void resetAllGauges() = 0;
    virtual void resetChartTimeAxes() = 0;
};

class MonitorController {
public:
    explicit MonitorController(Program &program);
    ~MonitorController();
    MonitorController(const MonitorController &) = delete;
    MonitorController &operator=(const MonitorController &) = delete;

    MonitorStateData &state() { return m_state; }
    const MonitorStateData &state() const { return m_state; }
    // What the last setup-file read left (kept from one load to the next).
    const MonitorFileState &setupFile() const { return m_setupFile; }
    // The panel's settings store ("SOFTWARE\QUENDERSTALL\KLN2\MON\SETTINGS").
    SettingsSection &settings() { return *m_settings; }

    // --- meter settings (n 1..4)
    // Reads meter n's stored settings, corrected into their ranges.
    void readMeterSettings(int n);
    void writeMeterSettings(int n);
    MeterSettings meterSettings(int n) const;
    void setMeterSettings(int n, const MeterSettings &settings);

    // --- setup file
    // Asks for the name to save a setup under: the file dialog, the ".KLN2M" extension put
    // right (with a word when another was typed), and the question before an existing file is
    // replaced. Nothing when the user gave up.
    std::optional<QString> chooseSetupFileToSave() const;
    // Asks for a setup file and reads it (both passes) into setupFile(). True when it was read
    // whole; every other outcome has been shown.
    bool loadSetupFile();
    // Ends a load under way before its next line: the file is closed, the load gives False and
    // says nothing more. Nothing happens when no load runs.
    void cancelSetupLoad();

    // --- polling
    bool isMultiDropLink() const;
    bool stopRequested() const;
    void requestStop();
    // "Monitor On": refuses offline or on an unscanned network, sets up a channel per meter,
    // reads each channel's scaling and then polls the meters in turn until a stop is
    // requested. Each pass pumps events, so the panel's commands act in its middle.
    void run(MonitorView &view);

    // The status line's text for the state of the demo, the loop and the link.
    QString statusText() const;

private:
    bool readSignalScaling(MonitorView &view, int n);
    void commFailed(MonitorView &view);
    // The common end of a run: trigger off, gauges zeroed, selectors enabled.
    void endOfRun(MonitorView &view);
    void loop(MonitorView &view);

    Program &m_program;
    MonitorStateData m_state;
    MonitorFileState m_setupFile;
    bool m_loadingSetup = false;
    std::unique_ptr<SettingsSection> m_settings;
};

}  // namespace kln2
