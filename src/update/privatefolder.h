#pragma once

#include <QString>

namespace kln2 {

// The folders the automatic update works in hold what it installs, so nobody but this user may be
// able to change them: not now, and not between a check and the use.

// Why `path` is not a folder of this user's alone; empty when it is. The folder must be a real
// folder (not a link) owned by this user and writable by nobody else. Every folder above it, with
// links resolved, must belong to this user or the superuser, and may be writable by others only
// with the sticky bit (as /tmp has it, where nobody may rename or remove another's entries).
QString privateFolderProblem(const QString &path);

// Makes `path` and the folders above it that are missing, each readable by this user alone from
// the moment it exists, then checks the result as privateFolderProblem() does. Returns the
// problem, empty when the folder is there and private.
QString makePrivateFolder(const QString &path);

// Removes the folder `path` and everything in it without ever following a link: a link inside is
// removed as a link, whatever it points to. Folders of this user's inside that are read-only are
// made writable through the folder itself, never through a name that could be a link, so nothing
// outside the folder changes. A mount inside is not crossed. True when the folder is gone.
bool removeFolderTree(const QString &path);

// A folder made new for one download, inside a private folder, readable by this user alone and
// removed (as removeFolderTree() does) when the object ends.
class DownloadFolder {
public:
    // `pattern` is a path ending in "XXXXXX", as mkdtemp takes it.
    explicit DownloadFolder(const QString &pattern);
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder &) = delete;
    DownloadFolder &operator=(const DownloadFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    QString m_path;
};

}  // namespace kln2
