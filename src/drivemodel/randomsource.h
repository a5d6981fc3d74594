#pragma once

#include <deque>

namespace kln2 {

// Where the demo values of the monitoring windows draw their chance from. The program uses a
// uniform generator; tests install a script so that a demo run can be replayed exactly.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number 0 <= n < range; 0 for a range below 1.
    virtual int random(int range) = 0;
};

// The source in force. Without an installed one the process-wide uniform generator is used.
RandomSource &randomSource();
// Installs a source (not owned); nullptr restores the uniform generator.
void installRandomSource(RandomSource *source);

// Answers from a queue of numbers, each taken modulo the range asked for; an empty queue
// answers 0. Records the ranges asked for, so tests see how many draws were made.
class ScriptedRandomSource final : public RandomSource {
public:
    ScriptedRandomSource &then(int value) {
        m_script.push_back(value);
        return *this;
    }
    int random(int range) override;
    const std::deque<int> &askedRanges() const { return m_asked; }
    bool scriptDone() const { return m_script.empty(); }

private:
    std::deque<int> m_script;
    std::deque<int> m_asked;
};

// Installs a source for the lifetime of the guard and restores the previous one.
class RandomSourceGuard {
public:
    explicit RandomSourceGuard(RandomSource *source);
    ~RandomSourceGuard();
    RandomSourceGuard(const RandomSourceGuard &) = delete;
    RandomSourceGuard &operator=(const RandomSourceGuard &) = delete;

private:
    RandomSource *m_previous;
};

}  // namespace kln2
