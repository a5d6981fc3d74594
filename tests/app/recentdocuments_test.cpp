/*
 * Tests the recent-documents controller, which keeps three RecentGallery models (documents, the
 * current folder and folders) and saves them to and loads them from an INI-style text file. Each
 * test builds a fresh Galleries bundle, makes real files under the work folder with touch, and
 * checks the item roles, the order, the ten-entry cap and the exact bytes written. Later tests
 * feed it damaged, foreign, oddly named or unwritable files and check three things: what is
 * loaded, whether the old file is kept aside as "<name>.unreadable", and that the old content
 * survives a failed or killed save. The MainWindow tests check that the list is written when the
 * window is destroyed, and that the one message queued in prompts() is the one shown.
 */
#include "project/recentdocuments.h"

#include "app/appservices.h"
#include "comm/programmodules.h"
#include "app/mainwindow.h"
#include "support/testsupport.h"
#include "support/testprogram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardItem>
#include <QStandardItemModel>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kln2::test {
namespace {

// A failed open is only an expectation, so the test goes on; QFile::readAll on a file that is not
// open returns an empty array.
QByteArray readAll(const QString &fileName) {
    QFile f(fileName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return f.readAll();
}

// ASSERT_TRUE in a void helper returns from the helper only, so the calling test continues after a
// failed open. WriteOnly truncates any earlier content.
void writeAll(const QString &fileName, const QByteArray &bytes) {
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << fileName.toStdString();
    f.write(bytes);
}

// FileLivesInTheUsersDataFolder shows that the list's real file name lies under m_env.path()
// during a test, so the MainWindow tests write there and not into a real user's data.
class RecentDocumentsTest : public IsolatedTest {
protected:
    // The work folder is not made here; touch creates it and any subfolders on first use.
    void SetUp() override { m_root = m_env.file(QStringLiteral("work")); }

    // An existing file under the test folder.
    QString touch(const QString &relative) {
        // relative may hold subfolders and any character a file name can, including line breaks.
        const QString path = QDir(m_root).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Opening for writing creates an empty file, and QFile closes it when it goes out of
        // scope. The file must exist because loading drops entries whose file is gone.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }

    // Lists the full path (HintRole) of each row from top to bottom, so tests can compare order
    // and content in one check.
    QStringList hints(const QStandardItemModel *group) const {
        QStringList out;
        for (int i = 0; i < group->rowCount(); ++i)
            out << group->item(i)->data(RecentGallery::HintRole).toString();
        return out;
    }

    // Members are built in declaration order, so all three galleries exist before the controller
    // takes their addresses. The controller is destroyed first.
    struct Galleries {
        RecentGallery documents, current, paths;
        // Arguments in order: documents, current folder, folders.
        RecentDocuments controller{&documents, &current, &paths};
    };

    QString m_root;
};

TEST_F(RecentDocumentsTest, CreationGivesOneGroupToDocumentsAndFoldersAndNoneToTheCurrentFolder) {
    Galleries g;
    // Only documents and folders get a group; the current-folder gallery gets none.
    EXPECT_EQ(g.documents.groupCount(), 1);
    EXPECT_EQ(g.paths.groupCount(), 1);
    EXPECT_EQ(g.current.groupCount(), 0);
    EXPECT_EQ(g.documents.tag, 0);
    EXPECT_EQ(g.paths.tag, 1);
    EXPECT_EQ(g.current.tag, 1);
}

TEST_F(RecentDocumentsTest, FileLivesInTheUsersDataFolder) {
    // Static, so it needs no controller instance.
    const QString name = RecentDocuments::recentDocumentsFileName();
    EXPECT_TRUE(name.startsWith(m_env.path())) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("/KLN2DALTO_RecentDocuments.ini"))) << name.toStdString();
}

TEST_F(RecentDocumentsTest, AddedItemCarriesCaptionHintDescriptionAndPicture) {
    Galleries g;
    // Spaces in folder and file names are kept as they are in caption and description.
    const QString file = touch(QStringLiteral("site A/pump 3.KLN2S"));
    g.controller.add(file);

    const QStandardItem *doc = g.controller.documents()->item(0);
    EXPECT_EQ(doc->text(), QStringLiteral("pump 3.KLN2S"));
    EXPECT_EQ(doc->data(RecentGallery::HintRole).toString(), file);
    // Documents use picture 0 and folders picture 1.
    EXPECT_EQ(doc->data(RecentGallery::ImageIndexRole).toInt(), 0);
    EXPECT_FALSE(doc->data(RecentGallery::PinnedRole).toBool());
    const QString description = doc->data(RecentGallery::DescriptionRole).toString();
    // The description joins the path's parts with " » ". The second check shows that the root's
    // empty first part gives no leading separator.
    EXPECT_TRUE(description.endsWith(QStringLiteral(" » site A » pump 3.KLN2S"))) << description.toStdString();
    EXPECT_FALSE(description.startsWith(QStringLiteral(" » "))) << description.toStdString();

    const QStandardItem *folder = g.controller.folders()->item(0);
    EXPECT_EQ(folder->text(), QStringLiteral("site A"));
    // A document's folder is added with its full path as hint and its last part as caption.
    EXPECT_EQ(folder->data(RecentGallery::HintRole).toString(), QDir(m_root).filePath(QStringLiteral("site A")));
    EXPECT_EQ(folder->data(RecentGallery::ImageIndexRole).toInt(), 1);
}

TEST_F(RecentDocumentsTest, EleventhFileDropsTheFormerTenthAndKeepsTheOldest) {
    Galleries g;
    QStringList files;
    // Eleven files so that adding the last one overflows the ten-entry list by one.
    for (int i = 0; i < 11; ++i)
        files << touch(QStringLiteral("f%1.KLN2S").arg(i));
    for (int i = 0; i < 10; ++i)
        g.controller.add(files[i]);
    ASSERT_EQ(hints(g.controller.documents()).size(), 10);
    // Top to bottom f9 .. f0; once f10 is on top, f1 stands tenth and f0 eleventh.
    g.controller.add(files[10]);

    const QStringList after = hints(g.controller.documents());
    ASSERT_EQ(after.size(), 10);
    EXPECT_EQ(after.first(), files[10]);
    EXPECT_EQ(after.last(), files[0]) << "the oldest entry stays at the bottom";
    EXPECT_FALSE(after.contains(files[1])) << "the entry that stood tenth is dropped";
    // The eight entries between the new top and the kept oldest keep their relative order.
    EXPECT_EQ(after.mid(1, 8), (QStringList{files[9], files[8], files[7], files[6], files[5], files[4], files[3],
                                            files[2]}));
    // Every file lies in one folder: the folder list holds it once.
    EXPECT_EQ(hints(g.controller.folders()), QStringList{m_root});
}

TEST_F(RecentDocumentsTest, ReopeningMovesToTheTopWithoutDuplicateAndLetterCaseCounts) {
    Galleries g;
    // These two names differ only in letter case; touch creates both, so the file system keeps
    // them apart.
    const QString a = touch(QStringLiteral("a/Pump.KLN2S"));
    const QString lower = touch(QStringLiteral("a/pump.KLN2S"));
    const QString b = touch(QStringLiteral("b/fan.KLN2S"));
    g.controller.add(a);
    g.controller.add(b);
    // Re-adding moves a to the top instead of adding a second row.
    g.controller.add(a);
    EXPECT_EQ(hints(g.controller.documents()), (QStringList{a, b}));
    // Folder a was moved back above b by the re-add, the same way as its document.
    EXPECT_EQ(hints(g.controller.folders()),
              (QStringList{QDir(m_root).filePath(QStringLiteral("a")), QDir(m_root).filePath(QStringLiteral("b"))}));

    // Two names that differ only in case are two files here.
    g.controller.add(lower);
    EXPECT_EQ(hints(g.controller.documents()), (QStringList{lower, a, b}));
}

TEST_F(RecentDocumentsTest, GoldenFileRoundTripsByteForByte) {
    const QString a = touch(QStringLiteral("docs/a.KLN2S"));
    const QString b = touch(QStringLiteral("other/b.KLN2O"));
    const QString c = touch(QStringLiteral("docs/c pump.KLN2S"));
    // The golden file holds @DIR@ where the work folder goes, so the expected bytes do not depend
    // on where the test runs.
    QByteArray golden = readAll(sourceDir() + QStringLiteral("/tests/app/data/recentdocuments-three-files.ini"));
    golden.replace("@DIR@", m_root.toUtf8());

    Galleries first;
    first.controller.add(a);
    first.controller.add(b);
    first.controller.add(c);
    // Rows are c, b, a, so this pins b.
    first.controller.documents()->item(1)->setData(true, RecentGallery::PinnedRole);
    const QString saved = m_env.file(QStringLiteral("first.ini"));
    ASSERT_TRUE(first.controller.saveToIniFile(saved));
    // Byte-for-byte compare, so key order, blank lines and line ends are all fixed by the golden
    // file.
    EXPECT_EQ(readAll(saved), golden);

    Galleries second;
    second.controller.loadFromIniFile(saved);
    // Loading restores the saved top-to-bottom order and the pinned flag of each row.
    EXPECT_EQ(hints(second.controller.documents()), (QStringList{c, b, a}));
    EXPECT_TRUE(second.controller.documents()->item(1)->data(RecentGallery::PinnedRole).toBool());
    EXPECT_FALSE(second.controller.documents()->item(0)->data(RecentGallery::PinnedRole).toBool());
    const QString again = m_env.file(QStringLiteral("second.ini"));
    ASSERT_TRUE(second.controller.saveToIniFile(again));
    // A second save after loading gives the same bytes, so load followed by save changes nothing.
    EXPECT_EQ(readAll(again), readAll(saved));
}

TEST_F(RecentDocumentsTest, SavingKeepsOtherSectionsOfTheFile) {
    const QString file = m_env.file(QStringLiteral("recent.ini"));
    // Another section before the list's section, and a stale list section that the save must
    // replace.
    writeAll(file, "[Layout]\nWidth=300\n[RecentDocuments]\nCount=0\n");
    Galleries g;
    g.controller.add(touch(QStringLiteral("x.KLN2S")));
    ASSERT_TRUE(g.controller.saveToIniFile(file));
    const QByteArray text = readAll(file);
    // The foreign section stays at the start untouched.
    EXPECT_TRUE(text.startsWith("[Layout]\nWidth=300\n")) << text.constData();
    // The list's section appears once, so it is replaced in place and not appended.
    EXPECT_EQ(text.count("[RecentDocuments]"), 1) << text.constData();
}

TEST_F(RecentDocumentsTest, EntriesWhoseFileIsGoneAreDroppedOnLoad) {
    const QString kept = touch(QStringLiteral("kept.KLN2S"));
    const QString file = m_env.file(QStringLiteral("recent.ini"));
    // Entry 0 names a missing file, entry 1 exists and is pinned, entry 2 is empty. The folder
    // list names a missing folder and the work folder.
    writeAll(file, QStringLiteral("[RecentDocuments]\nCount=3\n0=%1/gone.KLN2S\n1=%2\n1Pinned=1\n2=\n"
                                  "[RecentPaths]\nCount=2\n0=%1/no such folder\n1=%1\n")
                       .arg(m_root, kept)
                       .toUtf8());
    Galleries g;
    g.controller.loadFromIniFile(file);
    // Only the existing file survives, and it keeps its pinned flag even though it is now row 0.
    EXPECT_EQ(hints(g.controller.documents()), QStringList{kept});
    EXPECT_TRUE(g.controller.documents()->item(0)->data(RecentGallery::PinnedRole).toBool());
    // A folder that no longer exists is dropped the same way as a file.
    EXPECT_EQ(hints(g.controller.folders()), QStringList{m_root});
}

TEST_F(RecentDocumentsTest, StoredCountIsNeverTrustedBeyondTheListSize) {
    QStringList files;
    // The stored count is far larger than the twelve entries that follow.
    QByteArray ini = "[RecentDocuments]\nCount=1000000\n";
    for (int i = 0; i < 12; ++i) {
        files << touch(QStringLiteral("f%1.KLN2S").arg(i));
        ini += QByteArray::number(i) + '=' + files.last().toUtf8() + '\n';
    }
    const QString file = m_env.file(QStringLiteral("recent.ini"));
    writeAll(file, ini);
    Galleries g;
    g.controller.loadFromIniFile(file);
    // Only the first ten of the twelve stored entries load, in stored order, so the ten-entry cap
    // also holds on load.
    EXPECT_EQ(hints(g.controller.documents()), files.mid(0, 10)) << "the stored order is restored";

    // A negative, non-numeric or empty count loads nothing, even though entry 0 is present.
    for (const QByteArray &count : {QByteArray("-5"), QByteArray("many"), QByteArray("")}) {
        writeAll(file, "[RecentDocuments]\nCount=" + count + "\n0=" + files[0].toUtf8() + "\n");
        // Reusing g shows that a load replaces the ten rows from the previous load and does not
        // add to them.
        g.controller.loadFromIniFile(file);
        EXPECT_EQ(g.controller.documents()->rowCount(), 0) << count.constData();
    }
}

// A list edited on another system ends its lines as that system does: LF, CR LF and a lone CR
// each end a line, and the lists read are the same whichever it uses.
TEST_F(RecentDocumentsTest, EveryKindOfLineEndEndsALine) {
    const QString a = touch(QStringLiteral("docs/a.KLN2S"));
    const QString b = touch(QStringLiteral("other/b.KLN2O"));
    const QString c = touch(QStringLiteral("docs/c pump.KLN2S"));
    // The blank line between the sections is part of the list, so it also gets each kind of line
    // end.
    const QByteArrayList lines = {"[RecentDocuments]", "Count=3", "0=" + c.toUtf8(), "0Pinned=0", "1=" + b.toUtf8(),
                                  "1Pinned=1", "2=" + a.toUtf8(), "2Pinned=0", "", "[RecentPaths]", "Count=2",
                                  "0=" + QFileInfo(c).absolutePath().toUtf8(), "1=" + QFileInfo(b).absolutePath().toUtf8()};
    struct Row {
        const char *name;
        std::function<QByteArray(qsizetype)> end;  // the line end after line n
    };
    const Row rows[] = {
        {"LF", [](qsizetype) { return QByteArray("\n"); }},
        {"CR LF", [](qsizetype) { return QByteArray("\r\n"); }},
        {"CR", [](qsizetype) { return QByteArray("\r"); }},
        {"mixed, the last line without one",
         [&lines](qsizetype n) { return n + 1 == lines.size() ? QByteArray() : QByteArrayList{"\r", "\n", "\r\n"}[n % 3]; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray text;
        for (qsizetype n = 0; n < lines.size(); ++n)
            text += lines[n] + row.end(n);
        const QString file = m_env.file(QStringLiteral("recent.ini"));
        writeAll(file, text);
        Galleries g;
        g.controller.loadFromIniFile(file);
        EXPECT_EQ(hints(g.controller.documents()), (QStringList{c, b, a}));
        // Both conditions are in one check, so item(1) is only read when there are three rows.
        EXPECT_TRUE(g.controller.documents()->rowCount() == 3 &&
                    g.controller.documents()->item(1)->data(RecentGallery::PinnedRole).toBool());
        EXPECT_EQ(hints(g.controller.folders()), (QStringList{QFileInfo(c).absolutePath(), QFileInfo(b).absolutePath()}));

        QString keptAs;
        // An empty keptAs means the file counted as fully read: no copy was set aside for any of
        // these line ends.
        ASSERT_TRUE(g.controller.saveToIniFile(file, &keptAs));
        EXPECT_TRUE(keptAs.isEmpty());
        Galleries again;
        // Reading back what the save wrote gives the same order again.
        again.controller.loadFromIniFile(file);
        EXPECT_EQ(hints(again.controller.documents()), (QStringList{c, b, a}));
    }
}

// A path may hold any character a file name can: a line break, a carriage return, a backslash,
// blanks at either end. Each entry stays one line of the file and reads back as it was.
TEST_F(RecentDocumentsTest, PathsWithLineBreaksAndOtherOddCharactersRoundTrip) {
    // On POSIX these characters are legal in file names. The last entry puts a line break in a
    // folder name, which gives a second folder entry.
    const QStringList files = {touch(QStringLiteral("two\nlines.KLN2S")), touch(QStringLiteral("carriage\rreturn.KLN2S")),
                               touch(QStringLiteral("back\\slash and \\n.KLN2S")),
                               touch(QStringLiteral(" blanks at both ends .KLN2S")),
                               touch(QStringLiteral("@at the start.KLN2S")),
                               touch(QStringLiteral("folder\nwith a break/inside.KLN2S"))};
    Galleries first;
    for (const QString &f : files)
        first.controller.add(f);
    // Pins the third row from the top.
    first.controller.documents()->item(2)->setData(true, RecentGallery::PinnedRole);
    const QString file = m_env.file(QStringLiteral("recent.ini"));
    ASSERT_TRUE(first.controller.saveToIniFile(file));

    const QByteArray text = readAll(file);
    // No raw carriage return is written, so a CR inside a path must be stored in escaped form.
    EXPECT_FALSE(text.contains('\r'));
    // [RecentDocuments], Count, two lines for each of 6 documents, the blank line, [RecentPaths],
    // Count, two lines for each of 2 folders.
    EXPECT_EQ(text.count('\n'), 2 + 2 * 6 + 1 + 2 + 2 * 2) << text.constData();

    Galleries second;
    second.controller.loadFromIniFile(file);
    // The loaded lists equal the saved ones, so every escape decodes back to the original
    // characters.
    EXPECT_EQ(hints(second.controller.documents()), hints(first.controller.documents()));
    EXPECT_EQ(hints(second.controller.folders()), hints(first.controller.folders()));
    EXPECT_TRUE(second.controller.documents()->item(2)->data(RecentGallery::PinnedRole).toBool());
    const QString again = m_env.file(QStringLiteral("again.ini"));
    ASSERT_TRUE(second.controller.saveToIniFile(again));
    // Saving again gives the same bytes, so escaping is stable across a round trip.
    EXPECT_EQ(readAll(again), text);
}

// A list written before paths were escaped holds them as they are; a backslash in such a path
// still finds its file.
TEST_F(RecentDocumentsTest, AListWrittenWithPathsAsTheyAreStillLoads) {
    const QString plain = touch(QStringLiteral("plain.KLN2S"));
    // The backslashes here are followed by letters that look like escape sequences. A raw,
    // unescaped entry must still read back literally.
    const QString backslash = touch(QStringLiteral("a\\new\\x41.KLN2S"));
    const QString file = m_env.file(QStringLiteral("recent.ini"));
    // Written raw, the way an older list holds paths.
    writeAll(file, "[RecentDocuments]\nCount=2\n0=" + backslash.toUtf8() + "\n1=" + plain.toUtf8() + "\n");
    Galleries g;
    g.controller.loadFromIniFile(file);
    EXPECT_EQ(hints(g.controller.documents()), (QStringList{backslash, plain}));
}

// A file of which nothing can be read (values outside any section, another encoding) gives
// empty lists; before the list replaces it, it is kept beside it byte for byte, and the main
// window says where.
TEST_F(RecentDocumentsTest, AFileReadAsNothingIsKeptAsideBeforeTheListReplacesIt) {
    const QString kept = touch(QStringLiteral("kept.KLN2S"));
    // A UTF-16 little-endian byte order mark, followed by each character as its low byte and then
    // its high byte.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("[RecentDocuments]\r\nCount=1\r\n0=%1\r\n").arg(kept))
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    struct Row {
        const char *name;
        QByteArray content;
        QString copyName;  // empty: nothing is kept aside
    };
    const Row rows[] = {
        {"entries outside any section", "Count=1\n0=" + kept.toUtf8() + "\n", QStringLiteral("recent.ini.unreadable")},
        {"UTF-16", utf16, QStringLiteral("recent.ini.unreadable")},
        {"empty", "", {}},
        {"only blank lines and comments", "\n; nothing\n\r\n", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the copy from the previous row, so that the check that no copy exists is
        // meaningful.
        QDir(m_env.path()).remove(QStringLiteral("recent.ini.unreadable"));
        const QString file = m_env.file(QStringLiteral("recent.ini"));
        writeAll(file, row.content);
        Galleries g;
        g.controller.loadFromIniFile(file);
        EXPECT_EQ(g.controller.documents()->rowCount(), 0);
        // Adds an entry so the save has something to write over the old file.
        g.controller.add(kept);
        QString keptAs;
        ASSERT_TRUE(g.controller.saveToIniFile(file, &keptAs));
        if (row.copyName.isEmpty()) {
            EXPECT_TRUE(keptAs.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(m_env.file(QStringLiteral("recent.ini.unreadable"))));
        } else {
            EXPECT_EQ(keptAs, m_env.file(row.copyName));
            // The copy holds exactly the bytes that were there before the save.
            EXPECT_EQ(readAll(keptAs), row.content);
        }
        Galleries reread;
        reread.controller.loadFromIniFile(file);
        // The file written in its place is readable and holds only the added entry.
        EXPECT_EQ(hints(reread.controller.documents()), QStringList{kept});
    }

    // Must run before a MainWindow is made.
    initProgramModules();
    const QString file = RecentDocuments::recentDocumentsFileName();
    // Writes the unreadable UTF-16 list to the real list location, which MainWindow reads when it
    // is built.
    writeAll(file, utf16);
    AppServices services;
    TestProgram program;
    auto form = std::make_unique<MainWindow>(program, services);
    EXPECT_EQ(form->recentDocumentsController()->documents()->rowCount(), 0);
    form->addRecentDocument(kept);
    // The answer is queued before the window is destroyed, because destroying the window is what
    // saves the list and shows the message.
    prompts().then(pbOk, QStringLiteral("The list of recent documents in"));
    form.reset();
    // Runs pending events before the shown messages are checked.
    QCoreApplication::processEvents();
    // Exactly one message, naming both the list file and the copy.
    EXPECT_EQ(prompts().shownTexts(),
              QStringList{RecentDocuments::keptAsideText(file, file + QStringLiteral(".unreadable"))});
    EXPECT_EQ(readAll(file + QStringLiteral(".unreadable")), utf16);
}

// A list damaged in part (NUL bytes from a crash, a header edited by hand) gives the entries that
// can be read, none of them from a section whose header is damaged; before the list replaces it
// the file is kept beside it byte for byte.
TEST_F(RecentDocumentsTest, AFilePartlyReadIsKeptAsideBeforeTheListReplacesIt) {
    const QString a = touch(QStringLiteral("a.KLN2S"));
    const QString b = touch(QStringLiteral("b.KLN2S"));
    const QString added = touch(QStringLiteral("added.KLN2S"));
    const QByteArray documents = "Count=2\n0=" + a.toUtf8() + "\n1=" + b.toUtf8() + "\n";
    const QByteArray folders = "[RecentPaths]\nCount=1\n0=" + m_root.toUtf8() + "\n";
    struct Row {
        const char *name;
        QByteArray content;
        QStringList loaded;
    };
    const Row rows[] = {
        {"NUL bytes over the documents' header", QByteArray(17, '\0') + "\n" + documents + folders, {}},
        {"the documents' header without its bracket", "[RecentDocuments\n" + documents + folders, {}},
        {"NUL bytes in an entry", "[RecentDocuments]\nCount=2\n0=" + a.toUtf8() + "\n1=" + QByteArray(3, '\0') + "\n" + folders, {a}},
        {"NUL bytes at the end", "[RecentDocuments]\n" + documents + folders + QByteArray(64, '\0'), {a, b}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = m_env.file(QStringLiteral("recent.ini"));
        const QString copy = file + QStringLiteral(".unreadable");
        QFile::remove(copy);
        writeAll(file, row.content);
        Galleries g;
        g.controller.loadFromIniFile(file);
        EXPECT_EQ(hints(g.controller.documents()), row.loaded);
        // Every row leaves the folder section intact, so the folder loads each time.
        EXPECT_EQ(hints(g.controller.folders()), QStringList{m_root});
        g.controller.add(added);
        QString keptAs;
        ASSERT_TRUE(g.controller.saveToIniFile(file, &keptAs));
        EXPECT_EQ(keptAs, copy);
        EXPECT_EQ(readAll(copy), row.content);
        Galleries reread;
        reread.controller.loadFromIniFile(file);
        // The added document goes on top of the entries that survived the load.
        EXPECT_EQ(hints(reread.controller.documents()), QStringList{added} + row.loaded);
        QString again;
        ASSERT_TRUE(reread.controller.saveToIniFile(file, &again));
        // A file written by the program reads in full, so a second save sets nothing aside.
        EXPECT_TRUE(again.isEmpty()) << "what the program wrote is read in full";
    }
}

// The list is written at the program's end only when the run changed it: a list kept read-only,
// or one that could not be read in full, stays as it is and nothing is said; a run that adds a
// document writes it, or says why it could not.
TEST_F(RecentDocumentsTest, TheProgramsEndWritesTheListOnlyWhenItChanged) {
    initProgramModules();
    const QString a = touch(QStringLiteral("a.KLN2S"));
    const QString file = RecentDocuments::recentDocumentsFileName();
    // The user data folder may not exist yet in a fresh test environment.
    QDir().mkpath(QFileInfo(file).absolutePath());
    struct Row {
        const char *name;
        QByteArray content;
        bool readOnly;
        bool addOne;
        QString told;  // the start of what the end says, if anything
    };
    const Row rows[] = {
        {"read-only, nothing added", "[RecentDocuments]\nCount=1\n0=" + a.toUtf8() + "\n", true, false, {}},
        {"damaged, nothing added", QByteArray(3, '\0') + "[RecentDocuments]\nCount=1\n0=" + a.toUtf8() + "\n", false, false,
         {}},
        {"read-only, a document added", "[RecentDocuments]\nCount=1\n0=" + a.toUtf8() + "\n", true, true,
         QStringLiteral("The list of recent documents could not be saved")},
        {"writable, a document added", "[RecentDocuments]\nCount=1\n0=" + a.toUtf8() + "\n", false, true, {}},
    };
    ObeyFilePermissions obey;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".unreadable"));
        writeAll(file, row.content);
        if (row.readOnly) {
            // Owner read-only, so a save through the window must fail.
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0400), 0);
        }
        // Clears messages and queued answers left from the previous row.
        prompts().clear();
        if (!row.told.isEmpty())
            prompts().then(pbOk, row.told);
        {
            AppServices services;
            TestProgram program;
            MainWindow form(program, services);
            if (row.addOne)
                form.addRecentDocument(touch(QStringLiteral("b.KLN2S")));
        }
        QCoreApplication::processEvents();
        ::chmod(QFile::encodeName(file).constData(), 0600);
        // Joins all shown texts into the failure output, so an unexpected message can be seen.
        EXPECT_EQ(prompts().shownTexts().size(), row.told.isEmpty() ? 0 : 1) << prompts().shownTexts().join('|').toStdString();
        if (!row.told.isEmpty()) {
            EXPECT_TRUE(prompts().shownTexts().value(0).startsWith(row.told));
        }
        if (row.addOne && !row.readOnly) {
            EXPECT_TRUE(readAll(file).contains("b.KLN2S"));
        } else {
            // An unchanged list, and every failed save, leaves the file exactly as written.
            EXPECT_EQ(readAll(file), row.content);
        }
        // No copy is set aside at the program's end, not even for the damaged file.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".unreadable")));
    }
}

