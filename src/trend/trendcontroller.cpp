/*
 * Ties the trend recorder's parts to one program. The controller owns the trend state and the
 * sample ring, and it passes both to the acquisition loop and the recording commands that it
 * builds in its constructor. Playback runs in order: scanFile, then activateFileFirmware, then
 * loadFile. Each step reads what the one before left in the trend state, such as the record count
 * and the file's firmware and starter type. The step and bar methods only compute chart ranges
 * from that state, the demo draws simulated channels, and exportCsv writes the ring out.
 */
#include "trend/trendcontroller.h"

#include "comm/driveservices.h"
#include "comm/program.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "trend/trendtime.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace kln2 {

// m_state and m_ring are declared before m_acquisition and m_recording, so they already exist when
// they are passed to those two here. The acquisition starts without a chart until setChart gives
// it one.
TrendController::TrendController(Program &program, TrendLoopHost *host)
    : m_program(program), m_acquisition(program, m_state, m_ring, nullptr, host), m_recording(program, m_state) {}

// --- playback ---------------------------------------------------------------------------------

bool TrendController::scanFile(const QString &fileName) {
    m_state.trendStop = false;
    int records = 0;
    const bool scanned = scanTrendFile(m_state, m_program.state(), m_program.files(), fileName, 0, records);
    m_state.playbackRecordCount = records;
    // A file that scans without error but holds no data record still gives false, so a caller that
    // checks the result never loads an empty file.
    return scanned && records >= 1;
}

bool TrendController::activateFileFirmware(const std::function<bool(int flash)> &proceed, bool *switched) {
    ProgramState &s = m_program.state();
    if (switched)
        *switched = false;
    resetCurrentChannelScaling();
    // Nothing needs switching when the file's frame rating and flash number are the selected ones.
    // The channel scaling has still been reset above.
    if (s.fileFrameRating == s.selectedFrameRating && s.fileFlashNumber == s.selectedFlashNumber)
        return true;
    int flash = -1;
    // Finds the flash table row that carries the file's flash number. That row index, not the
    // number itself, is what Proceed and selectFirmwareAndModel take.
    for (int i = 0; i < s.flashCount; ++i)
        if (s.flashTable[size_t(i)].flashNum == s.fileFlashNumber) {
            flash = i;
            break;
        }
    if (flash < 0) {
        showWarning(QStringLiteral("Firmware Version not supported by program."));
        return false;
    }
    const int model = modelIndexOf(s.fileFrameRating, 0);
    // An index of 0 is treated here as no model for the file's frame rating.
    if (model == 0) {
        showWarning(QStringLiteral("KLN2 type not supported by program."));
        return false;
    }
    // Proceed is asked only after both checks have passed, so the save question comes only when a
    // switch can really happen. An empty Proceed switches without asking.
    if (proceed && !proceed(flash))
        return false;
    SelectionOptions selection;
    selection.flashNumber = s.fileFlashNumber;
    selection.frameRating = s.fileFrameRating;
    // The switch resets the channel scaling once more, just before its rebuild.
    selection.beforeRebuild = [] { resetCurrentChannelScaling(); };
    selectFirmwareAndModel(flash, model, selection);
    // The project belongs to the drive left behind: a later Save asks for a name.
    s.projectFileName.clear();
    if (switched)
        *switched = true;
    return true;
}

bool TrendController::loadFile(const QString &fileName, TrendPlotSink *chart) {
    const bool loaded = loadWholeTrendFile(m_state, m_ring, m_program.state(), m_program.files(), fileName, chart);
    // playbackRecordCount comes from the scan. The progress window is hidden before the message is
    // shown.
    if (loaded && m_state.playbackRecordCount > loadedRecordCount()) {
        hideLoadProgress(m_state);
        showInformation(QStringLiteral("This trend file holds %1 records: only the first %2 were loaded.")
                            .arg(m_state.playbackRecordCount)
                            .arg(loadedRecordCount()));
    }
    return loaded;
}

bool TrendController::fileEndVisible(double xMax) const {
    // False while no end time is set (it is negative) or while the end lies at or right of XMax.
    // For example, end 10.5 with xMax 10.6 gives true.
    return !(m_state.playbackEndTime >= xMax || m_state.playbackEndTime < 0);
}

std::optional<TrendController::TimeRange> TrendController::step(Step kind, double xMin, double xMax) const {
    const TrendState &t = m_state;
    if (!t.trendFileShown)
        return std::nullopt;
    double by = 0;
    switch (kind) {
    case Step::Home:
        return TimeRange{t.trendStartXMin, t.trendStartXMax};
    case Step::FastReverse:
    case Step::Reverse:
        // Going back is refused once the left edge is at the file's start. A step that begins just
        // after the start can still pass it by less than one step.
        if (!(xMin > t.trendStartXMin))
            return std::nullopt;
        by = kind == Step::FastReverse ? -kFastStep : -kNormalStep;
        break;
    case Step::Forward:
    case Step::FastForward:
        if (fileEndVisible(xMax))
            return std::nullopt;
        by = kind == Step::FastForward ? kFastStep : kNormalStep;
        break;
    }
    // Both edges move by the same amount, so the width of the view is kept.
    return TimeRange{xMin + by, xMax + by};
}

