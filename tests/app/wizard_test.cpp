// The start-up wizard: its 26 rows bound to their parameters, the two "GO" buttons against the
// simulated starter and the project file, the page buttons, print and close.

#include "drivecommandsfixture.h"
#include "support/cutcaptions.h"

#include "app/tquicksetup.h"
#include "drivemodel/prmedittext.h"
#include "drivemodel/prmpredicates.h"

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

namespace kln2::test {
namespace {

const QString kWizardTitle = QStringLiteral("Start-up Wizard");
const QString kExit = QStringLiteral("Would you like to exit the startup wizard?");
const QString kToMemoryOnline = QStringLiteral("Settings will now be transfered to program memory!, Continue?");
const QString kToMemorySave = QStringLiteral("Settings will be transfered to program memory, continue?");
const QString kToStarter = QStringLiteral("Transfer settings to starter?");
const QString kSaveToDisk = QStringLiteral("Save setup to disk?");
const QString kOverwrite = QStringLiteral("Overwrite KLN2 settings?");
const QString kInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

// Each row of the wizard, the parameter it must show, and what the user enters there (an edit's
// text; a list row takes the item before or after the one shown).
struct RowCase {
    const char *control;
    const char *saveId;
    const char *typed;
};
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

class Wizard : public CommandsFixture {
protected:
    void SetUp() override {
        CommandsFixture::SetUp();
        wizard = std::make_unique<TQuickSetup>();
        form->setStartupWizard(wizard.get());
    }
    void TearDown() override {
        form->setStartupWizard(nullptr);
        wizard.reset();
        CommandsFixture::TearDown();
    }

    void startStarter() {
        startSim();
        goOnlineDirect();
    }

    const TQuickSetup::Row &row(const char *control) const {
        for (const TQuickSetup::Row &r : wizard->Rows())
            if (r.Name == QString::fromLatin1(control))
                return r;
        ADD_FAILURE() << "no row " << control;
        return wizard->Rows().first();
    }

    // The user leaves the edit (tab or a click elsewhere).
    static void leave(QWidget *edit) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    }

    // Enters every row's new value; returns what each parameter must then hold.
    QMap<QString, FixedPoint> enterEveryRow() {
        QMap<QString, FixedPoint> expected;
        for (const RowCase &c : kRows) {
            const TQuickSetup::Row &r = row(c.control);
            if (c.typed) {
                r.Edit->setText(QString::fromLatin1(c.typed));
                leave(r.Edit);
                expected[QString::fromLatin1(c.saveId)] = StrToFixed(QString::fromLatin1(c.typed), 1);
            } else {
                const int next = r.Combo->currentIndex() + 1 < r.Combo->count() ? r.Combo->currentIndex() + 1
                                                                                 : r.Combo->currentIndex() - 1;
                r.Combo->setCurrentIndex(next);
                expected[QString::fromLatin1(c.saveId)] = whole(r.Combo->currentData().toInt());
            }
        }
        return expected;
    }

    // Shows the wizard as the start-up command does; `act` is the user.
    void showWizard(const std::function<void(TQuickSetup &)> &act) {
        windows.then(kWizardTitle, [act](QDialog &d) { act(static_cast<TQuickSetup &>(d)); });
        showModal(*wizard);
    }

    std::unique_ptr<TQuickSetup> wizard;
};

// Every page shows its captions and every list entry whole, at the window's first size and on
// the smallest screen the program is used on.
TEST_F(Wizard, CaptionsAndListEntriesShownWhole) {
    wizard->show();
    QCoreApplication::processEvents();
    for (const QSize size : {wizard->size(), QSize(1024, 768).boundedTo(wizard->size().expandedTo(wizard->minimumSizeHint()))}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        wizard->resize(size);
        for (int page = 0; page < wizard->WizardPages()->count(); ++page) {
            wizard->WizardPages()->setCurrentIndex(page);
            // A page shown for the first time sizes its lists, and then lays them out.
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::processEvents();
            SCOPED_TRACE(page + 1);
            EXPECT_EQ(cutCaptions(*wizard).join(QLatin1Char('\n')).toStdString(), std::string());
        }
    }
    EXPECT_LE(wizard->minimumSizeHint().width(), 1024);
    EXPECT_LE(wizard->minimumSizeHint().height(), 700);
    wizard->hide();
}

TEST_F(Wizard, EveryRowShowsAndStoresItsParameter) {
    edit(QStringLiteral("F013"), whole(33));
    State().ProjectModified.fill(false);
    QMap<QString, FixedPoint> expected;
    showWizard([&](TQuickSetup &w) {
        EXPECT_EQ(w.BoundControls().size(), 26);
        for (const RowCase &c : kRows) {
            SCOPED_TRACE(c.control);
            const TQuickSetup::Row &r = row(c.control);
            const int slot = slotOf(QString::fromLatin1(c.saveId));
            const PRM_REC &rec = *ParameterRecord(slot);
            EXPECT_EQ(r.Title->text(), rec.PARAMETER_ID + QLatin1Char(' ') + rec.Title);
            QWidget *control = r.Edit ? static_cast<QWidget *>(r.Edit) : static_cast<QWidget *>(r.Combo);
            EXPECT_EQ(ControlTag(control), slot);
            if (r.Edit) {
                EXPECT_EQ(r.Edit->text(), ParameterEditText(slot, 0));
                EXPECT_EQ(r.Units->text(), ParameterUnits(slot, 0));
            } else {
                EXPECT_EQ(whole(r.Combo->currentData().toInt()), programValue(QString::fromLatin1(c.saveId)));
            }
            EXPECT_EQ(ColumnValue(slot, kWorkingColumn, false), ColumnValue(slot, 0, false));
        }
        EXPECT_EQ(row("SP2_005").Edit->text(), QStringLiteral("33"));

        expected = enterEveryRow();
        // Typed values reach only the working column until "GO".
        EXPECT_EQ(programValue(QStringLiteral("F013")), whole(33));
        EXPECT_EQ(ColumnValue(slotOf(QStringLiteral("F013")), kWorkingColumn, false), whole(20));
        EXPECT_FALSE(State().ProjectModified[0]);

        w.WizardPages()->setCurrentIndex(4);
        prompts().then(pbYes, kToMemorySave).then(pbNo, kSaveToDisk).then(pbYes, kExit);
        w.SavePara()->click();
    });
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(programValue(QString::fromLatin1(c.saveId)), expected.value(QString::fromLatin1(c.saveId)));
    }
    EXPECT_TRUE(State().ProjectModified[0]);
    EXPECT_EQ(State().TransferBusyCount.loadAcquire(), 0);
}

