// The start-up wizard: its 26 rows bound to their parameters, the two "GO" buttons against the
// simulated starter and the project file, the page buttons, print and close.

#include "drivecommandsfixture.h"
#include "foundation/fixedpoint.h"
#include "support/cutcaptions.h"

#include "parameters/startupwizard.h"
#include "drivemodel/parameteredittext.h"
#include "drivemodel/parameterpredicates.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QKeyEvent>

namespace kln2::test {
namespace {

// Handlers queued with m_windows.then wait for a window with this title; each prompt text below
// must match the program's question exactly, since prompts().then pairs an answer with its text.
const QString kWizardTitle = QStringLiteral("Start-up Wizard");
const QString kExit = QStringLiteral("Would you like to exit the startup wizard?");
// Asked first by the first "GO" (transmitButton) when the link is online; Cancel here stops that
// "GO" before anything is stored.
const QString kToMemoryOnline = QStringLiteral("Settings will now be transfered to program memory!, Continue?");
// Asked first by the second "GO" (saveToProgramButton).
const QString kToMemorySave = QStringLiteral("Settings will be transfered to program memory, continue?");
const QString kToStarter = QStringLiteral("Transfer settings to starter?");
const QString kSaveToDisk = QStringLiteral("Save setup to disk?");
const QString kOverwrite = QStringLiteral("Overwrite KLN2 settings?");
// Asked only after Yes to kSaveToDisk; No goes straight on to the save.
const QString kInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

// Each row of the wizard, the parameter it must show, and what the user enters there (an edit's
// text; a list row takes the item before or after the one shown).
struct RowCase {
    // Matched against StartupWizard::Row::name by row().
    const char *control;
    // The key that slotOf, addressOf and programValue take for the row's parameter.
    const char *saveId;
    // nullptr marks a list row: enterEveryRow then moves its combo to a neighbouring item instead
    // of typing.
    const char *typed;
};
// 26 entries, one for each control EveryRowShowsAndStoresItsParameter expects bound; SP2_005 with
// F013 is the row the other tests edit by hand.
const RowCase kRows[] = {
    {"SP1_001", "F001", "250"}, {"SP1_002", "F002", nullptr}, {"SP1_003", "F003", nullptr},
    {"SP1_004", "F004", nullptr}, {"SP1_005", "F005", nullptr}, {"SP2_001", "F010", nullptr},
    {"SP2_003", "F011", "45"},   {"SP2_004", "F012", "250"},  {"SP2_005", "F013", "20"},
    {"SP2_006", "F014", "400"},  {"SP2_011", "F015", "30"},   {"SP2_012", "F016", "150"},
    {"SP2_013", "F017", "15"},   {"SP2_014", "F018", "300"},  {"SP3_001", "F040", "12"},
    {"SP3_002", "F041", "5"},    {"SP3_003", "F042", "150"},  {"SP3_004", "F043", "4"},
    {"SP3_005", "F044", "20"},   {"SP3_006", "F045", "6"},    {"SP3_007", "F046", "10"},
    {"SP3_008", "F047", "7"},    {"SP4_001", "F060", nullptr}, {"SP4_002", "F061", nullptr},
    {"SP4_003", "F062", nullptr}, {"SP4_004", "F063", "33"},
};

// Builds a fresh StartupWizard over the fixture's program for each test and hands it to the form,
// so the form's start-up command and showWizard both show this one instance.
class Wizard : public CommandsFixture {
protected:
    void SetUp() override {
        // First, because m_program and m_form exist only after the base set-up.
        CommandsFixture::SetUp();
        m_wizard = std::make_unique<StartupWizard>(*m_program);
        m_form->setStartupWizard(m_wizard.get());
    }
    void TearDown() override {
        // Unregistered before it is destroyed, so the form never holds a pointer to a deleted
        // wizard.
        m_form->setStartupWizard(nullptr);
        m_wizard.reset();
        CommandsFixture::TearDown();
    }

    void startStarter() {
        // A simulated starter with the link online, which the first "GO" needs to write registers.
        startSim();
        goOnlineDirect();
    }

    // Linear search by name; a miss records a failure but still returns the first row, so the
    // caller gets a valid reference and the test goes on to report more.
    const StartupWizard::Row &row(const char *control) const {
        for (const StartupWizard::Row &r : m_wizard->rows())
            if (r.name == QString::fromLatin1(control))
                return r;
        ADD_FAILURE() << "no row " << control;
        return m_wizard->rows().first();
    }

