#include "diagnostics/statuspoll.h"

#include "comm/drivelink.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/randomsource.h"
#include "foundation/delay.h"

namespace kln2 {

namespace {

constexpr int kFaultRecords = 3;
constexpr int kWordsPerRecord = 3;
constexpr int kLastWordOfFirstRequest = 6;
constexpr int kPollPauseMs = 250;

bool cancelled(const bool *Cancel) { return Cancel && *Cancel; }

}  // namespace

QList<QList<RegisterMapEntry>> faultHistoryRequests(quint16 FirstRegister) {
    QList<QList<RegisterMapEntry>> requests;
    QList<RegisterMapEntry> batch;
    for (int record = 0; record < kFaultRecords; ++record) {
        const int firstWord = record * kWordsPerRecord + 1;
        const int lastWord = firstWord + kWordsPerRecord - 1;
        const int registers = int(batch.size()) + kWordsPerRecord;
        if (!batch.isEmpty() && (registers > kMaxChainRegisters || lastWord > kLastWordOfFirstRequest)) {
            requests << batch;
            batch.clear();
        }
        for (int word = firstWord; word <= lastWord; ++word)
            batch << RegisterMapEntry{quint16(word - 1), quint16(FirstRegister + word - 1)};
    }
    requests << batch;
    return requests;
}

bool readFaultWords(DriveLink &Link, int Node, const QList<RegisterMapEntry> &Map, const bool *Cancel, FaultWords &Words,
                    bool Demo) {
    if (cancelled(Cancel))
        return false;
    // Only the demo makes up a history; a poll in offline view still reads the starter's.
    if (Demo) {
        for (const RegisterMapEntry &entry : Map)
            if (entry.arrayIndex < kFaultWordCount)
                Words[size_t(entry.arrayIndex) + 1] = quint16(randomSource().random(255));
        return true;
    }
    // The map's array indices count the words from 0; the words are kept from 1.
    return readScatteredRegisters(Link, Node, Map, int(Map.size()), Cancel,
                                  std::span<quint16>(Words.data() + 1, kFaultWordCount));
}

bool readStatusOf(DriveLink &Link, int Node, const bool *Cancel, FaultWords &Words, const StatusProgress &Progress,
                  bool Demo) {
    const auto progress = [&](int position) {
        if (Progress)
            Progress(position);
    };
    progress(0);
    if (!readSignalDependencies(Link, Node, Cancel))
        return false;
    progress(2);
    if (!readChannelScaling(Link, Node, 1, true, Cancel))
        return false;
    progress(4);
    programState().scalingCache.selector = 1;
    selectScalingColumn();
    int position = 4;
    for (const auto &request : faultHistoryRequests(programState().specialRegisters[srLatestFault])) {
        progress(++position);
        if (!readFaultWords(Link, Node, request, Cancel, Words, Demo))
            return false;
    }
    if (!readStatusBlocks(Link, Node, 2 | 4, Cancel))
        return false;
    progress(6);
    delayMs(kPollPauseMs, Cancel);
    return true;
}

}  // namespace kln2
