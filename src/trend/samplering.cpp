#include "trend/samplering.h"

#include <algorithm>

namespace kln2 {

TSampleRing::TSampleRing() : m_samples(new TTrendSample[kCapacity]) {}

void TSampleRing::PushSample(const TTrendSample &sample) {
    m_samples[size_t(m_intXlsDataEnd - 1)] = sample;
    if (m_intXlsDataEnd == m_intXlsDataStart && SampleCount > 0)
        m_intXlsDataStart = NextRingIndex(m_intXlsDataStart);
    m_intXlsDataEnd = NextRingIndex(m_intXlsDataEnd);
    SampleCount = std::min(SampleCount + 1, kCapacity);
}

}  // namespace kln2