TEST_F(Wizard, FirstGoWritesTheWizardsValuesToTheStarter) {
    startStarter();
    // A program value outside the wizard, which the whole-set write must carry unchanged.
    edit(QStringLiteral("F029"), whole(400));
    const int from = requestCount();
    QMap<QString, FixedPoint> expected;
    showWizard([&](TQuickSetup &w) {
        expected = enterEveryRow();
        w.WizardPages()->setCurrentIndex(4);
        prompts().then(pbYes, kToMemoryOnline).then(pbYes, kToStarter).then(pbYes, kOverwrite).then(pbYes, kExit);
        w.TransmitButton()->click();
    });
    const QMap<int, int> written = writtenRegisters(from);
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(c.control);
        const QString id = QString::fromLatin1(c.saveId);
        ASSERT_TRUE(written.contains(addressOf(id)));
        EXPECT_EQ(whole(written.value(addressOf(id))), expected.value(id));
    }
    EXPECT_EQ(written.value(addressOf(QStringLiteral("F029"))), 400);
}

TEST_F(Wizard, FirstGoOfflineOnlyOffersTheCommunicationSetup) {
    startSim();
    // No to the offer: nothing happens.
    showWizard([&](TQuickSetup &w) {
        row("SP2_005").Edit->setText(QStringLiteral("20"));
        leave(row("SP2_005").Edit);
        prompts().then(pbNo, QStringLiteral("This option is only available when communication with the KLN2 has been "
                                            "established!\r\rWould you like to setup communication now?"));
        w.TransmitButton()->click();
        // Yes: the setup brings the link online; the user is told to click GO again.
        windows.then(QStringLiteral("Communication Setup"), setupWindowToSimulator());
        prompts().then(pbYes, QStringLiteral("Would you like to setup communication now?"));
        prompts().then(pbOk, QStringLiteral("Please click GO and try again."));
        w.TransmitButton()->click();
        EXPECT_TRUE(w.isVisible());
        prompts().then(pbYes, kExit);
        w.F3OK()->click();
    });
    EXPECT_TRUE(State().CommOnline);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(10));
    for (const QMap<int, int> written = writtenRegisters(); int address : written.keys())
        EXPECT_NE(address, addressOf(QStringLiteral("F013")));
}

TEST_F(Wizard, CancelToEitherGoChangesNothing) {
    startStarter();
    const int from = requestCount();
    showWizard([&](TQuickSetup &w) {
        enterEveryRow();
        prompts().then(pbCancel, kToMemoryOnline);
        w.TransmitButton()->click();
        prompts().then(pbCancel, kToMemorySave);
        w.SavePara()->click();
        prompts().then(pbYes, kExit);
        w.F3OK()->click();
    });
    for (const RowCase &c : kRows) {
        const int slot = slotOf(QString::fromLatin1(c.saveId));
        EXPECT_EQ(ColumnValue(slot, 0, false), ColumnValue(slot, kDefaultColumn, false)) << c.control;
    }
    EXPECT_FALSE(State().ProjectModified[0]);
    EXPECT_TRUE(writtenRegisters(from).isEmpty());
}