    // The user leaves the edit (tab or a click elsewhere).
    static void leave(QWidget *edit) {
        // The tests rely on the typed value reaching the working column once the edit loses focus,
        // as after a tab.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    }

    // Enters every row's new value; returns what each parameter must then hold.
    QMap<QString, FixedPoint> enterEveryRow() {
        QMap<QString, FixedPoint> expected;
        for (const RowCase &c : kRows) {
            const StartupWizard::Row &r = row(c.control);
            if (c.typed) {
                r.edit->setText(QString::fromLatin1(c.typed));
                leave(r.edit);
                // The expected value is the typed text through strToFixed with 1 as its second
                // argument, the same conversion for every edit row.
                expected[QString::fromLatin1(c.saveId)] = strToFixed(QString::fromLatin1(c.typed), 1);
            } else {
                // The next item, or the one before when the shown item is last: with 3 items and
                // item 2 shown it picks 1, with item 0 shown it picks 1, so the value changes
                // whenever the list has two or more items.
                const int next = r.combo->currentIndex() + 1 < r.combo->count() ? r.combo->currentIndex() + 1
                                                                                 : r.combo->currentIndex() - 1;
                r.combo->setCurrentIndex(next);
                // Read back after the move, so the expectation is the combo's own item data as a
                // whole number.
                expected[QString::fromLatin1(c.saveId)] = whole(r.combo->currentData().toInt());
            }
        }
        return expected;
    }

    // Shows the wizard as the start-up command does; `act` is the user.
    void showWizard(const std::function<void(StartupWizard &)> &act) {
        // Queued before showModal because showModal blocks until the dialog closes; the handler
        // runs while the wizard is up and casts the QDialog back to the wizard.
        m_windows.then(kWizardTitle, [act](QDialog &d) { act(static_cast<StartupWizard &>(d)); });
        showModal(*m_wizard);
    }

    std::unique_ptr<StartupWizard> m_wizard;
};

// Every page shows its captions and every list entry whole, at the window's first size and on
// the smallest screen the program is used on.
TEST_F(Wizard, CaptionsAndListEntriesShownWhole) {
    // Shown without a modal loop, so the test can resize and page through it directly.
    m_wizard->show();
    QCoreApplication::processEvents();
    // Two sizes: the first shown size, then that size grown to the minimum size hint and cut to
    // 1024 x 768; for instance 1200 x 900 with a smaller hint becomes 1024 x 768.
    for (const QSize size : {m_wizard->size(), QSize(1024, 768).boundedTo(m_wizard->size().expandedTo(m_wizard->minimumSizeHint()))}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        m_wizard->resize(size);
        for (int page = 0; page < m_wizard->wizardPages()->count(); ++page) {
            m_wizard->wizardPages()->setCurrentIndex(page);
            // A page shown for the first time sizes its lists, and then lays them out.
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::processEvents();
            SCOPED_TRACE(page + 1);
            // cutCaptions lists texts not shown whole; joining them into one string makes a
            // failure print every cut caption.
            EXPECT_EQ(cutCaptions(*m_wizard).join(QLatin1Char('\n')).toStdString(), std::string());
        }
    }
    // The minimum layout must fit the 1024-wide screen and stay no taller than 700.
    EXPECT_LE(m_wizard->minimumSizeHint().width(), 1024);
    EXPECT_LE(m_wizard->minimumSizeHint().height(), 700);
    m_wizard->hide();
}

TEST_F(Wizard, EveryRowShowsAndStoresItsParameter) {
    // Set before the wizard shows, so row SP2_005 must display the program's current value, 33,
    // checked below.
    edit(QStringLiteral("F013"), whole(33));
    // Cleared so the later checks show that only the "GO" marks the project modified.
    programState().projectModified.fill(false);
    QMap<QString, FixedPoint> expected;
    showWizard([&](StartupWizard &w) {
        EXPECT_EQ(w.boundControls().size(), 26);
        for (const RowCase &c : kRows) {
            SCOPED_TRACE(c.control);
            const StartupWizard::Row &r = row(c.control);
            const int slot = slotOf(QString::fromLatin1(c.saveId));
            const ParameterRecord &rec = *parameterRecord(slot);
            // Each caption is the parameter id, a space, then its title.
            EXPECT_EQ(r.title->text(), rec.parameterId + QLatin1Char(' ') + rec.title);
            QWidget *control = r.edit ? static_cast<QWidget *>(r.edit) : static_cast<QWidget *>(r.combo);
            // The control's tag carries the parameter's slot.
            EXPECT_EQ(controlTag(control), slot);
            if (r.edit) {
                EXPECT_EQ(r.edit->text(), parameterEditText(slot, 0));
                EXPECT_EQ(r.units->text(), parameterUnits(slot, 0));
            } else {
                EXPECT_EQ(whole(r.combo->currentData().toInt()), programValue(QString::fromLatin1(c.saveId)));
            }
            // On show the working column starts equal to column 0 for every row.
            EXPECT_EQ(columnValue(slot, kWorkingColumn, false), columnValue(slot, 0, false));
        }
        EXPECT_EQ(row("SP2_005").edit->text(), QStringLiteral("33"));

        expected = enterEveryRow();
        // Typed values reach only the working column until "GO".
        EXPECT_EQ(programValue(QStringLiteral("F013")), whole(33));
        // After entering, F013's working column holds the typed 20 while the program value is
        // still 33.
        EXPECT_EQ(columnValue(slotOf(QStringLiteral("F013")), kWorkingColumn, false), whole(20));
        EXPECT_FALSE(programState().projectModified[0]);

        // Index 4 is the last page ("Step 5").
        w.wizardPages()->setCurrentIndex(4);
        // Answers are used in order: Yes to program memory, No to disk so no file dialog comes,
        // Yes to leaving.
        prompts().then(pbYes, kToMemorySave).then(pbNo, kSaveToDisk).then(pbYes, kExit);
        w.saveToProgramButton()->click();
    });
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(programValue(QString::fromLatin1(c.saveId)), expected.value(QString::fromLatin1(c.saveId)));
    }
    EXPECT_TRUE(programState().projectModified[0]);
    // No transfer stays marked busy once the wizard is closed.
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
}

TEST_F(Wizard, FirstGoWritesTheWizardsValuesToTheStarter) {
    startStarter();
    // A program value outside the wizard, which the whole-set write must carry unchanged.
    edit(QStringLiteral("F029"), whole(400));
    // Taken before the wizard opens, so writtenRegisters(from) sees only what its "GO" writes.
    const int from = requestCount();
    QMap<QString, FixedPoint> expected;
    showWizard([&](StartupWizard &w) {
        expected = enterEveryRow();
        w.wizardPages()->setCurrentIndex(4);
        // Online, the first "GO" asks four questions in this order, ending with whether to leave.
        prompts().then(pbYes, kToMemoryOnline).then(pbYes, kToStarter).then(pbYes, kOverwrite).then(pbYes, kExit);
        w.transmitButton()->click();
    });
    const QMap<int, int> written = writtenRegisters(from);
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(c.control);
        const QString id = QString::fromLatin1(c.saveId);
        ASSERT_TRUE(written.contains(addressOf(id)));
        // The starter register of every row holds the value entered there.
        EXPECT_EQ(whole(written.value(addressOf(id))), expected.value(id));
    }
    // F029 lies outside the wizard; seeing it written as 400 shows the whole set goes to the
    // starter.
    EXPECT_EQ(written.value(addressOf(QStringLiteral("F029"))), 400);
}

TEST_F(Wizard, FirstGoOfflineOnlyOffersTheCommunicationSetup) {
    // The simulator runs but the link is not brought online.
    startSim();
    // No to the offer: nothing happens.
    showWizard([&](StartupWizard &w) {
        row("SP2_005").edit->setText(QStringLiteral("20"));
        leave(row("SP2_005").edit);
        // With the link offline the first "GO" only offers the communication setup; No leaves
        // everything as it was.
        prompts().then(pbNo, QStringLiteral("This option is only available when communication with the KLN2 has been "
                                            "established!\r\rWould you like to setup communication now?"));
        w.transmitButton()->click();
        // Yes: the setup brings the link online; the user is told to click GO again.
        m_windows.then(QStringLiteral("Communication Setup"), setupWindowToSimulator());
        prompts().then(pbYes, QStringLiteral("Would you like to setup communication now?"));
        prompts().then(pbOk, QStringLiteral("Please click GO and try again."));
        w.transmitButton()->click();
        EXPECT_TRUE(w.isVisible());
        w.closeButton()->click();
    });
    // The setup left the link online, yet F013 keeps 10 and its address is never written: the
    // offer transfers nothing.
    EXPECT_TRUE(programState().commOnline);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(10));
    for (const QMap<int, int> written = writtenRegisters(); int address : written.keys())
        EXPECT_NE(address, addressOf(QStringLiteral("F013")));
}

