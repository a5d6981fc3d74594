/*
 * Exercises small windows of the program: the parameter search window, the report info window and
 * its 20-by-80 limit, the terminal configuration window, the popup heights of the drive selection
 * lists, and opening PDF documents. Modal windows are driven through ModalScript, which runs a
 * queued handler when a window with the given title is shown and records mismatches. Prompts are
 * answered and beeps counted by the isolated test's prompt service. The PDF tests point
 * environment variables at the test's own folders, install a shell script as the PDF handler and
 * read back the file it appends to.
 */
#include "comm/drivelink.h"
#include "app/pdfdocuments.h"
#include "comm/programmodules.h"
#include "drive/driveselectiondialog.h"
#include "drive/terminalconfigurationdialog.h"
#include "parameters/searchdialog.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "widgets/reportinfodialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kln2::test {
namespace {

class SmallDialogs : public IsolatedTest {
protected:
    // The program state is reset for each test, so values such as the search text do not carry
    // over between tests.
    void SetUp() override {
        initProgramState();
    }
    ModalScript m_windows;
};

TEST_F(SmallDialogs, SearchWindowOffersItsSuggestionsAndStartsWithTheLastText) {
    TestProgram program;
    SearchDialog search(program);
    QStringList items;
    for (int i = 0; i < search.searchBox()->count(); ++i)
        items << search.searchBox()->itemText(i);
    // The sixteen suggestions come in this fixed order, and the count is checked again after the
    // rows.
    EXPECT_EQ(items, (QStringList{QStringLiteral("%"), QStringLiteral("A."), QStringLiteral("Acceleration"),
                                  QStringLiteral("Coast"), QStringLiteral("Control"), QStringLiteral("Current"),
                                  QStringLiteral("Deceleration"), QStringLiteral("Frequency"), QStringLiteral("Peak"),
                                  QStringLiteral("Phase"), QStringLiteral("Power"), QStringLiteral("Relay"),
                                  QStringLiteral("Stall"), QStringLiteral("Time"), QStringLiteral("Trip"),
                                  QStringLiteral("Voltage")}));

    struct Row {
        const char *what;
        QString before;
        std::function<void(SearchDialog &)> user;
        bool accepted;
        QString after;
    };
    const Row rows[] = {
        {"picked suggestion", QStringLiteral("Trip"),
         [](SearchDialog &w) {
             // Index 2 in the list above is Acceleration, so that becomes the stored text.
             w.searchBox()->setCurrentIndex(2);
             w.searchButton()->click();
         },
         true, QStringLiteral("Acceleration")},
        {"empty text is kept empty", QStringLiteral("Trip"),
         [](SearchDialog &w) {
             // Enter on an emptied edit line still accepts, and the stored text becomes empty
             // instead of keeping Trip.
             w.searchBox()->setEditText(QString());
             QTest::keyClick(w.searchBox()->lineEdit(), Qt::Key_Enter);
         },
         true, QString()},
        {"close", QStringLiteral("Trip"),
         [](SearchDialog &w) {
             // Close, like Escape in the next row, leaves the stored text as it was even though
             // Stall was typed.
             w.searchBox()->setEditText(QStringLiteral("Stall"));
             w.closeButton()->click();
         },
         false, QStringLiteral("Trip")},
        {"escape", QStringLiteral("Peak"),
         [](SearchDialog &w) {
             w.searchBox()->setEditText(QStringLiteral("Stall"));
             QTest::keyClick(&w, Qt::Key_Escape);
         },
         false, QStringLiteral("Peak")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each showing starts from the answer the one before left (the rows alternate).
        programState().searchText = row.before;
        QString shownFirst;
        m_windows.then(QStringLiteral("Parameter Search"), [&](QDialog &d) {
            auto &w = static_cast<SearchDialog &>(d);
            // The text is read before the row acts, so shownFirst shows what the window opened
            // with. The accepted flag must start false even right after an accepted row.
            shownFirst = w.searchBox()->currentText();
            EXPECT_FALSE(w.searchAccepted());
            row.user(w);
        });
        showModal(search);
        EXPECT_EQ(shownFirst, row.before);
        EXPECT_EQ(search.searchAccepted(), row.accepted);
        EXPECT_EQ(programState().searchText, row.after);
    }
    EXPECT_EQ(search.searchBox()->count(), 16) << "typed texts do not join the suggestions";
    EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SmallDialogs, ReportInfoKeepsItsTextWhicheverButtonClosesIt) {
    ReportInfoDialog info;
    // reportInformationLines reads through the registered dialog; a fresh dialog gives no lines.
    setReportInfoDialog(&info);
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Report Info"));
    EXPECT_TRUE(reportInformationLines().isEmpty());

    m_windows.then(QStringLiteral("Report Info"), [](QDialog &d) {
        auto &w = static_cast<ReportInfoDialog &>(d);
        w.informationEdit()->setPlainText(QStringLiteral("Line A\nLine B"));
        // The typed lines are reported even though Cancel closed the window.
        w.cancelButton()->click();
    });
    showModal(info);
    EXPECT_EQ(reportInformationLines(), (QStringList{QStringLiteral("Line A"), QStringLiteral("Line B")}));

    m_windows.then(QStringLiteral("Report Info"), [](QDialog &d) {
        auto &w = static_cast<ReportInfoDialog &>(d);
        EXPECT_EQ(w.informationEdit()->toPlainText(), QStringLiteral("Line A\nLine B"));
        w.informationEdit()->appendPlainText(QStringLiteral("Line C"));
        w.acceptButton()->click();
    });
    showModal(info);
    // Appending Line C to the two kept lines gives three.
    EXPECT_EQ(reportInformationLines().size(), 3);
    // Once the dialog is unregistered there is nothing to report, although the dialog still holds
    // three lines.
    setReportInfoDialog(nullptr);
    EXPECT_TRUE(reportInformationLines().isEmpty());
    EXPECT_TRUE(m_windows.mismatches().isEmpty());
}

TEST_F(SmallDialogs, ReportInfoHoldsTwentyLinesOfEightyCharacters) {
    ReportInfoDialog info;
    QPlainTextEdit *memo = info.informationEdit();
    QStringList full;
    // Each of the 20 lines is 80 copies of one letter, a through t, which fills the edit exactly
    // to its limit.
    for (int i = 0; i < 20; ++i)
        full << QString(80, QChar(u'a' + i));
    memo->setPlainText(full.join(QLatin1Char('\n')));
    EXPECT_EQ(info.lines(), full) << "20 lines of 80 characters are kept exactly";

    struct Row {
        const char *what;
        int line;  // where the caret goes
        QString typed;
    };
    const Row rows[] = {
        {"81st character", 3, QStringLiteral("x")},
        {"21st line", 19, QStringLiteral("\n")},
        {"pasted long line", 0, QString(100, QLatin1Char('z'))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const int beepsBefore = prompts().beeps();
        // The caret goes to the end of the chosen line: 3 is the fourth line and 19 is the last.
        QTextCursor cursor(memo->document()->findBlockByNumber(row.line));
        cursor.movePosition(QTextCursor::EndOfBlock);
        memo->setTextCursor(cursor);
        memo->insertPlainText(row.typed);
        EXPECT_EQ(info.lines(), full);
        EXPECT_EQ(prompts().beeps(), beepsBefore + 1);
    }
}

TEST_F(SmallDialogs, ConfigurationShowsNotApplicableForNothingProgrammed) {
    TerminalConfigurationDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Configuration"));
    struct Row {
        QString programmedFor;
        bool modify;
        QString shown;
    };
    // Empty and all-space texts show N/A, and any other text is shown trimmed. The description's
    // carriage return is expected as a newline.
    const Row rows[] = {{QString(), true, QStringLiteral("N/A")},
                        {QStringLiteral("   "), false, QStringLiteral("N/A")},
                        {QStringLiteral(" F060 = Run "), true, QStringLiteral("F060 = Run")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.programmedFor.toStdString());
        dlg.setTerminal(QStringLiteral("Relay Output 1"), row.programmedFor, row.modify, QStringLiteral("a\rb"));
        EXPECT_EQ(dlg.programmedForLabel()->text(), row.shown);
        EXPECT_EQ(dlg.descriptionLabel()->text(), QStringLiteral("a\nb"));
        // Visibility is taken relative to the dialog, which is not itself shown at this point.
        EXPECT_EQ(dlg.modifyButton()->isVisibleTo(&dlg), row.modify);
    }

    m_windows.then(QStringLiteral("Configuration"), [](QDialog &d) { static_cast<TerminalConfigurationDialog &>(d).modifyButton()->click(); });
    showModal(dlg);
    EXPECT_TRUE(dlg.modifySettingRequested());
    // The request of the showing before does not survive into the next one.
    m_windows.then(QStringLiteral("Configuration"), [&dlg](QDialog &d) {
        EXPECT_FALSE(dlg.modifySettingRequested());
        static_cast<TerminalConfigurationDialog &>(d).closeButton()->click();
    });
    showModal(dlg);
    EXPECT_FALSE(dlg.modifySettingRequested());
}

TEST_F(SmallDialogs, SelectionListsOpenWithAtMostTheirVisibleRows) {
    initProgramModules();
    TestProgram program;
    DriveSelectionDialog selection(program);
    selection.show();
    struct Row {
        QComboBox *box;
        int limit;
    };
    // The model list may open with at most 12 rows and the firmware list with at most 8.
    for (const Row &row : {Row{selection.modelBox, 12}, Row{selection.firmwareBox, 8}}) {
        SCOPED_TRACE(row.box->objectName().toStdString());
        ASSERT_GT(row.box->count(), row.limit) << "the list must be longer than the limit to show it";
        row.box->showPopup();
        QAbstractItemView *list = row.box->view();
        ASSERT_TRUE(list->isVisible());
        const int rowHeight = list->sizeHintForRow(0);
        ASSERT_GT(rowHeight, 0);
        // Together these bound the viewport. With rows of 20 pixels and a limit of 12, it must be
        // between 220 and 242 pixels high, so a longer list is cut to about the limit instead of
        // shown whole.
        EXPECT_LE(list->viewport()->height(), rowHeight * row.limit + 2);
        EXPECT_GE(list->viewport()->height(), rowHeight * (row.limit - 1));
        row.box->hidePopup();
    }
}

// The desktop's PDF handling in temporary folders: a stub viewer that writes down what it was
// asked to open.
class Documents : public SmallDialogs {
protected:
    void SetUp() override {
        SmallDialogs::SetUp();
        // Each variable the fixture touches is saved along with whether it was set, so TearDown
        // can restore it or unset it.
        for (const char *name : kVars) {
            m_saved << qgetenv(name);
            m_had << qEnvironmentVariableIsSet(name);
        }
        m_root = m_env.path();
        m_share = m_root + QStringLiteral("/share");
        QDir().mkpath(m_share);
        QDir().mkpath(m_root + QStringLiteral("/none"));
        // The program looks up its documents through this variable, so the share folder stands in
        // for the installed one.
        qputenv("KLN2_SHARE_DIR", m_share.toLocal8Bit());
        // Only our folders count, and xdg-open looks for a handler only with a display.
        qputenv("XDG_DATA_DIRS", (m_root + QStringLiteral("/none")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", (m_root + QStringLiteral("/none")).toLocal8Bit());
        qputenv("DISPLAY", ":0");
        // These are unset so the host's desktop and browser settings play no part in choosing the
        // opener.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("BROWSER");
        m_opened = m_root + QStringLiteral("/opened.txt");
    }

    void TearDown() override {
        // Variables that were set get their old value back; the rest are removed.
        for (int i = 0; i < int(std::size(kVars)); ++i) {
            if (m_had[i])
                qputenv(kVars[i], m_saved[i]);
            else
                qunsetenv(kVars[i]);
        }
    }

    // Writes a shell script that appends each argument on its own line to the opened file, a
    // desktop entry that runs it for application/pdf, and a mimeapps.list that makes it the
    // default. XDG_DATA_HOME and XDG_CONFIG_HOME are taken from the environment as it stands.
    void installViewer() {
        const QString bin = m_root + QStringLiteral("/stubpdf");
        QFile script(bin);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Appending with >> lets successive openings add up, which openedFiles relies on.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(m_opened).toLocal8Bit());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(apps);
        QFile desktop(apps + QStringLiteral("/stubpdf.desktop"));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Stub PDF\nExec=%1 %f\nMimeType=application/pdf;\n")
                          .arg(bin)
                          .toLocal8Bit());
        desktop.close();
        QFile mimeapps(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
        ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
        mimeapps.write("[Default Applications]\napplication/pdf=stubpdf.desktop\n");
    }

    void placeDocument(const QString &name) {
        QFile pdf(m_share + QLatin1Char('/') + name);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    }

    // What the viewer was given, once it wrote it down (it runs on its own).
    QStringList openedFiles(int expected) const {
        // The viewer runs as a separate process, so the file is polled every 50 ms for up to 10
        // seconds. On timeout, whatever was read is returned, and the comparison then fails
        // showing those lines.
        QElapsedTimer timer;
        timer.start();
        QStringList lines;
        while (timer.elapsed() < 10000) {
            QFile f(m_opened);
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.size() >= expected)
                break;
            QTest::qWait(50);
        }
        return lines;
    }

    static constexpr const char *kVars[] = {"KLN2_SHARE_DIR", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DISPLAY",
                                            "XDG_CURRENT_DESKTOP", "BROWSER"};
    QList<QByteArray> m_saved;
    QList<bool> m_had;
    QString m_root;
    QString m_share;
    QString m_opened;
};

TEST_F(Documents, EachDocumentOpensInTheViewer) {
    installViewer();
    ASSERT_TRUE(pdfViewerInstalled());
    const char *files[] = {"KLN2B.PDF", "KLN2Q.PDF", "KLN2M.PDF"};
    for (const char *file : files)
        placeDocument(QString::fromLatin1(file));
    QStringList expected;
    // Documents open in order and the expected list grows with each one: document 0 waits for one
    // line, document 2 for three.
    for (int document = 0; document < kExternalDocuments; ++document) {
        SCOPED_TRACE(document);
        EXPECT_EQ(externalDocument(document).fileName, QString::fromLatin1(files[document]));
        openPdfDocument(externalDocument(document).fileName);
        expected << QDir(m_share).filePath(QString::fromLatin1(files[document]));
        EXPECT_EQ(openedFiles(document + 1), expected);
    }
    // A successful opening shows no prompt at all.
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(Documents, MissingViewerOrFileIsSaid) {
    struct Row {
        const char *what;
        bool viewer;
        bool file;
        QString message;
    };
    const Row rows[] = {
        {"no viewer", false, true, QStringLiteral("This option requires a PDF viewer to be installed on your PC.")},
        {"no viewer, no file", false, false, QStringLiteral("This option requires a PDF viewer to be installed on your PC.")},
        {"no file", true, false, QStringLiteral("PDF File not found!")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The viewer stays installed for any later rows; the document is removed at the end of
        // each row.
        if (row.viewer)
            installViewer();
        if (row.file)
            placeDocument(QStringLiteral("KLN2B.PDF"));
        prompts().clear();
        // With neither viewer nor file, only the viewer message is expected, so the viewer is
        // looked for before the file.
        prompts().then(pbOk, row.message);
        openPdfDocument(QStringLiteral("KLN2B.PDF"));
        EXPECT_EQ(prompts().shownTexts(), QStringList{row.message});
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        QFile::remove(m_share + QStringLiteral("/KLN2B.PDF"));
    }
    // After a short wait the opened file must still not exist, so no row started the viewer, not
    // even the row that had one but no document.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(m_opened));
}

}  // namespace
}  // namespace kln2::test
