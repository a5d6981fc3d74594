/*
 * Supplies the chance behind the demo values. randomSource returns the installed source if there
 * is one, else a uniform generator created on first use. RandomSourceGuard installs a source for
 * its lifetime and puts the previous pointer back, so guards nest.
 */
#include "drivemodel/randomsource.h"

#include <QRandomGenerator>

namespace kln2 {

namespace {

class UniformRandomSource final : public RandomSource {
public:
    int random(int range) override {
        if (range < 1)
            return 0;
        return int(QRandomGenerator::global()->bounded(range));
    }
};

RandomSource *g_installed = nullptr;

}  // namespace

RandomSource &randomSource() {
    static UniformRandomSource uniform;
    return g_installed ? *g_installed : uniform;
}

void installRandomSource(RandomSource *source) { g_installed = source; }

int ScriptedRandomSource::random(int range) {
    m_asked.push_back(range);
    if (range < 1 || m_script.empty())
        return 0;
    const int value = m_script.front();
    m_script.pop_front();
    // C++ % keeps the sign of the dividend: value -7 with range 5 gives -2, which the next line
    // turns into 3.
    const int n = value % range;
    return n < 0 ? n + range : n;
}

RandomSourceGuard::RandomSourceGuard(RandomSource *source) : m_previous(g_installed) {
    installRandomSource(source);
}

RandomSourceGuard::~RandomSourceGuard() { installRandomSource(m_previous); }

}  // namespace kln2