// Files in the list's place that the program cannot have written: reading never blocks and
// gives empty lists, and nothing is written through them or over what was not read.
TEST_F(RecentDocumentsTest, OddFilesInItsPlaceLeaveTheListsEmptyAndAreNotWrittenThrough) {
    const QString kept = touch(QStringLiteral("kept.KLN2S"));
    // 100,000 unknown keys come before the real entry, so reading must get through them without
    // giving up.
    QByteArray manyLines = "[RecentDocuments]\n";
    for (int i = 0; i < 100000; ++i)
        manyLines += "k" + QByteArray::number(i) + "=entry " + QByteArray::number(i) + "\n";
    manyLines += "Count=1\n0=" + kept.toUtf8() + "\n";
    QByteArray garbage(10 * 1024 * 1024, '\0');
    // A fixed seed makes the garbage the same in every run.
    QRandomGenerator random(3103);
    // fillRange counts in 32-bit words, hence size / 4.
    random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);

    struct Row {
        const char *name;
        std::function<void(const QString &)> make;
        QStringList loaded;
        FileWriteError saved;
    };
    const Row rows[] = {
        {"named pipe", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, {},
         FileWriteError::NotRegularFile},
        {"link to /dev/zero", [](const QString &p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); }, {},
         FileWriteError::NotRegularFile},
        {"folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }, {}, FileWriteError::NotRegularFile},
        {"100,000 lines", [&](const QString &p) { writeAll(p, manyLines); }, {kept}, FileWriteError::None},
        {"10 MB of garbage", [&](const QString &p) { writeAll(p, garbage); }, {}, FileWriteError::CannotReplace},
        {"mode 000", [&](const QString &p) {
             writeAll(p, "[RecentDocuments]\nCount=1\n0=" + kept.toUtf8() + "\n");
             ::chmod(QFile::encodeName(p).constData(), 0);
         },
         {}, FileWriteError::CannotReplace},
    };
    ObeyFilePermissions obey;
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = m_env.file(QStringLiteral("recent%1.ini").arg(++n));
        row.make(file);
        const QFileInfo before(file);
        // Only the named pipe is neither a file, a folder nor a link. Its read end is opened
        // without blocking so that later anything written into the pipe shows up.
        const int pipeReader = before.isFile() || before.isDir() || before.isSymLink()
                                   ? -1
                                   : ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);
        struct stat st {};
        ::lstat(QFile::encodeName(file).constData(), &st);
        const bool regular = S_ISREG(st.st_mode);
        QByteArray content;
        // Makes the mode 000 file readable just long enough to record its bytes, then restores the
        // original permission bits.
        if (regular) {
            ::chmod(QFile::encodeName(file).constData(), 0600);
            content = readAll(file);
            ::chmod(QFile::encodeName(file).constData(), st.st_mode & 07777);
        }

        Galleries g;
        // A load replaces this entry, so it appears in no row's expected list.
        g.controller.add(touch(QStringLiteral("before.KLN2S")));
        g.controller.loadFromIniFile(file);
        EXPECT_EQ(hints(g.controller.documents()), row.loaded);
        g.controller.add(touch(QStringLiteral("added.KLN2S")));
        const FileWriteResult saved = g.controller.saveToIniFile(file);
        EXPECT_EQ(saved.kind, row.saved) << saved.error.toStdString();

        const QFileInfo after(file);
        // The save must not replace a link or a folder with a regular file.
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        if (after.isDir()) {
            // Nothing was created inside the folder.
            EXPECT_TRUE(QDir(file).isEmpty());
        }
        if (pipeReader >= 0) {
            char byte = 0;
            // A read that returns zero or less means no byte arrived in the pipe.
            EXPECT_LE(::read(pipeReader, &byte, 1), 0) << "something was written into the pipe";
            ::close(pipeReader);
        }
        // Only regular files have content to compare.
        if (!regular)
            continue;
        ::chmod(QFile::encodeName(file).constData(), 0600);
        // Only the 100,000-line row saves successfully. Its reread shows the added file above the
        // one loaded earlier.
        if (saved.ok()) {
            Galleries reread;
            reread.controller.loadFromIniFile(file);
            EXPECT_EQ(hints(reread.controller.documents()).value(0), QDir(m_root).filePath(QStringLiteral("added.KLN2S")));
            EXPECT_EQ(hints(reread.controller.documents()).value(1), kept);
        } else {
            // A refused save leaves the earlier bytes untouched.
            EXPECT_EQ(readAll(file), content);
        }
    }
}

