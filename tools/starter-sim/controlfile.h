#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The control file a running test writes to change faults and registers. It is looked at
// before every request and on idle ticks; a new version (other inode, size or modification
// time, so a file replaced by rename always counts) is read whole.
class ControlFile {
public:
    explicit ControlFile(std::string path) : m_path(std::move(path)) {}

    // True once per new version of the file, with its lines. A missing file counts as an
    // empty one, so deleting it clears the faults it had set.
    bool takeNewVersion(std::vector<std::string> &lines);

    const std::string &path() const { return m_path; }

private:
    struct Stamp {
        bool exists = false;
        ino_t inode = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };

    std::string m_path;
    Stamp m_seen;
};
