#include "reporttools.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

struct DumpRun {
    int exitCode = -1;
    QString out;
    QString err;
};

DumpRun modelDump(const QStringList &args) {
    QProcess p;
    p.start(binaryDir() + QStringLiteral("/tools/kln2-modeldump/kln2-modeldump"), args);
    DumpRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "kln2-modeldump did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString fixture(const char *name) { return sourceDir() + QStringLiteral("/tests/report/data/") + QString::fromLatin1(name); }

const char *const kProject = "kick-time-and-accel-time-changed.KLN2S";

class ModelDumpReport : public IsolatedTest {};

TEST_F(ModelDumpReport, EachModeShowsItsTitleAndRows) {
    const struct {
        QStringList extra;
        const char *title;
        QStringList shown;
        QStringList notShown;
    } cases[] = {
        {{QStringLiteral("--mode"), QStringLiteral("0")},
         "Parameter Settings Report (Program)",
         {QStringLiteral("F001"), QStringLiteral("F023 Kick Time"), QStringLiteral("1.5 Sec."), QStringLiteral("0.8 Sec."),
          QStringLiteral("[M]"), QStringLiteral("Pump Station 7"), QStringLiteral("Line two")},
         {QStringLiteral("Compare to:"), QStringLiteral("F069")}},
        {{QStringLiteral("--mode"), QStringLiteral("5")},
         "Modified Parameters",
         {QStringLiteral("F013"), QStringLiteral("F023 Kick Time"), QStringLiteral("25 Sec.")},
         {QStringLiteral("F001"), QStringLiteral("[M]")}},
        {{QStringLiteral("--mode"), QStringLiteral("9"), QStringLiteral("--search"), QStringLiteral("kick")},
         "Parameter Settings - Search (Program)",
         {QStringLiteral("F023 Kick Time")},
         {QStringLiteral("F001"), QStringLiteral("F013"), QStringLiteral("0.8 Sec.")}},
        {{QStringLiteral("--mode"), QStringLiteral("2"), QStringLiteral("--compare"), fixture("starter-kick-time-1.2.KLN2S")},
         "Parameters Comparison",
         {QStringLiteral("Compare to:"), QStringLiteral("1.2 Sec."), QStringLiteral("1.5 Sec."), QStringLiteral("KLN2-150"),
          QStringLiteral("Pump Station 7"), QStringLiteral("Setting Info")},
         {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString pdf = env.file(QStringLiteral("r%1.pdf").arg(++n));
        const DumpRun r = modelDump(QStringList{QStringLiteral("report"), fixture(kProject)} + c.extra +
                                QStringList{QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"), pdf});
        ASSERT_EQ(r.exitCode, 0) << c.title << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, pdf + QLatin1Char('\n'));
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.title))) << c.title;
        for (const QString &s : c.shown)
            EXPECT_TRUE(text.contains(s)) << c.title << " lacks " << s.toStdString();
        for (const QString &s : c.notShown)
            EXPECT_FALSE(text.contains(s)) << c.title << " shows " << s.toStdString();
    }
}

TEST_F(ModelDumpReport, EveryFormatIsWritten) {
    const struct {
        const char *format;
        const char *fileSays;
    } cases[] = {{"pdf", "PDF document"},   {"html", "HTML document"},   {"rtf", "Rich Text Format"},
                 {"xlsx", "Excel"},         {"jpg", "JPEG image data"}, {"gif", "GIF image data"},
                 {"bmp", "PC bitmap"},      {"tiff", "TIFF image data"}};
    for (const auto &c : cases) {
        const QString path = env.file(QStringLiteral("report.") + QString::fromLatin1(c.format));
        const DumpRun r = modelDump({QStringLiteral("report"), fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"),
                                 QStringLiteral("--format"), QString::fromLatin1(c.format), QStringLiteral("--output"), path});
        ASSERT_EQ(r.exitCode, 0) << c.format << ": " << r.err.toStdString();
        const QStringList files = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(files.isEmpty()) << c.format;
        EXPECT_EQ(files.first(), path);
        for (const QString &f : files) {
            const ToolRun id = runTool(QStringLiteral("file"), {QStringLiteral("-b"), f});
            EXPECT_TRUE(id.out.contains(QString::fromLatin1(c.fileSays))) << f.toStdString() << ": " << id.out.toStdString();
        }
    }
    EXPECT_EQ(xlsxCell(env.file(QStringLiteral("report.xlsx")), QStringLiteral("A1")),
              QStringLiteral("Parameter Settings Report (Program)"));
}

TEST_F(ModelDumpReport, WrongArgumentsAndFiles) {
    const QString out = env.file(QStringLiteral("x.pdf"));
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("doc"),
          QStringLiteral("--output"), out},
         2},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("3"), QStringLiteral("--format"), QStringLiteral("pdf"),
          QStringLiteral("--output"), out},
         2},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("pdf"),
          QStringLiteral("--output"), out},
         2},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("pdf")}, 2},
        {{fixture(kProject), QStringLiteral("--mode")}, 2},
        {{fixture("no-such-project.KLN2S"), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"),
          QStringLiteral("pdf"), QStringLiteral("--output"), out},
         1},
        {{fixture(kProject), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("pdf"),
          QStringLiteral("--output"), env.file(QStringLiteral("missing/folder/x.pdf"))},
         1},
    };
    for (const auto &c : cases) {
        const DumpRun r = modelDump(QStringList{QStringLiteral("report")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
}  // namespace kln2::test