// On a full disk the old list stays byte for byte, and the failure says why.
TEST_F(RecentDocumentsTest, AFullDiskKeepsTheOldFile) {
    const QString file = m_env.file(QStringLiteral("recent.ini"));
    Galleries first;
    // Makes a small, valid list on disk to serve as the old file.
    first.controller.add(touch(QStringLiteral("a.KLN2S")));
    ASSERT_TRUE(first.controller.saveToIniFile(file));
    const QByteArray old = readAll(file);

    Galleries second;
    second.controller.loadFromIniFile(file);
    for (int i = 0; i < 10; ++i)
        second.controller.add(touch(QStringLiteral("more/b%1.KLN2S").arg(i)));
    FileWriteResult saved;
    {
        // The limit is the old file's size or 128 bytes, whichever is larger. Eleven entries
        // cannot fit within it, so the write fails partway.
        FileSizeLimit limit(qMax<rlim_t>(rlim_t(old.size()), 128));
        saved = second.controller.saveToIniFile(file);
    }
    EXPECT_EQ(saved.kind, FileWriteError::WriteFailed);
    // The system's text for the error, passed through unchanged.
    EXPECT_EQ(saved.error, QStringLiteral("File too large"));
    EXPECT_EQ(readAll(file), old);
    // No temporary or partial file is left beside the list.
    EXPECT_EQ(QDir(m_env.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("recent.ini")});
}