TEST_F(Wizard, CancelToEitherGoChangesNothing) {
    startStarter();
    const int from = requestCount();
    showWizard([&](StartupWizard &w) {
        enterEveryRow();
        // Cancel to the first question of each "GO", then a plain close.
        prompts().then(pbCancel, kToMemoryOnline);
        w.transmitButton()->click();
        prompts().then(pbCancel, kToMemorySave);
        w.saveToProgramButton()->click();
        w.closeButton()->click();
    });
    for (const RowCase &c : kRows) {
        const int slot = slotOf(QString::fromLatin1(c.saveId));
        // Column 0 of every row still equals the default column, so nothing entered reached the
        // program.
        EXPECT_EQ(columnValue(slot, 0, false), columnValue(slot, kDefaultColumn, false)) << c.control;
    }
    EXPECT_FALSE(programState().projectModified[0]);
    EXPECT_TRUE(writtenRegisters(from).isEmpty());
}

TEST_F(Wizard, SecondGoSavesAProjectThatLoadsBackTheSameValues) {
    // A path inside the test's isolated folder.
    const QString file = m_env.file(QStringLiteral("wizard.KLN2S"));
    QMap<QString, FixedPoint> expected;
    showWizard([&](StartupWizard &w) {
        expected = enterEveryRow();
        // Answers the save file dialog with this path.
        m_files.then(file);
        prompts().then(pbYes, kToMemorySave).then(pbYes, kSaveToDisk).then(pbNo, kInfoQuestion).then(pbYes, kExit);
        w.saveToProgramButton()->click();
    });
    ASSERT_TRUE(QFile::exists(file));
    // Saving to disk clears the modified flag that the transfer to memory set.
    EXPECT_FALSE(programState().projectModified[0]);

    // A different firmware is chosen first, so the check below shows that loading the file sets
    // the selection itself, to kFirmware401.
    select(kFirmware400, kKln2_150);
    // Keeps the load from opening the project information window, for which no handler is queued.
    programState().openProjectInfoAfterLoad = false;
    m_form->project().openProjectFile(file);
    EXPECT_EQ(programState().selectedFlashIndex, kFirmware401);
    for (const RowCase &c : kRows)
        EXPECT_EQ(programValue(QString::fromLatin1(c.saveId)), expected.value(QString::fromLatin1(c.saveId)))
            << c.control;
}

