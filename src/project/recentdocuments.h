#pragma once

#include "platform/atomicfile.h"

#include <QList>
#include <QObject>
#include <QString>

class QStandardItemModel;

namespace kln2 {

// A gallery of the backstage view ("Recent Projects", "Current Folder", "Recent Folders"). Its
// groups hold the items, one file or folder each; its Tag chooses the picture of the items that
// are added to it (0 a document, 1 a folder). The galleries belong to the main window; the
// backstage shows each group in a list view.
class RecentGallery : public QObject {
    Q_OBJECT
public:
    // Roles of a gallery item besides its caption (Qt::DisplayRole).
    enum Role {
        HintRole = Qt::UserRole + 1,  // the full path: the item's identity
        DescriptionRole,              // the full path with its separators shown as " » "
        ImageIndexRole,               // the owning gallery's Tag when the item was made
        PinnedRole,                   // bool
    };

    explicit RecentGallery(QObject *parent = nullptr);

    qint32 tag = 0;

    // A gallery holds a handful of groups.
    int groupCount() const { return static_cast<int>(m_groups.size()); }
    QStandardItemModel *group(int index) const { return m_groups.value(index); }
    QStandardItemModel *addGroup();

private:
    QList<QStandardItemModel *> m_groups;
};

// The recent documents and recent folders of the backstage view, kept in the user's data folder
// between runs. A file added goes on top of the documents and its folder on top of the folders;
// each list keeps at most 10 entries.
class RecentDocuments {
public:
    static constexpr int kMaxItems = 10;

    RecentDocuments(RecentGallery *aRecentDocuments, RecentGallery *aCurrentFolder,
                               RecentGallery *aRecentPaths);

    // "KLN2DALTO_RecentDocuments.ini" in the user's data folder.
    static QString recentDocumentsFileName();

    // A larger file is not the program's: it is neither read nor replaced.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // A missing or unreadable file, or one that is not a regular file (a pipe, a device, a
    // folder) or is too large, leaves both lists empty; entries whose file or folder no longer
    // exists are dropped. LF, CR LF and a lone CR each end a line.
    void loadFromIniFile(const QString &aFileName);
    // The file is replaced only by a complete new one; on failure the old one stays as it was
    // and the result says why (notSavedText words it for the user). A file with lines that
    // could not be read is kept aside first; `keptAs` then names the copy (keptAsideText).
    FileWriteResult saveToIniFile(const QString &aFileName, QString *keptAs = nullptr) const;
    // Whether the lists differ from what the file held when they were last loaded or saved: a
    // file that would be written as it is read need not be written (it may be read-only).
    bool changedSinceStored() const;
    // "The list of recent documents could not be saved to <file>: <reason>."
    static QString notSavedText(const QString &aFileName, const QString &reason);
    // "The list of recent documents in <file> could not be read in full. The file as it was is
    // kept as <copy>."
    static QString keptAsideText(const QString &aFileName, const QString &copyName);

    void add(const QString &aFileName);

    QStandardItemModel *documents() const;
    QStandardItemModel *folders() const;

    // The first item of the group whose hint is Path (file names on Linux are case-sensitive);
    // -1 when none.
    static int findItem(const QStandardItemModel &group, const QString &path);
    // Adds Path (or finds it) and moves it to the top; at most kMaxItems stay.
    static void addItem(QStandardItemModel &group, int imageIndex, const QString &path);

private:
    // Each entry's path and pin, documents first, an empty entry after each list.
    using Entries = QList<std::pair<QString, bool>>;
    Entries entries() const;

    mutable Entries m_stored;  // the lists as last loaded or saved
    RecentGallery *m_fRecentDocuments;
    RecentGallery *m_fCurrentFolder;
    RecentGallery *m_fRecentPaths;
};

}  // namespace kln2