// A save killed at any moment leaves the old list or the complete new one, never an empty file.
TEST_F(RecentDocumentsTest, KilledWhileSavingTheFileIsOldOrNewNeverEmpty) {
    const QString file = m_env.file(QStringLiteral("recent.ini"));
    // Long names make the file big enough for a kill to land inside a write now and then.
    const QString deep = QStringLiteral("/%1").arg(QString(200, QLatin1Char('d'))).repeated(15);
    Galleries one, two;
    for (int i = 0; i < 10; ++i) {
        one.controller.add(deep + QStringLiteral("/one%1.KLN2S").arg(i));
        two.controller.add(deep + QStringLiteral("/two%1.KLN2S").arg(i));
    }
    ASSERT_TRUE(one.controller.saveToIniFile(file));
    const QByteArray withOne = readAll(file);
    ASSERT_TRUE(two.controller.saveToIniFile(file));
    const QByteArray withTwo = readAll(file);
    for (int run = 0; run < 40; ++run) {
        // The child saves the two lists in turn forever. The parent kills it after a random wait
        // of 1 to 30 milliseconds.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop; only SIGKILL ends it.
        if (child == 0) {
            for (;;) {
                (void)one.controller.saveToIniFile(file);
                (void)two.controller.saveToIniFile(file);
            }
        }
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 30000)));
        ::kill(child, SIGKILL);
        // Reaps the child so that its writes are over before the file is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = readAll(file);
        // Any other content, including an empty or truncated file, means a kill landed between
        // truncating and finishing a write.
        ASSERT_TRUE(now == withOne || now == withTwo) << "run " << run << ": " << now.size() << " bytes";
    }
}

