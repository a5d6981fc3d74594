#pragma once

#include <QtGlobal>

#include <array>
#include <memory>

namespace kln2 {

inline constexpr int kTrendChannels = 6;

// One captured pass: the six channels' values (fixed point, 10000 = 1.0) and when it was taken.
struct TTrendSample {
    std::array<qint64, kTrendChannels> Values{};
    double Time = 0;  // days, see trendtime.h
};

// The last 50,000 captured passes, the source of the CSV export. The storage is allocated once
// when the ring is made; pushing, resetting and walking never allocate. Indices are 1-based.
class TSampleRing {
public:
    static constexpr int kCapacity = 50000;

    TSampleRing();
    TSampleRing(const TSampleRing &) = delete;
    TSampleRing &operator=(const TSampleRing &) = delete;

    // Writes at the end; a full ring drops its oldest sample.
    void PushSample(const TTrendSample &sample);
    static int NextRingIndex(int index) { return index >= kCapacity ? 1 : index + 1; }
    // Start and end back to 1. The caller clears SampleCount as well (see Clear).
    void ResetSampleBuffer() { m_intXlsDataStart = m_intXlsDataEnd = 1; }
    void Clear() {
        ResetSampleBuffer();
        SampleCount = 0;
    }
    const TTrendSample &At(int index) const { return m_samples[size_t(index - 1)]; }

    // The SampleCount samples from the oldest on.
    template <typename F>
    void ForEachOldestFirst(F &&f) const {
        int index = m_intXlsDataStart;
        for (int i = 0; i < SampleCount; ++i) {
            f(At(index));
            index = NextRingIndex(index);
        }
    }

    int m_intXlsDataStart = 1;
    int m_intXlsDataEnd = 1;
    int SampleCount = 0;

private:
    std::unique_ptr<TTrendSample[]> m_samples;
};

}  // namespace kln2
