#pragma once

#include <QString>

#include <sys/types.h>

namespace kln2 {

// Folders of this user's alone: the program's temporary folder (the trend recording, the mails'
// PDFs, scratch files) and the folders the automatic update works in. Whoever else could write
// them could plant a link where the program writes, or swap a file between its writing and its
// use, so nobody but this user may be able to change them: not now, and not between a check and
// the use.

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

// The user's message for a folder that cannot be used as a private folder: which folder, why
// (`problem` as privateFolderProblem() gives it), and that nothing was written to it.
QString privateFolderRefusal(const QString &folder, const QString &problem);

// Whether a file may be made anew under `name` in the open folder `folder`, replacing what is
// there: nothing, a link (replaced, never followed) or a file the user may write. 0, or why not as
// an errno value: EISDIR for a folder, EACCES for a read-only file (a file the user made read-only
// stays as it is), EINVAL for a pipe, a device or a socket.
int replaceableEntry(int folder, const QByteArray &name);

// Which file a descriptor or an entry is.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool isValid() const { return inode != 0; }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// A private folder, held open while files are made in it: every file goes into the folder that
// was checked, whatever becomes of its name meanwhile. The one way the program makes files in its
// temporary folder.
//
//     PrivateFolder folder(path);
//     const int fd = folder.createFile(QStringLiteral("KLN2QSOSC.TMP"), O_WRONLY);
//     if (fd < 0)
//         showWarning(folder.error());
class PrivateFolder {
public:
    // Makes the folder and the folders above it that are missing, as makePrivateFolder() does,
    // and opens it when it is private.
    explicit PrivateFolder(const QString &path);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The open folder (-1 when it could not be used).
    int handle() const { return m_fd; }
    const QString &path() const { return m_path; }
    // In the user's words: why the folder cannot be used, or why the last file could not be made.
    const QString &error() const { return m_error; }

    // Makes the file `name` anew in the folder, readable and writable by the user alone, and
    // opens it (`flags`: O_WRONLY or O_RDWR). Whatever had the name before is removed first,
    // never followed: the file or link goes, not what a link points to; a folder or anything else
    // that is not a file stays and is refused. The file is created exclusively, so it is never
    // one that someone else made. The descriptor, or -1 with error() saying why.
    int createFile(const QString &name, int flags);

    // Whether the entry `name` is, right now, the file `file`: the same file, a regular one, this
    // user's and readable by nobody else.
    bool holds(const QString &name, const FileIdentity &file) const;

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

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
