/*
 * Tells a new version of the control file from the last one seen by a stamp made of existence,
 * inode, size and modification time in nanoseconds, and reads each new version whole, dropping a
 * trailing CR from each line.
 */
#include "controlfile.h"

#include <fstream>
#include <sys/stat.h>

bool ControlFile::takeNewVersion(std::vector<std::string> &lines) {
    Stamp now;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        now.exists = true;
        now.inode = st.st_ino;
        now.size = st.st_size;
        now.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    if (now == m_seen)
        return false;
    m_seen = now;
    lines.clear();
    if (!now.exists)
        return true;
    std::ifstream in(m_path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}
