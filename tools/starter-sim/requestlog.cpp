/*
 * Turns each LogEntry into one JSON object on its own line and appends it to a log file that open
 * empties first. Fields with a "none" value are left out: negative address and count, values on
 * reads, the exception code unless the reply is "exception", and empty faults or note. time_ms
 * counts from the first call of the local clock, which open makes.
 */
#include "requestlog.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

double millisecondsSinceStart() {
    // A function-local static is set on the first call only, so whichever call comes first fixes
    // time zero for all later readings.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

RequestLog::~RequestLog() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RequestLog::open(const std::string &path) {
    // O_TRUNC empties the log of an earlier run; O_APPEND puts every write at the current end of
    // the file.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    // Called only to start the clock, so time_ms counts from opening the log rather than from the
    // first request.
    millisecondsSinceStart();
    return m_fd >= 0;
}

void RequestLog::write(const LogEntry &e) {
    // Without a successful open, every entry is dropped silently.
    if (m_fd < 0)
        return;
    char time[32];
    // Three decimals: 12.5 ms becomes "12.500".
    std::snprintf(time, sizeof time, "%.3f", millisecondsSinceStart());
    std::string line = "{\"time_ms\":" + std::string(time) + ",\"node\":" + std::to_string(e.node) +
                       ",\"function\":" + std::to_string(e.function);
    if (e.address >= 0)
        line += ",\"address\":" + std::to_string(e.address);
    if (e.count >= 0)
        line += ",\"count\":" + std::to_string(e.count);
    // A write with no words still gives "values":[].
    if (e.write) {
        line += ",\"values\":[";
        for (size_t i = 0; i < e.values.size(); ++i) {
            if (i)
                line += ',';
            line += std::to_string(e.values[i]);
        }
        line += "]";
    }
    line += ",\"reply\":" + jsonString(e.reply);
    if (e.reply == "exception")
        line += ",\"exception\":" + std::to_string(e.exception);
    if (!e.faults.empty()) {
        line += ",\"faults\":[";
        for (size_t i = 0; i < e.faults.size(); ++i) {
            if (i)
                line += ',';
            line += jsonString(e.faults[i]);
        }
        line += "]";
    }
    if (!e.note.empty())
        line += ",\"note\":" + jsonString(e.note);
    line += "}\n";
    const char *data = line.data();
    size_t left = line.size();
    // A short write continues from where it stopped; an error or a zero return ends the attempt
    // without any report.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<size_t>(n);
    }
}
