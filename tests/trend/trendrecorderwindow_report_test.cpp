// The recorder window's trend report: the signals and cursor values it shows, each export
// format, the mail, and the CSV command.

#include "trendrecorderwindowfixture.h"

#include "../report/reporttools.h"

#include "widgets/parameterbinding.h"
#include "widgets/sevensegmentnumber.h"
#include "foundation/settingsstore.h"
#include "widgets/uihelper.h"
#include "platform/filedialogservice.h"
#include "platform/privatefolder.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendrecording.h"
#include "trend/trendrecorderwindow.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QProgressBar>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kln2::test {
namespace {

TEST_F(TrendRecorderWindowTest, ReportShowsSignalsAndCursorValues) {
    TestRecorderWindow w(m_program);
    show(w);
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    w.chart->setMode(TrendChart::Mode::Cursor);
    w.chart->setCursorIndex(1);
    const QString cursorText = w.channel(1).valueLabel->text();
    EXPECT_TRUE(cursorText.startsWith(QStringLiteral("1: 123"))) << cursorText.toStdString();

    report::Report r;
    w.buildReport(r);
    ASSERT_NE(r.item(u"CHART01"), nullptr);
    EXPECT_EQ(r.item(u"CHART01")->picture.size(), QSize(750, 275));

    const QString pdf = m_env.file(QStringLiteral("trend.pdf"));
    m_files.then(pdf);
    w.exportAs(0);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    ASSERT_FALSE(out.isEmpty()) << QString::fromUtf8(text.readAllStandardError()).toStdString();
    // The file's sixth signal is not offered by the selectors of this drive: that channel is off.
    // The date and time of the report (the model's clock) under the title.
    for (const char *expected :
         {"Trend Report", "[3/14/24] [1:45", "Phase A Current", "Line AB Voltage", "Power Factor", "OFFLINE"})
        EXPECT_TRUE(out.contains(QLatin1String(expected))) << expected << "\n" << out.toStdString();
    EXPECT_EQ(w.channel(6).valueLabel->text(), "6: -");
    for (int n : {1, 2, 3, 6})
        EXPECT_TRUE(out.contains(w.channel(n).valueLabel->text().trimmed())) << w.channel(n).valueLabel->text().toStdString();

    // Out of cursor mode the read-outs are not printed.
    w.chart->setMode(TrendChart::Mode::Plot);
    report::Report plain;
    w.buildReport(plain);
    EXPECT_TRUE(plain.item(u"fmvSgnl1_CursValu")->text.isEmpty());
}

TEST_F(TrendRecorderWindowTest, CsvIsRefusedWhileRunningAndWithoutData) {
    TestRecorderWindow w(m_program);
    show(w);
    programState().trendRunning = true;
    prompts().then(pbOk, QStringLiteral("Stop Trend Recorder first to save data."));
    w.exportCsv();
    programState().trendRunning = false;
    w.ring().clear();
    prompts().then(pbOk, QStringLiteral("No data available."));
    w.exportCsv();
    EXPECT_TRUE(m_files.requests().isEmpty());

    // With data: a lower-case extension is corrected and the file written.
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    m_files.then(m_env.file(QStringLiteral("out.csv")));
    prompts().then(pbOk, QStringLiteral("The Extension specified does not match the trend recorder's file extension, "
                                        "the program will automatically update the specified extension to the "
                                        "correct extension."));
    w.exportCsv();
    QFile csv(m_env.file(QStringLiteral("out.CSV")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count('\n'), 2 + 3);
}

// The seven exports besides the PDF: the file dialog offers "KLN2 PROJECT Trend" with the
// format's extension, and each file is of its format with the report in it; the page pictures
// carry the chart.
TEST_F(TrendRecorderWindowTest, EachExportWritesTheReportInItsFormat) {
    TestRecorderWindow w(m_program);
    show(w);
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    const QString signal1 = w.channel(1).signal->currentText();
    ASSERT_FALSE(signal1.isEmpty());
    const struct {
        int button;
        const char *ext;
        const char *fileSays;
        bool text;  // the report's words can be read from the file
    } cases[] = {
        {1, "xlsx", "Excel", true},       {2, "rtf", "Rich Text Format", true}, {3, "html", "HTML document", true},
        {4, "jpg", "JPEG image data", false}, {5, "gif", "GIF image data", false}, {6, "bmp", "PC bitmap", false},
        {7, "tiff", "TIFF image data", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ext);
        const QString path = m_env.file(QStringLiteral("trend.") + QLatin1String(c.ext));
        m_files.then(path);
        w.exportButtons[size_t(c.button)]->click();
        ASSERT_FALSE(m_files.requests().isEmpty());
        EXPECT_EQ(m_files.requests().last().fileName, QStringLiteral("KLN2 PROJECT Trend.") + QLatin1String(c.ext));
        const ToolRun kind = runTool(QStringLiteral("file"), {QStringLiteral("-b"), path});
        EXPECT_TRUE(kind.out.contains(QLatin1String(c.fileSays))) << kind.out.toStdString();
        if (c.text) {
            QString words;
            if (c.button == 1)
                words = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")}).out;
            else
                words = QString::fromUtf8(readAll(path));
            for (const QString &expected : {QStringLiteral("Trend Report"), QStringLiteral("[3/14/24] [1:45"), signal1,
                                            w.channel(2).signal->currentText()})
                EXPECT_TRUE(words.contains(expected)) << expected.toStdString();
            // The chart goes along as a picture in every format that carries text.
            if (c.button == 1)
                EXPECT_TRUE(runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), path}).out.contains(QStringLiteral("xl/media/")));
            else if (c.button == 2)
                EXPECT_TRUE(words.contains(QStringLiteral("{\\pict\\pngblip")));
            else
                EXPECT_TRUE(words.contains(QStringLiteral("<img")));
        } else {
            // The page carries the report's date and time: made two days later, it differs.
            const QImage page(path);
            EXPECT_FALSE(page.isNull());
            const QString later = m_env.file(QStringLiteral("later.") + QLatin1String(c.ext));
            m_clock.setTime(QDateTime(QDate(2024, 3, 16), QTime(9, 5)));
            m_files.then(later);
            w.exportButtons[size_t(c.button)]->click();
            m_clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(13, 45, 7, 123)));
            const QImage laterPage(later);
            EXPECT_EQ(laterPage.size(), page.size());
            EXPECT_NE(laterPage, page);
        }
    }
    EXPECT_TRUE(prompts().shown().isEmpty());

    // The chart is in the picture: with channel 1's line hidden, fewer pixels have its colour.
    const auto colouredPixels = [&](const QString &name) {
        const QString path = m_env.file(name);
        m_files.then(path);
        w.exportButtons[6]->click();
        const QImage image(path);
        const QRgb colour = w.chart->channelColor(1).rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == colour ? 1 : 0;
        return count;
    };
    const int withLine = colouredPixels(QStringLiteral("with.bmp"));
    w.channel(1).enabledBox->setChecked(false);
    const int withoutLine = colouredPixels(QStringLiteral("without.bmp"));
    EXPECT_GT(withLine, withoutLine + 20);
}

