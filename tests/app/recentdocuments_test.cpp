#include "app/recentdocuments.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QStandardItem>
#include <QStandardItemModel>

#include <memory>

namespace kln2::test {
namespace {

QByteArray readAll(const QString &fileName) {
    QFile f(fileName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return f.readAll();
}

void writeAll(const QString &fileName, const QByteArray &bytes) {
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << fileName.toStdString();
    f.write(bytes);
}

class RecentDocumentsTest : public IsolatedTest {
protected:
    void SetUp() override { root = env.file(QStringLiteral("work")); }

    // An existing file under the test folder.
    QString touch(const QString &relative) {
        const QString path = QDir(root).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }

    QStringList hints(const QStandardItemModel *group) const {
        QStringList out;
        for (int i = 0; i < group->rowCount(); ++i)
            out << group->item(i)->data(TRecentGallery::HintRole).toString();
        return out;
    }

    struct Galleries {
        TRecentGallery documents, current, paths;
        TRecentDocumentsController controller{&documents, &current, &paths};
    };

    QString root;
};

TEST_F(RecentDocumentsTest, CreationGivesOneGroupToDocumentsAndFoldersAndNoneToTheCurrentFolder) {
    Galleries g;
    EXPECT_EQ(g.documents.groupCount(), 1);
    EXPECT_EQ(g.paths.groupCount(), 1);
    EXPECT_EQ(g.current.groupCount(), 0);
    EXPECT_EQ(g.documents.Tag, 0);
    EXPECT_EQ(g.paths.Tag, 1);
    EXPECT_EQ(g.current.Tag, 1);
}

TEST_F(RecentDocumentsTest, FileLivesInTheUsersDataFolder) {
    const QString name = TRecentDocumentsController::RecentDocumentsFileName();
    EXPECT_TRUE(name.startsWith(env.path())) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("/KLN2DALTO_RecentDocuments.ini"))) << name.toStdString();
}

TEST_F(RecentDocumentsTest, AddedItemCarriesCaptionHintDescriptionAndPicture) {
    Galleries g;
    const QString file = touch(QStringLiteral("site A/pump 3.KLN2S"));
    g.controller.Add(file);

    const QStandardItem *doc = g.controller.documents()->item(0);
    EXPECT_EQ(doc->text(), QStringLiteral("pump 3.KLN2S"));
    EXPECT_EQ(doc->data(TRecentGallery::HintRole).toString(), file);
    EXPECT_EQ(doc->data(TRecentGallery::ImageIndexRole).toInt(), 0);
    EXPECT_FALSE(doc->data(TRecentGallery::PinnedRole).toBool());
    const QString description = doc->data(TRecentGallery::DescriptionRole).toString();
    EXPECT_TRUE(description.endsWith(QStringLiteral(" » site A » pump 3.KLN2S"))) << description.toStdString();
    EXPECT_FALSE(description.startsWith(QStringLiteral(" » "))) << description.toStdString();

    const QStandardItem *folder = g.controller.folders()->item(0);
    EXPECT_EQ(folder->text(), QStringLiteral("site A"));
    EXPECT_EQ(folder->data(TRecentGallery::HintRole).toString(), QDir(root).filePath(QStringLiteral("site A")));
    EXPECT_EQ(folder->data(TRecentGallery::ImageIndexRole).toInt(), 1);
}

TEST_F(RecentDocumentsTest, EleventhFileDropsTheFormerTenthAndKeepsTheOldest) {
    Galleries g;
    QStringList files;
    for (int i = 0; i < 11; ++i)
        files << touch(QStringLiteral("f%1.KLN2S").arg(i));
    for (int i = 0; i < 10; ++i)
        g.controller.Add(files[i]);
    ASSERT_EQ(hints(g.controller.documents()).size(), 10);
    // Top to bottom f9 .. f0; once f10 is on top, f1 stands tenth and f0 eleventh.
    g.controller.Add(files[10]);

    const QStringList after = hints(g.controller.documents());
    ASSERT_EQ(after.size(), 10);
    EXPECT_EQ(after.first(), files[10]);
    EXPECT_EQ(after.last(), files[0]) << "the oldest entry stays at the bottom";
    EXPECT_FALSE(after.contains(files[1])) << "the entry that stood tenth is dropped";
    EXPECT_EQ(after.mid(1, 8), (QStringList{files[9], files[8], files[7], files[6], files[5], files[4], files[3],
                                            files[2]}));
    // Every file lies in one folder: the folder list holds it once.
    EXPECT_EQ(hints(g.controller.folders()), QStringList{root});
}

TEST_F(RecentDocumentsTest, ReopeningMovesToTheTopWithoutDuplicateAndLetterCaseCounts) {
    Galleries g;
    const QString a = touch(QStringLiteral("a/Pump.KLN2S"));
    const QString lower = touch(QStringLiteral("a/pump.KLN2S"));
    const QString b = touch(QStringLiteral("b/fan.KLN2S"));
    g.controller.Add(a);
    g.controller.Add(b);
    g.controller.Add(a);
    EXPECT_EQ(hints(g.controller.documents()), (QStringList{a, b}));
    EXPECT_EQ(hints(g.controller.folders()),
              (QStringList{QDir(root).filePath(QStringLiteral("a")), QDir(root).filePath(QStringLiteral("b"))}));

    // Two names that differ only in case are two files here.
    g.controller.Add(lower);
    EXPECT_EQ(hints(g.controller.documents()), (QStringList{lower, a, b}));
}

TEST_F(RecentDocumentsTest, GoldenFileRoundTripsByteForByte) {
    const QString a = touch(QStringLiteral("docs/a.KLN2S"));
    const QString b = touch(QStringLiteral("other/b.KLN2O"));
    const QString c = touch(QStringLiteral("docs/c pump.KLN2S"));
    QByteArray golden = readAll(sourceDir() + QStringLiteral("/tests/app/data/recentdocuments-three-files.ini"));
    golden.replace("@DIR@", root.toUtf8());

    Galleries first;
    first.controller.Add(a);
    first.controller.Add(b);
    first.controller.Add(c);
    first.controller.documents()->item(1)->setData(true, TRecentGallery::PinnedRole);
    const QString saved = env.file(QStringLiteral("first.ini"));
    ASSERT_TRUE(first.controller.SaveToIniFile(saved));
    EXPECT_EQ(readAll(saved), golden);

    Galleries second;
    second.controller.LoadFromIniFile(saved);
    EXPECT_EQ(hints(second.controller.documents()), (QStringList{c, b, a}));
    EXPECT_TRUE(second.controller.documents()->item(1)->data(TRecentGallery::PinnedRole).toBool());
    EXPECT_FALSE(second.controller.documents()->item(0)->data(TRecentGallery::PinnedRole).toBool());
    const QString again = env.file(QStringLiteral("second.ini"));
    ASSERT_TRUE(second.controller.SaveToIniFile(again));
    EXPECT_EQ(readAll(again), readAll(saved));
}

TEST_F(RecentDocumentsTest, SavingKeepsOtherSectionsOfTheFile) {
    const QString file = env.file(QStringLiteral("recent.ini"));
    writeAll(file, "[Layout]\nWidth=300\n[RecentDocuments]\nCount=0\n");
    Galleries g;
    g.controller.Add(touch(QStringLiteral("x.KLN2S")));
    ASSERT_TRUE(g.controller.SaveToIniFile(file));
    const QByteArray text = readAll(file);
    EXPECT_TRUE(text.startsWith("[Layout]\nWidth=300\n")) << text.constData();
    EXPECT_EQ(text.count("[RecentDocuments]"), 1) << text.constData();
}

TEST_F(RecentDocumentsTest, EntriesWhoseFileIsGoneAreDroppedOnLoad) {
    const QString kept = touch(QStringLiteral("kept.KLN2S"));
    const QString file = env.file(QStringLiteral("recent.ini"));
    writeAll(file, QStringLiteral("[RecentDocuments]\nCount=3\n0=%1/gone.KLN2S\n1=%2\n1Pinned=1\n2=\n"
                                  "[RecentPaths]\nCount=2\n0=%1/no such folder\n1=%1\n")
                       .arg(root, kept)
                       .toUtf8());
    Galleries g;
    g.controller.LoadFromIniFile(file);
    EXPECT_EQ(hints(g.controller.documents()), QStringList{kept});
    EXPECT_TRUE(g.controller.documents()->item(0)->data(TRecentGallery::PinnedRole).toBool());
    EXPECT_EQ(hints(g.controller.folders()), QStringList{root});
}

TEST_F(RecentDocumentsTest, StoredCountIsNeverTrustedBeyondTheListSize) {
    QStringList files;
    QByteArray ini = "[RecentDocuments]\nCount=1000000\n";
    for (int i = 0; i < 12; ++i) {
        files << touch(QStringLiteral("f%1.KLN2S").arg(i));
        ini += QByteArray::number(i) + '=' + files.last().toUtf8() + '\n';
    }
    const QString file = env.file(QStringLiteral("recent.ini"));
    writeAll(file, ini);
    Galleries g;
    g.controller.LoadFromIniFile(file);
    EXPECT_EQ(hints(g.controller.documents()), files.mid(0, 10)) << "the stored order is restored";

    for (const QByteArray &count : {QByteArray("-5"), QByteArray("many"), QByteArray("")}) {
        writeAll(file, "[RecentDocuments]\nCount=" + count + "\n0=" + files[0].toUtf8() + "\n");
        g.controller.LoadFromIniFile(file);
        EXPECT_EQ(g.controller.documents()->rowCount(), 0) << count.constData();
    }
}

TEST_F(RecentDocumentsTest, MissingOrUnwritableFileLeavesEmptyListsAndNoCrash) {
    Galleries g;
    g.controller.Add(touch(QStringLiteral("x.KLN2S")));
    g.controller.LoadFromIniFile(env.file(QStringLiteral("does-not-exist.ini")));
    EXPECT_EQ(g.controller.documents()->rowCount(), 0);
    EXPECT_EQ(g.controller.folders()->rowCount(), 0);

    g.controller.Add(touch(QStringLiteral("y.KLN2S")));
    EXPECT_FALSE(g.controller.SaveToIniFile(env.file(QStringLiteral("no-such-folder/recent.ini"))));
}

}  // namespace
}  // namespace kln2::test