TEST_F(Wizard, PagesStepWithinTheirEnds) {
    showWizard([&](StartupWizard &w) {
        QTabWidget *pages = w.wizardPages();
        EXPECT_EQ(pages->currentIndex(), 0);
        // Back on the first page stays on it.
        w.backStepButton()->click();
        EXPECT_EQ(pages->currentIndex(), 0);
        QStringList visited;
        // Next is clicked only while shown, so five rounds from page 1 stop at Step 5 and record
        // it twice, once with Next already hidden.
        for (int i = 0; i < 5; ++i) {
            if (w.nextPageButton()->isVisible())
                w.nextPageButton()->click();
            visited << pages->tabText(pages->currentIndex()) + (w.nextPageButton()->isVisible() ? "" : " (last)");
        }
        EXPECT_EQ(visited, QStringList({"Step 2", "Step 3", "Step 4", "Step 5 (last)", "Step 5 (last)"}));
        w.backStepButton()->click();
        // Back from the last page reaches index 3 and shows Next again.
        EXPECT_EQ(pages->currentIndex(), 3);
        EXPECT_TRUE(w.nextPageButton()->isVisible());
        w.closeButton()->click();
    });
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
}

// "&Close", Esc and the window's close box close at once, asking nothing (the question whether to
// leave follows the "GO" commands only), and what was typed stays out of the program memory.
TEST_F(Wizard, CloseEscAndTheCloseBoxCloseWithoutAQuestion) {
    const struct {
        const char *way;
        std::function<void(StartupWizard &)> close;
    } ways[] = {
        {"Close", [](StartupWizard &w) { w.closeButton()->click(); }},
        {"Esc",
         [](StartupWizard &w) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&w, &esc);
         }},
        {"close box", [](StartupWizard &w) { w.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // Counted before each way, so any prompt shown while closing makes the sizes differ.
        const qsizetype shownBefore = prompts().shown().size();
        bool stillOpen = true;
        showWizard([&](StartupWizard &w) {
            w.wizardPages()->setCurrentIndex(1);
            row("SP2_005").edit->setText(QStringLiteral("20"));
            leave(row("SP2_005").edit);
            // The typed 20 is in the working column before the wizard closes.
            EXPECT_EQ(columnValue(slotOf(QStringLiteral("F013")), kWorkingColumn, false), whole(20));
            way.close(w);
            stillOpen = w.isVisible();
        });
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(prompts().shown().size(), shownBefore) << prompts().shownTexts().join(QLatin1Char('|')).toStdString();
        // The program value keeps 10 after each way of closing.
        EXPECT_EQ(programValue(QStringLiteral("F013")), whole(10));
        EXPECT_FALSE(programState().projectModified[0]);
        EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
    }
}

