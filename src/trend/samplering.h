#pragma once

#include <QtGlobal>

#include <array>
#include <memory>

namespace kln2 {

inline constexpr int kTrendChannels = 6;

// One captured pass: the six channels' values (fixed point, 10000 = 1.0) and when it was taken.
struct TrendSample {
    std::array<qint64, kTrendChannels> values{};
    double time = 0;  // days, see trendtime.h
};

// The last 50,000 captured passes, the source of the CSV export. The storage is allocated once
// when the ring is made; pushing, resetting and walking never allocate. Indices are 1-based.
class SampleRing {
public:
    static constexpr int kCapacity = 50000;

    SampleRing();
    SampleRing(const SampleRing &) = delete;
    SampleRing &operator=(const SampleRing &) = delete;

    // Writes at the end; a full ring drops its oldest sample.
    void pushSample(const TrendSample &sample);
    static int nextRingIndex(int index) { return index >= kCapacity ? 1 : index + 1; }
    // Start and end back to 1. The caller clears sampleCount as well (see Clear).
    void resetSampleBuffer() { m_intXlsDataStart = m_intXlsDataEnd = 1; }
    void clear() {
        resetSampleBuffer();
        sampleCount = 0;
    }
    const TrendSample &at(int index) const { return m_samples[size_t(index - 1)]; }

    // The sampleCount samples from the oldest on.
    template <typename F>
    void forEachOldestFirst(F &&f) const {
        int index = m_intXlsDataStart;
        for (int i = 0; i < sampleCount; ++i) {
            f(at(index));
            index = nextRingIndex(index);
        }
    }

    int m_intXlsDataStart = 1;
    int m_intXlsDataEnd = 1;
    int sampleCount = 0;

private:
    std::unique_ptr<TrendSample[]> m_samples;
};

}  // namespace kln2