TEST_F(Wizard, SecondGoSavesAProjectThatLoadsBackTheSameValues) {
    const QString file = env.file(QStringLiteral("wizard.KLN2S"));
    QMap<QString, FixedPoint> expected;
    showWizard([&](TQuickSetup &w) {
        expected = enterEveryRow();
        files.then(file);
        prompts().then(pbYes, kToMemorySave).then(pbYes, kSaveToDisk).then(pbNo, kInfoQuestion).then(pbYes, kExit);
        w.SavePara()->click();
    });
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(State().ProjectModified[0]);

    select(kFirmware400, kKln2_150);
    State().OpenProjectInfoAfterLoad = false;
    form->Project().OpenProjectFile(file);
    EXPECT_EQ(State().SelectedFlashIndex, kFirmware401);
    for (const RowCase &c : kRows)
        EXPECT_EQ(programValue(QString::fromLatin1(c.saveId)), expected.value(QString::fromLatin1(c.saveId)))
            << c.control;
}

TEST_F(Wizard, CloseAsksFirstAndPagesStepWithinTheirEnds) {
    showWizard([&](TQuickSetup &w) {
        QTabWidget *pages = w.WizardPages();
        EXPECT_EQ(pages->currentIndex(), 0);
        w.BackStepButton()->click();
        EXPECT_EQ(pages->currentIndex(), 0);
        QStringList visited;
        for (int i = 0; i < 5; ++i) {
            if (w.NextPage()->isVisible())
                w.NextPage()->click();
            visited << pages->tabText(pages->currentIndex()) + (w.NextPage()->isVisible() ? "" : " (last)");
        }
        EXPECT_EQ(visited, QStringList({"Step 2", "Step 3", "Step 4", "Step 5 (last)", "Step 5 (last)"}));
        w.BackStepButton()->click();
        EXPECT_EQ(pages->currentIndex(), 3);
        EXPECT_TRUE(w.NextPage()->isVisible());

        prompts().then(pbNo, kExit);
        w.F3OK()->click();
        EXPECT_TRUE(w.isVisible());
        // Esc asks the same.
        prompts().then(pbNo, kExit);
        w.reject();
        EXPECT_TRUE(w.isVisible());
        prompts().then(pbYes, kExit);
        w.F3OK()->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(State().TransferBusyCount.loadAcquire(), 0);
}

TEST_F(Wizard, RowsTheFirmwareDoesNotDefineStayUnbound) {
    for (int flash = 0; flash < State().FlashCount; ++flash) {
        for (int model = 1; model <= State().InverterCount; ++model) {
            select(flash, model);
            showWizard([&](TQuickSetup &w) {
                int defined = 0;
                for (const TQuickSetup::Row &r : w.Rows()) {
                    if (!HasParameterDependency(r.Parameter))
                        continue;
                    ++defined;
                    QWidget *control = r.Edit ? static_cast<QWidget *>(r.Edit) : static_cast<QWidget *>(r.Combo);
                    EXPECT_EQ(ControlTag(control), DependencySlotOf(r.Parameter)) << flash << "/" << model;
                }
                EXPECT_EQ(w.BoundControls().size(), defined);
                prompts().then(pbYes, kExit);
                w.F3OK()->click();
            });
        }
    }
}

TEST_F(Wizard, StartupCommandAsksForTheFirmwareOffline) {
    prompts().then(pbAbort, QStringLiteral("Please select KLN2 Firmware Version in the next screen"));
    trigger("Quick");
    prompts().then(pbOk, QStringLiteral("Please select KLN2 Firmware Version in the next screen"));
    windows.then(QStringLiteral("Selection"), cancelSelection());
    trigger("Quick");
    EXPECT_FALSE(windows.shown().contains(kWizardTitle));
    // Online the wizard comes at once.
    startStarter();
    windows.then(kWizardTitle, [this](QDialog &d) {
        prompts().then(pbYes, kExit);
        static_cast<TQuickSetup &>(d).F3OK()->click();
    });
    trigger("Quick");
    EXPECT_TRUE(windows.shown().contains(kWizardTitle));
}

TEST_F(Wizard, PrintIsLandscapeWithoutTheButtons) {
    const QString pdf = env.file(QStringLiteral("wizard.pdf"));
    showWizard([&](TQuickSetup &w) {
        windows.then(QString(), [&](QDialog &d) {
            auto &dialog = static_cast<QPrintDialog &>(d);
            EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Landscape);
            EXPECT_FALSE(w.ButtonPanel()->isVisible());
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(pdf);
            dialog.done(QDialog::Accepted);
        });
        w.SpeedButton36()->click();
        EXPECT_TRUE(w.ButtonPanel()->isVisible());
        windows.then(QString(), [](QDialog &d) {
            auto &dialog = static_cast<QPrintDialog &>(d);
            dialog.printer()->setOutputFormat(QPrinter::NativeFormat);
            dialog.printer()->setPrinterName(QStringLiteral("no-such-printer"));
            dialog.done(QDialog::Accepted);
        });
        prompts().then(pbOk, QStringLiteral("The selected printer is currently unavailable."));
        w.SpeedButton36()->click();
        prompts().then(pbYes, kExit);
        w.F3OK()->click();
    });
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(text);
    ASSERT_TRUE(size.hasMatch()) << text.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());
}

}  // namespace
}  // namespace kln2::test
