/*
 * Runs one status poll in a fixed order: signal dependencies, channel scaling with selector 1, the
 * fault history words in the requests faultHistoryRequests builds, then the status blocks,
 * reporting progress between steps. Any step can end the poll with false, and the fault words land
 * in the caller's FaultWords, counted from 1.
 */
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

// A null cancel pointer means the poll cannot be cancelled.
bool cancelled(const bool *cancel) { return cancel && *cancel; }

}  // namespace

QList<QList<RegisterMapEntry>> faultHistoryRequests(quint16 firstRegister) {
    QList<QList<RegisterMapEntry>> requests;
    QList<RegisterMapEntry> batch;
    for (int record = 0; record < kFaultRecords; ++record) {
        const int firstWord = record * kWordsPerRecord + 1;
        const int lastWord = firstWord + kWordsPerRecord - 1;
        const int registers = int(batch.size()) + kWordsPerRecord;
        // Trace: records 1 and 2 give 3 and 6 registers and end at words 3 and 6, so they share a
        // list; record 3 ends at word 9, past word 6, so the first list is sent and a new one
        // begun.
        if (!batch.isEmpty() && (registers > kMaxChainRegisters || lastWord > kLastWordOfFirstRequest)) {
            requests << batch;
            batch.clear();
        }
        for (int word = firstWord; word <= lastWord; ++word)
            batch << RegisterMapEntry{quint16(word - 1), quint16(firstRegister + word - 1)};
    }
    // The last list is never empty here, since each record adds three entries after any flush.
    requests << batch;
    return requests;
}

bool readFaultWords(DriveLink &link, int node, const QList<RegisterMapEntry> &map, const bool *cancel, FaultWords &words,
                    bool demo) {
    if (cancelled(cancel))
        return false;
    // Only the demo makes up a history; a poll in offline view still reads the starter's.
    if (demo) {
        for (const RegisterMapEntry &entry : map)
            if (entry.arrayIndex < kFaultWordCount)
                words[size_t(entry.arrayIndex) + 1] = quint16(randomSource().random(255));
        return true;
    }
    // The map's array indices count the words from 0; the words are kept from 1.
    return readScatteredRegisters(link, node, map, int(map.size()), cancel,
                                  std::span<quint16>(words.data() + 1, kFaultWordCount));
}

bool readStatusOf(DriveLink &link, ProgramState &state, int node, const bool *cancel, FaultWords &words,
                  const StatusProgress &reportProgress, bool demo) {
    const auto progress = [&](int position) {
        if (reportProgress)
            reportProgress(position);
    };
    progress(0);
    if (!readSignalDependencies(link, node, cancel))
        return false;
    progress(2);
    if (!readChannelScaling(link, node, 1, true, cancel))
        return false;
    progress(4);
    // Selector 1 matches the channel scaling read with 1 just above.
    state.scalingCache.selector = 1;
    selectScalingColumn();
    int position = 4;
    // Progress goes 0, 2, 4, then one step per fault request (5 and 6 for the two requests), and 6
    // again after the status blocks.
    for (const auto &request : faultHistoryRequests(state.specialRegisters[srLatestFault])) {
        progress(++position);
        if (!readFaultWords(link, node, request, cancel, words, demo))
            return false;
    }
    if (!readStatusBlocks(link, node, 2 | 4, cancel))
        return false;
    progress(6);
    delayMs(kPollPauseMs, cancel);
    return true;
}

}  // namespace kln2
