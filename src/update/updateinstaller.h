#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace kln2 {

// Puts downloaded update files in place of the program's files. Only a program folder the user
// can write is touched (a packaged install is left to the package manager). Each file is first
// written beside its target, then every target is renamed to a backup and the new file renamed
// over it; a failure part-way puts every file back. The backups stay, listed in a note in the
// private folder, until the new program has started and calls removeBackups().
//
// The note is the installer's own file: only the installer writes it, and whatever it holds when
// it is read back, nothing but a backup directly inside the program folder is ever deleted.
class UpdateInstaller {
public:
    UpdateInstaller(QString programFolder, QString privateFolder);

    // True when a file can be created in the program folder.
    bool folderWritable() const;
    // Installs each file under its base name in the program folder; false (with the reason in
    // error()) when nothing was replaced.
    bool install(const QStringList &files);
    QString error() const { return m_error; }

    // False for the names the install makes for itself beside the program's files (backups,
    // new copies, the write probe): a file from the server never takes one of them.
    static bool installableName(const QString &name);

    // Deletes the backups the last install listed in `privateFolder`, then the list. Only files
    // directly inside `programFolder` whose names end in the backup suffix are ever deleted;
    // anything else the list names is ignored, and a list that is not a regular file is not read.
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
    bool writeBackupList(const QStringList &backups);

    QString m_programFolder;
    QString m_privateFolder;
    QString m_error;
};

}  // namespace kln2
