// Exports that cannot be written: the file-size limit reached half-way (as on a full disk), a
// folder that takes no new file, and a target that is a directory or a pipe. Every format of
// every kind of report fails with the reason, leaves the old file (all its pages) as it was and
// nothing beside it, in the target's folder or the private folder.

#include "report/report.h"

#include "platform/paths.h"
#include "support/plantedfolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace kln2::report {
namespace {

const ExportFormat kFormats[] = {ExportFormat::Pdf,  ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Xlsx,
                                 ExportFormat::Jpeg, ExportFormat::Gif,  ExportFormat::Bmp, ExportFormat::Tiff};

// A table of many rows over several pages, as the parameter report.
Report tableReport() {
    Report r;
    r.documentTitle = QStringLiteral("Parameter Settings Report (Program)");
    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Parameter Settings Report (Program)"), ItemStyle::Heading}});
    r.addColumn(QStringLiteral("ParameterLabel"), QStringLiteral("Parameter"), QStringLiteral("TitleField"), 3);
    r.addColumn(QStringLiteral("ValueLabel"), QStringLiteral("Value"), QStringLiteral("ValueField"), 2);
    for (int i = 1; i <= 110; ++i)
        r.rows.append({QStringLiteral("F%1 Parameter title").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("%1 Sec.").arg(i)});
    r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("KLN2 Series Dalto Software")});
    return r;
}

