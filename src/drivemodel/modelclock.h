#pragma once

#include <QDateTime>

namespace kln2 {

// The computer's clock as the model reads it (the calendar parameters take the current date
// and time). Tests install a fixed clock.
class ModelClock {
public:
    virtual ~ModelClock() = default;
    virtual QDateTime currentDateTime() const = 0;
};

// The clock in force. Without an installed one the local system time is used.
const ModelClock &modelClock();
// Installs a clock (not owned); nullptr restores the system time.
void installModelClock(const ModelClock *clock);
// Whether a clock is installed (otherwise the system time is read).
bool modelClockInstalled();

// Always shows the time it was given.
class FixedModelClock final : public ModelClock {
public:
    explicit FixedModelClock(const QDateTime &time) : m_time(time) {}
    void setTime(const QDateTime &time) { m_time = time; }
    QDateTime currentDateTime() const override { return m_time; }

private:
    QDateTime m_time;
};

// Installs a clock for the lifetime of the guard and restores the previous one.
class ModelClockGuard {
public:
    explicit ModelClockGuard(const ModelClock *clock);
    ~ModelClockGuard();
    ModelClockGuard(const ModelClockGuard &) = delete;
    ModelClockGuard &operator=(const ModelClockGuard &) = delete;

private:
    const ModelClock *m_previous;
};

}  // namespace kln2
