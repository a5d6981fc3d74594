#include "trend/trendcontroller.h"

#include "comm/driveservices.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "trend/trendtime.h"

#include <QFileInfo>

namespace kln2 {

TrendController::TrendController(TrendLoopHost *Host)
    : m_acquisition(m_state, m_ring, nullptr, Host), m_recording(m_state) {}

// --- playback ---------------------------------------------------------------------------------

bool TrendController::scanFile(const QString &FileName) {
    m_state.TrendStop = false;
    int records = 0;
    const bool scanned = ScanTrendFile(m_state, FileName, 0, records);
    m_state.PlaybackRecordCount = records;
    return scanned && records >= 1;
}

bool TrendController::activateFileFirmware(const std::function<bool(int Flash)> &Proceed, bool *Switched) {
    ProgramState &s = State();
    if (Switched)
        *Switched = false;
    ResetCurrentChannelScaling();
    if (s.FileFrameRating == s.SelectedFrameRating && s.FileFlashNumber == s.SelectedFlashNumber)
        return true;
    int flash = -1;
    for (int i = 0; i < s.FlashCount; ++i)
        if (s.FlashTable[size_t(i)].FlashNum == s.FileFlashNumber) {
            flash = i;
            break;
        }
    if (flash < 0) {
        showWarning(QStringLiteral("Firmware Version not supported by program."));
        return false;
    }
    const int model = ModelIndexOf(s.FileFrameRating, 0);
    if (model == 0) {
        showWarning(QStringLiteral("KLN2 type not supported by program."));
        return false;
    }
    if (Proceed && !Proceed(flash))
        return false;
    SelectionOptions selection;
    selection.flashNumber = s.FileFlashNumber;
    selection.frameRating = s.FileFrameRating;
    selection.beforeRebuild = [] { ResetCurrentChannelScaling(); };
    SelectFirmwareAndModel(flash, model, selection);
    // The project belongs to the drive left behind: a later Save asks for a name.
    s.ProjectFileName.clear();
    if (Switched)
        *Switched = true;
    return true;
}

bool TrendController::loadFile(const QString &FileName, TrendPlotSink *Chart) {
    return LoadWholeTrendFile(m_state, m_ring, FileName, Chart);
}

bool TrendController::fileEndVisible(double XMax) const {
    return !(m_state.PlaybackEndTime >= XMax || m_state.PlaybackEndTime < 0);
}

std::optional<TrendController::TimeRange> TrendController::step(Step Kind, double XMin, double XMax) const {
    const TrendState &t = m_state;
    if (!t.TrendFileShown)
        return std::nullopt;
    double by = 0;
    switch (Kind) {
    case Step::Home:
        return TimeRange{t.TrendStartXMin, t.TrendStartXMax};
    case Step::FastReverse:
    case Step::Reverse:
        if (!(XMin > t.TrendStartXMin))
            return std::nullopt;
        by = Kind == Step::FastReverse ? -kFastStep : -kNormalStep;
        break;
    case Step::Forward:
    case Step::FastForward:
        if (fileEndVisible(XMax))
            return std::nullopt;
        by = Kind == Step::FastForward ? kFastStep : kNormalStep;
        break;
    }
    return TimeRange{XMin + by, XMax + by};
}

std::optional<TrendController::TimeRange> TrendController::barRange(int Position) const {
    const TrendState &t = m_state;
    if (t.PlaybackRecordCount <= 0)
        return std::nullopt;
    const double xMin = t.TrendStartXMin + (t.PlaybackEndTime - t.TrendStartXMin) / t.PlaybackRecordCount * Position;
    return TimeRange{xMin, xMin + t.TrendTimeSpan};
}

// --- demo -------------------------------------------------------------------------------------

void TrendController::startDemo(double Now, const std::array<bool, kTrendChannels> &Selected,
                                const std::array<int, kTrendChannels> &Slots) {
    TrendState &t = m_state;
    t.TrendDemoActive = true;
    ResetCurrentChannelScaling();
    t.TrendChartIndex = 0;
    t.TrendStartXMin = Now;
    t.TrendStartXMax = Now + t.TrendTimeSpan;
    for (size_t i = 0; i < size_t(kTrendChannels); ++i) {
        t.TrendChannelMaximum[i] = Selected[i] ? SignalMaximum(Slots[i]) : 0;
        t.TrendChannelMinimum[i] = Selected[i] ? SignalMinimum(Slots[i]) : 0;
    }
    t.PlaybackRecordCount = 0;
}

void TrendController::demoSweep(TrendPlotSink &Chart, const std::array<bool, kTrendChannels> &Selected) {
    ProgramState &s = State();
    s.TrendRunning = true;
    Chart.Osc1_BeginUpdate();
    m_state.TrendChartIndex = Chart.AddIndex(TrendNow());
    ResetCurrentChannelScaling();
    for (int n = 1; n <= 4; ++n) {
        const int slot = s.DependencySlots[size_t(n)];
        if (IsSignalSlot(slot) && Selected[size_t(n - 1)])
            Chart.Plot_Array(1, SignalMinimum(slot), SignalMaximum(slot), SignalValue(slot, true), n);
    }
    Chart.Osc1_EndUpdate();
}

// --- samples and closing ----------------------------------------------------------------------

void TrendController::exportCsv() {
    if (State().TrendRunning) {
        showWarning(QStringLiteral("Stop Trend Recorder first to save data."));
        return;
    }
    if (m_ring.SampleCount == 0) {
        showWarning(QStringLiteral("No data available."));
        return;
    }
    const ProgramState &s = State();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save CSV ");
    request.filters = {QStringLiteral("QS Trend Recorder Files (*.CSV)")};
    request.fileName = !s.ProjectFileName.isEmpty()      ? s.ProjectFileName
                       : !s.CurrentProjectName.isEmpty() ? s.CurrentProjectName
                                                         : QStringLiteral("KLN2 PROJECT.CSV");
    const auto chosen = chooseFile(request);
    if (!chosen)
        return;
    QString file = *chosen;
    const QFileInfo info(file);
    if (info.suffix() != QStringLiteral("CSV")) {
        showWarning(QStringLiteral("The Extension specified does not match the trend recorder's file extension, the "
                                   "program will automatically update the specified extension to the correct "
                                   "extension."));
        if (!info.suffix().isEmpty())
            file.chop(info.suffix().size() + 1);
        file += QStringLiteral(".CSV");
    }
    if (QFileInfo::exists(file) &&
        ask(PromptKind::Warning, QFileInfo(file).fileName() + QStringLiteral(" already exists!\rDo you want to replace it?"),
            pbYes | pbNo) != pbYes)
        return;
    WriteTrendCsvFile(m_state, m_ring, file);
}

void TrendController::closeRecording() {
    if (m_state.TrendRecording)
        m_recording.CloseWhileRecording();
    m_state.TrendRecording = false;
}

}  // namespace kln2
