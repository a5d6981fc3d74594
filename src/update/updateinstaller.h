#pragma once

#include <QString>
#include <QStringList>

namespace kln2 {

// Puts downloaded update files in place of the program's files. Only a program folder the user
// can write is touched (a packaged install is left to the package manager). Each file is first
// written beside its target, then every target is renamed to a backup and the new file renamed
// over it; a failure part-way puts every file back. The backups stay, listed in a note in the
// private folder, until the new program has started and calls removeBackups().
class UpdateInstaller {
public:
    UpdateInstaller(QString programFolder, QString privateFolder);

    // True when a file can be created in the program folder.
    bool folderWritable() const;
    // Installs each file under its base name in the program folder; false (with the reason in
    // error()) when nothing was replaced.
    bool install(const QStringList &files);
    QString error() const { return m_error; }

    // Deletes the backups the last install listed in `privateFolder`, then the list.
    static void removeBackups(const QString &privateFolder);
    static QString backupListFile(const QString &privateFolder);

private:
    QString m_programFolder;
    QString m_privateFolder;
    QString m_error;
};

}  // namespace kln2