// Title lines and a picture, as the trend report.
Report pictureReport() {
    Report r;
    r.documentTitle = QStringLiteral("Trend Report");
    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Trend Report"), ItemStyle::Heading}});
    // Lines of a chart: a picture that takes some room in every format.
    QImage chart(750, 275, QImage::Format_RGB32);
    chart.fill(Qt::white);
    for (int x = 0; x < chart.width(); ++x)
        for (int k = 0; k < 6; ++k)
            chart.setPixel(x, (x * (k + 3) + k * 41) % chart.height(), qRgb(40 * k, 255 - 40 * k, (x * 7) % 256));
    r.addPicture(QStringLiteral("CHART01"), chart);
    r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("KLN2 Series Dalto Software")});
    return r;
}

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class ExportFailures : public test::IsolatedTest {
protected:
    void SetUp() override {
        m_folder = m_env.file(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_scratch = paths::privateTempFolder();
    }
    void TearDown() override { ::chmod(QFile::encodeName(m_folder).constData(), 0755); }

    QString m_folder;
    QString m_scratch;
};

struct Condition {
    const char *what;
    const char *reason;
    // Makes the target (and its old pages) what the case needs; returns whether old files exist.
    std::function<bool(const QStringList &pages)> make;
    // Runs the export under the condition.
    std::function<ExportResult(const std::function<ExportResult()> &)> during;
};

const rlim_t kLimit = 2048;

const Condition kConditions[] = {
    {"file-size limit reached half-way", "File too large",
     [](const QStringList &pages) {
         for (const QString &p : pages)
             put(p, "old " + QFile::encodeName(QFileInfo(p).fileName()));
         return true;
     },
     [](const std::function<ExportResult()> &run) {
         test::FileSizeLimit limit(kLimit);
         return run();
     }},
    {"folder takes no new file", "Permission denied",
     [](const QStringList &pages) {
         for (const QString &p : pages)
             put(p, "old " + QFile::encodeName(QFileInfo(p).fileName()));
         ::chmod(QFile::encodeName(QFileInfo(pages.first()).path()).constData(), 0555);
         return true;
     },
     [](const std::function<ExportResult()> &run) {
         test::ObeyFilePermissions obey;
         return run();
     }},
    {"target is a directory", "Is a directory",
     [](const QStringList &pages) {
         QDir().mkpath(pages.first());
         put(pages.first() + QStringLiteral("/inside"), "inside");
         return false;
     },
     [](const std::function<ExportResult()> &run) { return run(); }},
    {"target is a named pipe", "Not a regular file",
     [](const QStringList &pages) {
         ::mkfifo(QFile::encodeName(pages.first()).constData(), 0644);
         return false;
     },
     [](const std::function<ExportResult()> &run) { return run(); }},
};

TEST_F(ExportFailures, AFailedExportLeavesTheOldFilesAndNothingElse) {
    const struct {
        const char *name;
        Report report;
    } reports[] = {{"table", tableReport()}, {"picture", pictureReport()}};
    for (const auto &rep : reports) {
        const PreparedReport prepared(rep.report);
        for (ExportFormat format : kFormats) {
            const QString extension = formatExtension(format);
            // Written where nothing stands in the way, the export is larger than the limit, so the
            // limit cuts it half-way.
            const ExportResult free = exportReport(prepared, format, m_folder + QStringLiteral("/free.") + extension);
            ASSERT_TRUE(free.ok) << rep.name << " " << extension.toStdString() << ": " << free.error.toStdString();
            ASSERT_GT(QFileInfo(free.files.first()).size(), qint64(kLimit)) << rep.name << " " << extension.toStdString();
            for (const QString &f : free.files)
                QFile::remove(f);

            for (const Condition &c : kConditions) {
                SCOPED_TRACE(QStringLiteral("%1 report, %2, %3").arg(QLatin1String(rep.name), extension, QLatin1String(c.what)).toStdString());
                const QString target = m_folder + QStringLiteral("/KLN2 PROJECT.") + extension;
                const bool paged = format == ExportFormat::Jpeg || format == ExportFormat::Gif ||
                                   format == ExportFormat::Bmp || format == ExportFormat::Tiff;
                const QStringList pages = pageFileNames(target, paged ? prepared.pageCount() : 1);
                const bool oldFiles = c.make(pages);
                QList<QByteArray> before;
                if (oldFiles)
                    for (const QString &p : pages)
                        before << bytesOf(p);
                const QStringList entriesBefore = entries(m_folder);
                const QStringList scratchBefore = entries(m_scratch);

                const ExportResult res = c.during([&] { return exportReport(prepared, format, target); });

                EXPECT_FALSE(res.ok);
                EXPECT_EQ(res.error, QLatin1String(c.reason));
                EXPECT_TRUE(res.files.isEmpty());
                EXPECT_EQ(entries(m_folder), entriesBefore) << "left beside the target";
                EXPECT_EQ(entries(m_scratch), scratchBefore) << "left in the private folder";
                if (oldFiles) {
                    for (qsizetype i = 0; i < pages.size(); ++i)
                        EXPECT_EQ(bytesOf(pages[i]), before[i]) << pages[i].toStdString();
                }
                const QFileInfo first(target);
                if (QLatin1String(c.reason) == QLatin1String("Is a directory")) {
                    EXPECT_TRUE(first.isDir());
                    EXPECT_EQ(bytesOf(target + QStringLiteral("/inside")), "inside");
                }
                if (QLatin1String(c.reason) == QLatin1String("Not a regular file")) {
                    struct stat st {};
                    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
                    EXPECT_TRUE(S_ISFIFO(st.st_mode));
                }

                ::chmod(QFile::encodeName(m_folder).constData(), 0755);
                QDir(target).removeRecursively();
                for (const QString &p : pages)
                    QFile::remove(p);
            }
        }
    }
}

// A read-only file is the user's way of keeping it: it is refused, not replaced.
TEST_F(ExportFailures, AReadOnlyTargetIsRefused) {
    const PreparedReport prepared(tableReport());
    for (ExportFormat format : kFormats) {
        const QString target = m_folder + QStringLiteral("/kept.") + formatExtension(format);
        put(target, "kept");
        ::chmod(QFile::encodeName(target).constData(), 0444);
        const ExportResult res = exportReport(prepared, format, target);
        EXPECT_FALSE(res.ok) << formatExtension(format).toStdString();
        EXPECT_EQ(res.error, QStringLiteral("Permission denied"));
        EXPECT_EQ(bytesOf(target), "kept");
        struct stat st {};
        ::stat(QFile::encodeName(target).constData(), &st);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
        EXPECT_EQ(entries(m_folder), QStringList{QFileInfo(target).fileName()});
        ::chmod(QFile::encodeName(target).constData(), 0644);
        QFile::remove(target);
    }
}

// A paged export whose third page cannot be written replaces none of the pages.
TEST_F(ExportFailures, APagedExportReplacesAllItsPagesOrNone) {
    const PreparedReport prepared(tableReport());
    ASSERT_GE(prepared.pageCount(), 3);
    const QString target = m_folder + QStringLiteral("/pages.gif");
    const QStringList pages = pageFileNames(target, prepared.pageCount());
    put(pages[0], "old page 1");
    put(pages[1], "old page 2");
    QDir().mkpath(pages[2]);
    const ExportResult res = exportReport(prepared, ExportFormat::Gif, target);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(bytesOf(pages[0]), "old page 1");
    EXPECT_EQ(bytesOf(pages[1]), "old page 2");
    EXPECT_TRUE(QFileInfo(pages[2]).isDir());
    EXPECT_EQ(entries(m_folder).size(), 3);

    QDir().rmdir(pages[2]);
    const ExportResult again = exportReport(prepared, ExportFormat::Gif, target);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.files, pages);
    for (const QString &p : pages)
        EXPECT_FALSE(QImage(p).isNull()) << p.toStdString();
    EXPECT_EQ(entries(m_folder).size(), pages.size());
}

}  // namespace
}  // namespace kln2::report

