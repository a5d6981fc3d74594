#include "diagnostics/statuspoll.h"

#include "comm/drivelink.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/randomsource.h"
#include "foundation/zanshared.h"

namespace kln2 {

namespace {

constexpr int kFaultRecords = 3;
constexpr int kWordsPerRecord = 3;
constexpr int kLastWordOfFirstRequest = 6;
constexpr int kPollPauseMs = 250;

bool cancelled(const bool *Cancel) { return Cancel && *Cancel; }

}  // namespace

QList<QList<TZanArrayToRegister>> FaultHistoryRequests(quint16 FirstRegister) {
    QList<QList<TZanArrayToRegister>> requests;
    QList<TZanArrayToRegister> batch;
    for (int record = 0; record < kFaultRecords; ++record) {
        const int firstWord = record * kWordsPerRecord + 1;
        const int lastWord = firstWord + kWordsPerRecord - 1;
        const int registers = int(batch.size()) + kWordsPerRecord;
        if (!batch.isEmpty() && (registers > kMaxChainRegisters || lastWord > kLastWordOfFirstRequest)) {
            requests << batch;
            batch.clear();
        }
        for (int word = firstWord; word <= lastWord; ++word)
            batch << TZanArrayToRegister{quint16(word - 1), quint16(FirstRegister + word - 1)};
    }
    requests << batch;
    return requests;
}

bool ReadFaultWords(DriveLink &Link, int Node, const QList<TZanArrayToRegister> &Map, const bool *Cancel, TFaultWords &Words,
                    bool Demo) {
    if (cancelled(Cancel))
        return false;
    // Only the demo makes up a history; a poll in offline view still reads the starter's.
    if (Demo) {
        for (const TZanArrayToRegister &entry : Map)
            if (entry.ArrayIndex < kFaultWordCount)
                Words[size_t(entry.ArrayIndex) + 1] = quint16(randomSource().Random(255));
        return true;
    }
    // The map's array indices count the words from 0; the words are kept from 1.
    return ReadScatteredRegisters(Link, Node, Map, int(Map.size()), Cancel,
                                  std::span<quint16>(Words.data() + 1, kFaultWordCount));
}

bool ReadStatusOf(DriveLink &Link, int Node, const bool *Cancel, TFaultWords &Words, const StatusProgress &Progress,
                  bool Demo) {
    const auto progress = [&](int position) {
        if (Progress)
            Progress(position);
    };
    progress(0);
    if (!ReadSignalDependencies(Link, Node, Cancel))
        return false;
    progress(2);
    if (!ReadChannelScaling(Link, Node, 1, true, Cancel))
        return false;
    progress(4);
    State().ScalingCache.Selector = 1;
    SelectScalingColumn();
    int position = 4;
    for (const auto &request : FaultHistoryRequests(State().SpecialRegisters[srLatestFault])) {
        progress(++position);
        if (!ReadFaultWords(Link, Node, request, Cancel, Words, Demo))
            return false;
    }
    if (!ReadStatusBlocks(Link, Node, 2 | 4, Cancel))
        return false;
    progress(6);
    DelayMs(kPollPauseMs, Cancel);
    return true;
}

}  // namespace kln2
