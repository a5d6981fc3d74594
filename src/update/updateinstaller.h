#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

namespace kln2 {

// One file to put in place: where its verified download is, the name it takes in the program
// folder (a base name), and the size and SHA-256 it must still have when it is copied there.
struct InstallFile {
    QString source;
    QString name;
    qint64 size = 0;
    QByteArray sha256;
};

// Puts downloaded update files in place of the program's files. Only a program folder the user
// can write is touched (a packaged install is left to the package manager).
//
// Every name is worked on as an entry of the program folder, never as a path that could lead
// elsewhere: each new file is copied beside its target under a name of its own, created new (a
// link or anything else already there is never written through) and checked against its SHA-256
// on the very bytes written. Then each existing entry of a served name is renamed aside as it
// stands (a file, or a link as a link) and the new file renamed into its place. A folder, a link
// to a folder or anything else that is no file in the way is not replaced: the install is
// refused. A failure part-way puts back exactly the entries that were there; what the install
// did not make, it does not remove. The backups stay, listed in a note in the private folder,
// until the new program has started and calls removeBackups().
//
// The note is the installer's own file: only the installer writes it, and whatever it holds when
// it is read back, nothing but a backup directly inside the program folder is ever deleted.
class UpdateInstaller {
public:
    UpdateInstaller(QString programFolder, QString privateFolder);
    ~UpdateInstaller();
    UpdateInstaller(const UpdateInstaller &) = delete;
    UpdateInstaller &operator=(const UpdateInstaller &) = delete;

    // True when a file can be created in the program folder.
    bool folderWritable() const;
    // Whether the files could be installed as the program folder stands now (names, and what is
    // in their way); false with the reason in error(). Changes nothing.
    bool check(const QList<InstallFile> &files);
    // Installs each file under its name in the program folder; false (with the reason in error())
    // when nothing was replaced.
    bool install(const QList<InstallFile> &files);
    // A file no longer matched its SHA-256 or size when it was copied into the program folder.
    bool mismatch() const { return m_mismatch; }
    QString error() const { return m_error; }
    // Undoes the last successful install (the new program could not be started): every entry
    // the install moved aside is put back and every file it added goes, as long as the program
    // folder still holds what the install left there. True when everything is back.
    bool rollBack();

    // False for the names the install makes for itself beside the program's files (backups,
    // new copies, the write probe): a file from the server never takes one of them.
    static bool installableName(const QString &name);
    // True when two names would be one on a folder that ignores case.
    static bool sameNameIgnoringCase(const QString &a, const QString &b);

    // Deletes the backups the last install listed in `privateFolder`, then the list. Only entries
    // directly inside `programFolder` whose names end in the backup suffix are ever deleted;
    // anything else the list names is ignored, and a list that is not a regular file, or in a
    // folder others could have written, is not read.
    static void removeBackups(const QString &privateFolder,
                              const QString &programFolder = QCoreApplication::applicationDirPath());
    // The paths of a backup list (its bytes as stored) that removeBackups() may delete: absolute,
    // clean, directly inside `programFolder`, with the backup suffix after a name. A list larger
    // than any install writes yields nothing.
    static QStringList backupsToRemove(const QByteArray &list, const QString &programFolder);
    static QString backupListFile(const QString &privateFolder);
    static QString backupSuffix();

    // Largest backup list read back; every file of the largest update with its full path fits.
    static constexpr qint64 kMaxBackupListBytes = 1024 * 1024;

private:
    enum class Entry { None, File, Link };
    struct Step {
        QString name;
        QByteArray target;  // the entry names, as the disk takes them
        QByteArray fresh;
        QByteArray backup;
        Entry old = Entry::None;
        unsigned mode = 0644;          // the new file's permissions
        bool freshMade = false;
        unsigned long long freshDevice = 0;
        unsigned long long freshInode = 0;
        bool movedAside = false;
        bool placed = false;
    };

    bool openFolder();
    bool plan(const QList<InstallFile> &files, QList<Step> &steps);
    bool copyVerified(const InstallFile &file, Step &step);
    bool stillOurs(const QByteArray &name, const Step &step) const;
    bool undo(QList<Step> &steps);
    bool writeBackupList(const QStringList &list);
    QStringList listedBackups() const;

    QString m_programFolder;
    QString m_privateFolder;
    int m_folder = -1;
    QString m_error;
    bool m_mismatch = false;
    QList<Step> m_installed;
    QStringList m_listBefore;
    bool m_listWritten = false;
};

}  // namespace kln2