namespace kln2::report {
namespace {

using test::PlantedTempFolder;
using test::treeSnapshot;

// The workbook is made in the temporary folder before it is copied to its place: a folder others
// could change (where the workbook could be swapped between its writing and its reading) fails
// the export with the folder's name and the reason, the old file stays and nothing is written
// there; the user's private folder is used and left as it was.
TEST_F(ExportFailures, AWorkbookIsMadeOnlyInAFolderOfTheUsersAlone) {
    const PreparedReport prepared(tableReport());
    for (const auto planting : {PlantedTempFolder::AnotherUsersFolders, PlantedTempFolder::OwnFoldersOpenToAll,
                                PlantedTempFolder::OwnPrivateFolder}) {
        SCOPED_TRACE(PlantedTempFolder::nameOf(planting));
        if (!PlantedTempFolder::canStage(planting))
            continue;
        PlantedTempFolder planted(m_env.file(QStringLiteral("case%1").arg(int(planting))), planting);
        planted.plantLink(QStringLiteral("KLN2 PROJECT Parameters.pdf"), planted.homeFile(QStringLiteral("notes.txt")));
        const test::EnvOverride cache("XDG_CACHE_HOME", QFile::encodeName(planted.cache()));
        const QString target = m_folder + QStringLiteral("/report.xlsx");
        put(target, "old workbook");
        const auto shared = treeSnapshot(planted.cache());
        const auto home = treeSnapshot(planted.home());

        const ExportResult r = exportReport(prepared, ExportFormat::Xlsx, target);

        EXPECT_EQ(r.ok, !planted.refused()) << r.error.toStdString();
        EXPECT_EQ(treeSnapshot(planted.cache()), shared);
        EXPECT_EQ(treeSnapshot(planted.home()), home);
        if (planted.refused()) {
            EXPECT_TRUE(r.error.startsWith(QStringLiteral("The temporary folder \"%1\" cannot be used: ").arg(planted.folder())))
                << r.error.toStdString();
            EXPECT_TRUE(r.error.contains(planted.reason())) << r.error.toStdString();
            EXPECT_EQ(bytesOf(target), "old workbook");
        } else {
            EXPECT_TRUE(bytesOf(target).startsWith("PK"));
        }
    }
}

}  // namespace
}  // namespace kln2::report
