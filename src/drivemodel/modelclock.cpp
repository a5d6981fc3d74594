/*
 * modelClock returns the installed clock or a function-local system clock; each guard remembers
 * the pointer it replaced and puts it back on destruction, so nested guards restore correctly only
 * when destroyed in reverse order.
 */
#include "drivemodel/modelclock.h"

namespace kln2 {

namespace {

class SystemModelClock final : public ModelClock {
public:
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
};

const ModelClock *g_installed = nullptr;

}  // namespace

const ModelClock &modelClock() {
    static const SystemModelClock system;
    return g_installed ? *g_installed : system;
}

void installModelClock(const ModelClock *clock) { g_installed = clock; }

bool modelClockInstalled() { return g_installed != nullptr; }

ModelClockGuard::ModelClockGuard(const ModelClock *clock) : m_previous(g_installed) { installModelClock(clock); }

ModelClockGuard::~ModelClockGuard() { installModelClock(m_previous); }

}  // namespace kln2
