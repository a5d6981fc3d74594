#pragma once

// Counts the system calls and the sleeps (voluntary context switches) of the calling thread, so
// a benchmark can print how many a request costs: figures that do not depend on how busy the
// machine is. System calls are counted by the kernel's raw_syscalls:sys_enter tracepoint through
// perf_event_open, which needs root or a permissive perf_event_paranoid; without it the count
// is not available and says why.

#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace kln2::bench {

class SyscallCounter {
public:
    SyscallCounter() {
        const long id = tracepointId();
        if (id < 0) {
            m_why = "the raw_syscalls:sys_enter tracepoint is not readable (tracefs missing or not root)";
            return;
        }
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.config = std::uint64_t(id);
        // This thread only, on whichever CPU it runs.
        m_fd = int(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (m_fd < 0)
            m_why = std::string("perf_event_open: ") + std::strerror(errno);
    }
    ~SyscallCounter() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SyscallCounter(const SyscallCounter &) = delete;
    SyscallCounter &operator=(const SyscallCounter &) = delete;

    bool available() const { return m_fd >= 0; }
    const std::string &whyNot() const { return m_why; }

    // System calls this thread has entered so far, the read that asks included.
    std::uint64_t calls() const {
        std::uint64_t value = 0;
        if (m_fd < 0 || ::read(m_fd, &value, sizeof value) != ssize_t(sizeof value))
            return 0;
        return value;
    }

    // Times this thread has gone to sleep so far (getrusage, itself one system call).
    static long sleeps() {
        rusage usage;
        std::memset(&usage, 0, sizeof usage);
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

private:
    static long tracepointId() {
        for (const char *path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                                 "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
            if (FILE *file = std::fopen(path, "r")) {
                long id = -1;
                const bool read = std::fscanf(file, "%ld", &id) == 1;
                std::fclose(file);
                if (read)
                    return id;
            }
        }
        return -1;
    }

    int m_fd = -1;
    std::string m_why;
};

// What a stretch of work cost in system calls and sleeps, less what the counting itself costs.
// A stretch may leave out parts of itself (a benchmark's hooked waits) with exclude().
class SyscallTally {
public:
    explicit SyscallTally(const SyscallCounter &counter) : m_counter(counter) {}

    void begin() {
        m_sleeps0 = SyscallCounter::sleeps();
        m_calls0 = m_counter.calls();
    }
    // Ends the stretch and adds it to the totals: the calls after the read in begin up to the
    // read in end, less that read and the excluded parts; sleeps likewise less the excluded
    // parts'. The getrusage calls of begin and end lie outside the stretch.
    void end() {
        const std::uint64_t calls1 = m_counter.calls();
        const long sleeps1 = SyscallCounter::sleeps();
        m_calls += double(calls1 - m_calls0) - 1.0 - m_excludedCalls;
        m_sleeps += double(sleeps1 - m_sleeps0) - m_excludedSleeps;
        m_excludedCalls = 0;
        m_excludedSleeps = 0;
        ++m_stretches;
    }
    // Leaves `work` out of the stretch under way.
    template <typename Work>
    void exclude(Work &&work) {
        const long sleeps0 = SyscallCounter::sleeps();
        const std::uint64_t calls0 = m_counter.calls();
        work();
        const std::uint64_t calls1 = m_counter.calls();
        const long sleeps1 = SyscallCounter::sleeps();
        // The work's calls, both counter reads and both getrusage calls.
        m_excludedCalls += double(calls1 - calls0) + 3.0;
        m_excludedSleeps += double(sleeps1 - sleeps0);
    }

    double callsPerStretch() const { return m_stretches ? m_calls / m_stretches : 0; }
    double sleepsPerStretch() const { return m_stretches ? m_sleeps / m_stretches : 0; }

private:
    const SyscallCounter &m_counter;
    std::uint64_t m_calls0 = 0;
    long m_sleeps0 = 0;
    double m_excludedCalls = 0;
    double m_excludedSleeps = 0;
    double m_calls = 0;
    double m_sleeps = 0;
    int m_stretches = 0;
};

}  // namespace kln2::bench