// The mail hands a fresh PDF of the report to the mail program (an older file never goes
// instead); a PDF that cannot be written mails nothing. After a mail, PDF exports open.
TEST_F(TrendRecorderWindowTest, TheMailCarriesAFreshReportAndLaterPdfsOpen) {
    const ProgramStub mail(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-email"));
    const ProgramStub opener(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-open"));
    const QString attachment = programState().tempFolder + QStringLiteral("/KLN2 PROJECT Trend.pdf");
    {
        QFile old(attachment);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    TestRecorderWindow w(m_program);
    show(w);
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    const QString before = m_env.file(QStringLiteral("before.pdf"));
    m_files.then(before);
    w.exportButtons[0]->click();
    ASSERT_TRUE(QFileInfo::exists(before));

    w.createMailButton->click();
    EXPECT_TRUE(mail.arguments().contains(attachment)) << mail.arguments().join(' ').toStdString();
    const QString text = pdfText(attachment);
    for (const QString &expected : {QStringLiteral("Trend Report"), w.channel(1).signal->currentText()})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(w.mailStatusLabel->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.createMailButton->isEnabled());

    const QString after = m_env.file(QStringLiteral("after.pdf"));
    m_files.then(after);
    w.exportButtons[0]->click();
    QElapsedTimer waited;
    waited.start();
    while (!opener.called() && waited.elapsed() < 10000)
        QThread::msleep(20);
    // Only the PDF written after the mail was opened.
    EXPECT_EQ(opener.arguments(), QStringList{QUrl::fromLocalFile(after).toString()});

    // A private folder that cannot hold the PDF: the mail program is not called.
    mail.forget();
    const QString blocker = m_env.file(QStringLiteral("not a folder"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    programState().tempFolder = blocker + QStringLiteral("/deeper");
    prompts().then(pbOk);
    w.createMailButton->click();
    EXPECT_FALSE(mail.called());
    EXPECT_EQ(w.mailStatusLabel->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.createMailButton->isEnabled());
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(prompts().shown().first().text, QStringLiteral("An error occurred during export of the report !\r\r") +
                                                  privateFolderRefusal(programState().tempFolder,
                                                                       blocker + QStringLiteral(" is not a folder")));
}

// A file of six signals that this drive offers: the report names all six and, in cursor mode,
// prints each read-out beside its signal.
TEST_F(TrendRecorderWindowTest, TheReportNamesSixSignalsWithTheirCursorValues) {
    TestRecorderWindow w(m_program);
    show(w);
    QComboBox *offered = w.channel(1).signal;
    ASSERT_GT(offered->count(), 6);
    QByteArray ids;
    QStringList names;
    for (int item = 1; item <= 6; ++item) {
        const int slot = comboValueAt(offered, item, -1);
        ASSERT_NE(signalRecord(slot), nullptr);
        ids += QStringLiteral("S%1=%2;").arg(item).arg(signalRecord(slot)->saveId).toLatin1();
        names << offered->itemText(item);
    }
    const QString file = fixtureWith(QStringLiteral("six.KLN2O"), "S1=PhsACur;S2=LneAbVlt;S3=PowFct;S4=NotUsd;S5=NotUsd;S6=ThmCap;",
                                     ids);
    ASSERT_TRUE(w.loadPlaybackFile(file, false));
    w.chart->setMode(TrendChart::Mode::Cursor);
    w.chart->setCursorIndex(1);
    const QString pdf = m_env.file(QStringLiteral("six.pdf"));
    m_files.then(pdf);
    w.exportButtons[0]->click();
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(w.channel(n).signal->currentText(), names[n - 1]);
        const QString readOut = w.channel(n).valueLabel->text().trimmed();
        EXPECT_TRUE(readOut.startsWith(QStringLiteral("%1: ").arg(n)) && readOut.size() > 3) << readOut.toStdString();
        // The signal's name and its read-out on one line of the page.
        const QRegularExpression line(QRegularExpression::escape(names[n - 1]) + QStringLiteral("\\s+") +
                                      QRegularExpression::escape(readOut));
        EXPECT_TRUE(line.match(text).hasMatch()) << readOut.toStdString() << "\n" << text.toStdString();
    }
}

// A file played back draws its lines where it has records and none across the time it has
// none, in the window's chart and in the report's picture of it. A file without a gap is one
// line; an older file without milliseconds is drawn evenly spaced, whatever its clock did.
TEST_F(TrendRecorderWindowTest, PlaybackDrawsNoLineWhereTheFileHasNoRecords) {
    const struct {
        const char *file;
        int breakBefore;  // the record after the gap; -1: none
    } cases[] = {
        {"silent-for-twenty-two-seconds.KLN2O", 41},
        {"evenly-spaced-thirty-seconds.KLN2O", -1},
        {"old-format-clock-jumps-an-hour.KLN2O", -1},
    };
    // Whether each column of a picture holds a pixel of channel 1's red line.
    const auto redColumns = [](const QImage &image) {
        std::vector<bool> red(size_t(image.width()), false);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                    red[size_t(x)] = true;
            }
        return red;
    };
    // The widest run of columns without red between the first red column and the last, and
    // how many columns that span covers.
    const auto widestGap = [](const std::vector<bool> &red) {
        const auto first = std::find(red.begin(), red.end(), true);
        const auto last = std::find(red.rbegin(), red.rend(), true).base();
        int widest = 0, run = 0;
        for (auto it = first; it < last; ++it) {
            run = *it ? 0 : run + 1;
            widest = std::max(widest, run);
        }
        return std::pair{widest, int(last - first)};
    };
    TestRecorderWindow w(m_program);
    show(w);
    w.resize(1200, 800);
    w.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(w.loadPlaybackFile(dataFile(QLatin1String(c.file)), false));
        for (int n = 2; n <= kTrendChannels; ++n)
            w.channel(n).enabledBox->setChecked(false);
        ASSERT_TRUE(w.channel(1).enabledBox->isChecked());
        TrendChart &chart = *w.chart;
        for (int i = 1; i < chart.pointCount(); ++i)
            EXPECT_EQ(chart.joinsPrevious(i), i != c.breakBefore) << i;
        // The whole file in view.
        const TrendState &t = w.trend();
        const double margin = (t.playbackEndTime - t.playbackStartTime) / 50;
        chart.setTimeRange(t.playbackStartTime - margin, t.playbackEndTime + margin);
        chart.plot()->replot();
        QCoreApplication::processEvents();
        report::Report r;
        w.buildReport(r);
        ASSERT_NE(r.item(u"CHART01"), nullptr);
        const std::pair<const char *, QImage> pictures[] = {{"window", chart.plot()->grab().toImage()},
                                                            {"report", r.item(u"CHART01")->picture}};
        for (const auto &[where, image] : pictures) {
            SCOPED_TRACE(where);
            ASSERT_FALSE(image.isNull());
            const auto [gap, span] = widestGap(redColumns(image));
            // The line runs across most of the picture...
            EXPECT_GT(span, image.width() * 3 / 5);
            // ...broken where the file has no records for two thirds of its time, else whole.
            if (c.breakBefore >= 0)
                EXPECT_GT(gap, span / 2);
            else
                EXPECT_EQ(gap, 0);
        }
    }
}

}  // namespace
}  // namespace kln2::test
