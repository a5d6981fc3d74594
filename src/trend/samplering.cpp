/*
 * A full ring overwrites its oldest sample and advances start, so the walk still covers
 * sampleCount samples.
 */
#include "trend/samplering.h"

#include <algorithm>

namespace kln2 {

SampleRing::SampleRing() : m_samples(new TrendSample[kCapacity]) {}

void SampleRing::pushSample(const TrendSample &sample) {
    m_samples[size_t(m_intXlsDataEnd - 1)] = sample;
    // End meeting start with samples stored means the ring is full, for example after 50,000
    // pushes.
    if (m_intXlsDataEnd == m_intXlsDataStart && sampleCount > 0)
        m_intXlsDataStart = nextRingIndex(m_intXlsDataStart);
    m_intXlsDataEnd = nextRingIndex(m_intXlsDataEnd);
    sampleCount = std::min(sampleCount + 1, kCapacity);
}

}  // namespace kln2
