// Feeds arbitrary bytes to the trend file reader as the playback does: the scan, then, when it
// said True, the load of every record into a chart and the sample ring, capped as the program
// caps it. Every question is answered by the input itself.
//
// Besides the sanitizers it checks that the load agrees with the scan:
// - a scan or load that returns False has said why (a load with no channel to draw excepted);
//   a scan that returns True showed at most the special-scaling question;
// - a whole load draws exactly the records the scan counted (up to the cap), one chart index
//   each, and the ring holds the newest of them in a consistent state, oldest first in time;
// - a load of millisecond records ends on the day the file was last written, as many midnights
//   after the first record as the scan counted;
// - no read leaves the file open.

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "platform/promptservice.h"
#include "trend/trendfile.h"
#include "trend/trendstate.h"
#include "trend/trendtime.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace kln2;

// Answers each question with a bit of the input's first byte: 0 the box's default, 1 its
// most cautious answer. Counts the boxes shown, the special-scaling question apart.
class InputAnswers final : public PromptService {
public:
    explicit InputAnswers(unsigned char bits) : m_bits(bits) {}
    PromptButton ask(const Prompt &prompt) override {
        if (prompt.text.startsWith(QLatin1String("This trend file contains special scaling")))
            ++scalingQuestions;
        else
            ++shown;
        const bool cautious = (m_bits >> (m_asked++ % 8)) & 1;
        return cautious ? escapeAnswer(prompt.buttons) : effectiveDefault(prompt);
    }
    int shown = 0;
    int scalingQuestions = 0;

private:
    unsigned char m_bits;
    unsigned m_asked = 0;
};

// A chart that counts what it is given and checks each call's arguments.
class CountingChart final : public TrendPlotSink {
public:
    void clearData() override {
        indexes = 0;
        lastTime = -1e300;
    }
    void beginUpdate() override {
        if (updating)
            std::abort();
        updating = true;
    }
    void endUpdate() override {
        if (!updating)
            std::abort();
        updating = false;
    }
    int addIndex(double time) override {
        if (!std::isfinite(time) || time < lastTime)
            std::abort();  // a chart's time runs forward
        lastTime = time;
        return ++indexes;
    }
    void setTimeRange(double xMin, double xMax) override {
        if (!(xMin <= xMax))
            std::abort();
    }
    void plotArray(int, FixedPoint, FixedPoint, FixedPoint, int SigSel) override {
        if (SigSel < 1 || SigSel > kTrendChannels || state->playbackSignalSlots[std::size_t(SigSel - 1)] <= 0)
            std::abort();
    }
    void checkLoadedValue(FixedPoint) override {}

    const TrendState *state = nullptr;
    int indexes = 0;
    double lastTime = -1e300;
    bool updating = false;
};

QString &fileName() {
    static QString name;
    return name;
}

void mustBeClosed() {
    if (fileState().sharedTextFile.isOpen())
        std::abort();
}

// The ring's indexes as pushing SampleCount samples into an empty ring leaves them.
void checkRing(const SampleRing &ring, int expected) {
    if (ring.sampleCount != std::min(expected, SampleRing::kCapacity))
        std::abort();
    const int end = expected % SampleRing::kCapacity + 1;
    const int start = expected < SampleRing::kCapacity ? 1 : end;
    if (ring.m_intXlsDataEnd != end || ring.m_intXlsDataStart != start)
        std::abort();
    double previous = -1e300;
    ring.forEachOldestFirst([&previous](const TrendSample &sample) {
        if (!std::isfinite(sample.time) || sample.time < previous)
            std::abort();
        previous = sample.time;
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    fileName() = dir.filePath(QStringLiteral("input.KLN2O"));
    initProgramState();
    rebuildParameterTables(0);
    buildFirmwareList();
    buildModelList();
    selectFirmwareAndModel(18, 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        QFile file(fileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    InputAnswers answers(size > 0 ? data[0] : 0);
    PromptServiceGuard guard(&answers);
    TrendState t;
    SampleRing ring;

    int records = -1;
    const bool scanned = scanTrendFile(t, programState(), fileState(), fileName(), 0, records);
    mustBeClosed();
    if (scanned != (answers.shown == 0) || answers.scalingQuestions > 1 || records < 0)
        std::abort();
    if (!scanned)
        return 0;
    const int wraps = t.trendMidnightWraps;
    if (wraps < 0 || wraps > records)
        std::abort();

    t.playbackRecordCount = records;
    CountingChart chart;
    chart.state = &t;
    const bool loaded = loadWholeTrendFile(t, ring, programState(), fileState(), fileName(), &chart);
    mustBeClosed();
    if (chart.updating)
        std::abort();

    bool anyChannel = false;
    for (int slot : t.playbackSignalSlots)
        anyChannel = anyChannel || slot > 0;
    if (!loaded) {
        // Nothing to draw is the one silent refusal.
        if (answers.shown == 0 && (records == 0 || anyChannel))
            std::abort();
        if (records == 0 && (chart.indexes != 0 || ring.sampleCount != 0))
            std::abort();
        return 0;
    }
    if (answers.shown != 0 || records == 0)
        std::abort();

    const int drawn = std::min(records, kMaxLoadedRecords);
    if (chart.indexes != drawn)
        std::abort();
    checkRing(ring, drawn);

    if (t.trendMsTimeFormat) {
        // The file date counts back from the file's last change; the records count forward again.
        const QDate written = QFileInfo(fileName()).lastModified().date();
        const double writtenDay = std::floor(dateTimeToDays(QDateTime(written, QTime(0, 0))));
        if (std::floor(t.playbackEndTime) != writtenDay || std::floor(t.playbackStartTime) != writtenDay - wraps)
            std::abort();
    }
    return 0;
}