TEST_F(Wizard, RowsTheFirmwareDoesNotDefineStayUnbound) {
    // Every firmware and every model; models count from 1.
    for (int flash = 0; flash < programState().flashCount; ++flash) {
        for (int model = 1; model <= programState().inverterCount; ++model) {
            select(flash, model);
            showWizard([&](StartupWizard &w) {
                int defined = 0;
                for (const StartupWizard::Row &r : w.rows()) {
                    // A row whose parameter has no dependency under this selection is skipped;
                    // defined counts the others.
                    if (!hasParameterDependency(r.parameter))
                        continue;
                    ++defined;
                    QWidget *control = r.edit ? static_cast<QWidget *>(r.edit) : static_cast<QWidget *>(r.combo);
                    // Each defined row's control carries its dependency slot as its tag.
                    EXPECT_EQ(controlTag(control), dependencySlotOf(r.parameter)) << flash << "/" << model;
                }
                // Equal counts mean no row outside defined got a bound control.
                EXPECT_EQ(w.boundControls().size(), defined);
                w.closeButton()->click();
            });
        }
    }
}

TEST_F(Wizard, StartupCommandAsksForTheFirmwareOffline) {
    // Abort to the firmware notice ends the command before any selection window.
    prompts().then(pbAbort, QStringLiteral("Please select KLN2 Firmware Version in the next screen"));
    trigger("Quick");
    prompts().then(pbOk, QStringLiteral("Please select KLN2 Firmware Version in the next screen"));
    // OK to the notice, then Cancel in the selection: the wizard never shows offline.
    m_windows.then(QStringLiteral("Selection"), cancelSelection());
    trigger("Quick");
    EXPECT_FALSE(m_windows.shown().contains(kWizardTitle));
    // Online the wizard comes at once.
    startStarter();
    // Online no notice comes; the handler closes the wizard as soon as it shows.
    m_windows.then(kWizardTitle, [](QDialog &d) { static_cast<StartupWizard &>(d).closeButton()->click(); });
    trigger("Quick");
    EXPECT_TRUE(m_windows.shown().contains(kWizardTitle));
}

TEST_F(Wizard, PrintIsLandscapeWithoutTheButtons) {
    const QString pdf = m_env.file(QStringLiteral("wizard.pdf"));
    showWizard([&](StartupWizard &w) {
        // The print dialog has no title of its own; while it is up the page must already be
        // landscape and the button panel hidden.
        m_windows.then(QString(), [&](QDialog &d) {
            auto &dialog = static_cast<QPrintDialog &>(d);
            EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Landscape);
            EXPECT_FALSE(w.buttonPanel()->isVisible());
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(pdf);
            // Accepted with PDF output, so the page lands in the file checked after the wizard
            // closes.
            dialog.done(QDialog::Accepted);
        });
        w.printButton()->click();
        // The button panel comes back after printing.
        EXPECT_TRUE(w.buttonPanel()->isVisible());
        m_windows.then(QString(), [](QDialog &d) {
            auto &dialog = static_cast<QPrintDialog &>(d);
            dialog.printer()->setOutputFormat(QPrinter::NativeFormat);
            // A printer name that does not exist, so the program must answer with the
            // unavailable-printer notice queued below.
            dialog.printer()->setPrinterName(QStringLiteral("no-such-printer"));
            dialog.done(QDialog::Accepted);
        });
        prompts().then(pbOk, QStringLiteral("The selected printer is currently unavailable."));
        w.printButton()->click();
        w.closeButton()->click();
    });
    QProcess info;
    // pdfinfo reports the page size; a width greater than the height means the page was printed
    // landscape.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(text);
    ASSERT_TRUE(size.hasMatch()) << text.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());
}

}  // namespace
}  // namespace kln2::test
