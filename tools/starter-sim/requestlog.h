#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line of the request log.
struct LogEntry {
    int node = 0;
    int function = 0;
    int address = -1;               // -1: the request names no register
    int count = -1;
    bool write = false;             // `values` holds the words written
    std::vector<uint16_t> values;
    std::string reply = "none";     // "ok", "exception" or "none"
    int exception = 0;
    std::vector<std::string> faults;
    std::string note;               // why a write was refused, or what else happened
};

// Writes every request as one JSON line, each line with a single write so that a test can
// read the file while the simulator runs and never sees half a line:
// {"time_ms":12.5,"node":1,"function":16,"address":1072,"count":1,"values":[7319],"reply":"ok"}
class RequestLog {
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog &) = delete;
    RequestLog &operator=(const RequestLog &) = delete;

    // Truncates or creates the file; false with errno set when it cannot.
    bool open(const std::string &path);
    void write(const LogEntry &entry);

private:
    int m_fd = -1;
};