// The list is saved when the main window goes; when that fails the user is told once, in the
// program's words, and the old file stays.
TEST_F(RecentDocumentsTest, AListTheMainWindowCannotSaveIsToldAndTheOldFileStays) {
    initProgramModules();
    const QString file = RecentDocuments::recentDocumentsFileName();
    const QString old = touch(QStringLiteral("old.KLN2S"));
    writeAll(file, "[RecentDocuments]\nCount=1\n0=" + old.toUtf8() + "\n0Pinned=0\n");
    const QByteArray before = readAll(file);
    ::chmod(QFile::encodeName(file).constData(), 0444);

    AppServices services;
    TestProgram program;
    auto form = std::make_unique<MainWindow>(program, services);
    // The window loads the list when it is built.
    EXPECT_EQ(hints(form->recentDocumentsController()->documents()), QStringList{old});
    form->addRecentDocument(touch(QStringLiteral("new.KLN2S")));
    // Queued before the window is destroyed, since that is when the save is tried and the message
    // is shown.
    prompts().then(pbOk, QStringLiteral("The list of recent documents could not be saved"));
    form.reset();
    QCoreApplication::processEvents();

    // Exactly one message, built from the file name and the system's text for the error.
    EXPECT_EQ(prompts().shownTexts(),
              QStringList{RecentDocuments::notSavedText(file, QStringLiteral("Permission denied"))});
    EXPECT_EQ(readAll(file), before);
}

TEST_F(RecentDocumentsTest, MissingOrUnwritableFileLeavesEmptyListsAndNoCrash) {
    Galleries g;
    g.controller.add(touch(QStringLiteral("x.KLN2S")));
    // Loading a file that does not exist clears what was added before, and does not crash.
    g.controller.loadFromIniFile(m_env.file(QStringLiteral("does-not-exist.ini")));
    EXPECT_EQ(g.controller.documents()->rowCount(), 0);
    EXPECT_EQ(g.controller.folders()->rowCount(), 0);

    g.controller.add(touch(QStringLiteral("y.KLN2S")));
    // The save result converts to false when the target folder does not exist.
    EXPECT_FALSE(g.controller.saveToIniFile(m_env.file(QStringLiteral("no-such-folder/recent.ini"))));
}

}  // namespace
}  // namespace kln2::test