std::optional<TrendController::TimeRange> TrendController::barRange(int position) const {
    const TrendState &t = m_state;
    // The bar counts the records loaded, and each position shows its record: spreading the
    // file's time evenly over the positions would put them inside a gap, where no record is.
    const std::vector<double> &times = t.playbackRecordTimes;
    if (times.empty())
        return std::nullopt;
    // The position is clamped to 1..size. With 3 records, position 0 gives times[0] and position 7
    // gives times[2].
    const double xMin = times[size_t(std::clamp(position, 1, int(times.size())) - 1)];
    return TimeRange{xMin, xMin + t.trendTimeSpan};
}

// --- demo -------------------------------------------------------------------------------------

void TrendController::startDemo(double now, const std::array<bool, kTrendChannels> &selected,
                                const std::array<int, kTrendChannels> &signalSlots) {
    TrendState &t = m_state;
    t.trendDemoActive = true;
    resetCurrentChannelScaling();
    t.trendChartIndex = 0;
    t.trendStartXMin = now;
    t.trendStartXMax = now + t.trendTimeSpan;
    // Unselected channels get a 0..0 range; selected ones take their signal's own limits.
    for (size_t i = 0; i < size_t(kTrendChannels); ++i) {
        t.trendChannelMaximum[i] = selected[i] ? signalMaximum(signalSlots[i]) : 0;
        t.trendChannelMinimum[i] = selected[i] ? signalMinimum(signalSlots[i]) : 0;
    }
    // With the count at 0, loadedRecordCount gives 0 while the demo runs.
    t.playbackRecordCount = 0;
}

void TrendController::demoSweep(TrendPlotSink &chart, const std::array<bool, kTrendChannels> &selected) {
    ProgramState &s = m_program.state();
    s.trendRunning = true;
    chart.beginUpdate();
    // The sweep is stamped with trendNow, not with the Now given to startDemo.
    m_state.trendChartIndex = chart.addIndex(trendNow());
    resetCurrentChannelScaling();
    // Channel n (1..4) reads its slot from dependencySlots[n] and its switch from selected[n-1].
    // Channels above 4 are never drawn by the demo.
    for (int n = 1; n <= 4; ++n) {
        const int slot = s.dependencySlots[size_t(n)];
        if (isSignalSlot(slot) && selected[size_t(n - 1)])
            chart.plotArray(1, signalMinimum(slot), signalMaximum(slot), signalValue(slot, true), n);
    }
    chart.endUpdate();
}

// --- samples and closing ----------------------------------------------------------------------

void TrendController::exportCsv() {
    // The export refuses while the recorder runs, so the ring does not change while it is being
    // written.
    if (m_program.state().trendRunning) {
        showWarning(QStringLiteral("Stop Trend Recorder first to save data."));
        return;
    }
    if (m_ring.sampleCount == 0) {
        showWarning(QStringLiteral("No data available."));
        return;
    }
    const ProgramState &s = m_program.state();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save CSV ");
    request.filters = {QStringLiteral("QS Trend Recorder Files (*.CSV)")};
    // The default name is the project file name, else the project name, else a fixed name.
    request.fileName = !s.projectFileName.isEmpty()      ? s.projectFileName
                       : !s.currentProjectName.isEmpty() ? s.currentProjectName
                                                         : QStringLiteral("KLN2 PROJECT.CSV");
    const auto chosen = chooseFile(request);
    if (!chosen)
        return;
    QString file = *chosen;
    const QFileInfo info(file);
    // The comparison is case-sensitive, so "x.csv" also gets the warning. "x.csv", "x.txt" and "x"
    // all end up as "x.CSV".
    if (info.suffix() != QStringLiteral("CSV")) {
        showWarning(QStringLiteral("The Extension specified does not match the trend recorder's file extension, the "
                                   "program will automatically update the specified extension to the correct "
                                   "extension."));
        if (!info.suffix().isEmpty())
            file.chop(info.suffix().size() + 1);
        file += QStringLiteral(".CSV");
    }
    // The replace question is asked about the corrected name. Any answer other than Yes cancels
    // the export.
    if (QFileInfo::exists(file) &&
        ask(PromptKind::Warning, QFileInfo(file).fileName() + QStringLiteral(" already exists!\rDo you want to replace it?"),
            pbYes | pbNo) != pbYes)
        return;
    // writeTrendCsvFile shows its own failure messages.
    writeTrendCsvFile(m_state, m_ring, file);
}

void TrendController::closeRecording() {
    // Only a recording in progress goes through closeWhileRecording. The flag is cleared in every
    // case.
    if (m_state.trendRecording)
        m_recording.closeWhileRecording();
    m_state.trendRecording = false;
}

}  // namespace kln2
