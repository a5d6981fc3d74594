// The parameter editor: one parameter edited in the working column, saved into the program
// memory offline or written to the simulated starter online with the parameters its limits
// depend on.

#include "drivecommandsfixture.h"
#include "foundation/fixedpoint.h"

#include "parameters/parametereditor.h"
#include "comm/parametertransfer.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterpredicates.h"
#include "widgets/uihelper.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QToolButton>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QTest>
#include <QWindow>

namespace kln2::test {
namespace {

const QString kEditorTitle = QStringLiteral("KLN2 Parameters");
const QString kConfirmProgramChange = QStringLiteral("Setting will now be changed, continue?");

class GroupEditor : public CommandsFixture {
protected:
    void SetUp() override {
        CommandsFixture::SetUp();
        m_editor = std::make_unique<ParameterEditor>(*m_program);
        m_form->setGroupEditor(m_editor.get());
    }
    void TearDown() override {
        m_form->setGroupEditor(nullptr);
        m_editor.reset();
        CommandsFixture::TearDown();
    }

    void startStarter(QStringList faults = {}) {
        StarterSim::Setup setup;
        setup.commands = faults;
        startSim(setup);
        goOnlineDirect();
    }

    // Opens the editor for the parameter as a double-click in the grid does; `act` is the user.
    void openEditor(const QString &saveId, const std::function<void(ParameterEditor &)> &act) {
        // fillControls titles the window "Parameter Overview"; showing it makes that "KLN2 Parameters".
        m_windows.then(QStringLiteral("Parameter Overview"), [act](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), kEditorTitle);
            act(static_cast<ParameterEditor &>(d));
        });
        m_form->parameters()->setSelectedParameterIndex(slotOf(saveId));
        m_form->parameters()->editSelectedParameter();
    }

    static QLineEdit *boundEdit(ParameterEditor &w) { return w.boundControl().editBox; }

    // Function-16 writes from `from` on, without the access code that precedes each of them.
    QList<int> writtenAddresses(int from = 0) const {
        const int password = programState().prmTable[size_t(dependencySlotOf(deiFactoryPassword))]->prmaddr;
        QList<int> out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i)
            if (all[i][QStringLiteral("function")].toInt() == 16 &&
                all[i][QStringLiteral("address")].toInt() != password)
                out << all[i][QStringLiteral("address")].toInt();
        return out;
    }

    std::unique_ptr<ParameterEditor> m_editor;
};

TEST_F(GroupEditor, MotorFlaGoesToTheStarterAfterItsPrerequisites) {
    startStarter();
    // The frame rating is the starter's own (read-only) value: its write sends nothing.
    ASSERT_TRUE(parameterRecord(slotOf(QStringLiteral("F073")))->monitorOnly);
    const int from = requestCount();
    openEditor(QStringLiteral("F001"), [](ParameterEditor &w) {
        EXPECT_TRUE(w.writeButton()->isVisible());
        EXPECT_FALSE(w.savePrmButton()->isVisible());
        EXPECT_EQ(w.parameterTabs()->count(), 1);
        boundEdit(w)->setText(QStringLiteral("250"));
        w.writeButton()->click();
    });
    // CT value and service factor (the tables define no turns through the CT), then the Motor
    // FLA itself.
    EXPECT_EQ(writtenAddresses(from), (QList<int>{addressOf(QStringLiteral("F074")), addressOf(QStringLiteral("F002")),
                                                  addressOf(QStringLiteral("F001"))}));
    const QMap<int, int> written = writtenRegisters(from);
    EXPECT_EQ(written.value(addressOf(QStringLiteral("F001"))), 250);
    EXPECT_EQ(written.value(addressOf(QStringLiteral("F074"))), 330);
    EXPECT_EQ(programValue(QStringLiteral("F001")), whole(250));
    EXPECT_TRUE(programState().projectModified[0]);
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
}

TEST_F(GroupEditor, AFailedPrerequisiteStopsTheParameterItself) {
    startStarter({StarterSim::exception(2, addressOf(QStringLiteral("F074")))});
    const int from = requestCount();
    // The error dialog: Abort ends the write, which says that the starter may hold part of it.
    prompts().then(pbAbort, QStringLiteral("Illegal data address.")).then(pbOk, kWriteIncompleteText);
    openEditor(QStringLiteral("F001"), [](ParameterEditor &w) {
        boundEdit(w)->setText(QStringLiteral("250"));
        w.writeButton()->click();
    });
    for (int address : writtenRegisters(from).keys())
        EXPECT_NE(address, addressOf(QStringLiteral("F001")));
    EXPECT_TRUE(m_editor->writeButton()->isEnabled());
    EXPECT_TRUE(m_editor->cancelButton()->isEnabled());
}

TEST_F(GroupEditor, TheValueTypedIsSentWithoutLeavingTheEdit) {
    startStarter();
    const int from = requestCount();
    openEditor(QStringLiteral("F013"), [](ParameterEditor &w) {
        boundEdit(w)->setFocus();
        boundEdit(w)->setText(QStringLiteral("37"));
        // Write's keyboard shortcut keeps the focus in the edit: nothing has left it.
        w.writeButton()->animateClick();
        QElapsedTimer clock;
        clock.start();
        while (w.isVisible() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
    EXPECT_EQ(writtenRegisters(from).value(addressOf(QStringLiteral("F013"))), 37);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(37));
}

// After a compare the grid shows the starter's column. A write from the editor that the starter
// confirmed shows there what the starter now holds: the rows written (the Motor FLA's prerequisites
// too) read as a fresh compare reads them, equal to the program's value and no longer marked;
// every other row keeps what the compare read. A write the starter refused changes nothing there.
TEST_F(GroupEditor, AConfirmedWriteShowsInTheStarterColumnOfTheRowsWritten) {
    const struct {
        const char *what;
        const char *edited;
        const char *typed;
        QStringList starter;  // the starter's own values, read by the compare
        QStringList faults;   // in force for the write
        std::function<void()> answers;
        QStringList written;  // rows the starter confirmed
    } cases[] = {
        {"one parameter", "F025", "44", {StarterSim::setRegister(1025, 31)}, {}, {}, {"F025"}},
        {"the Motor FLA after its prerequisites",
         "F001",
         "250",
         {StarterSim::setRegister(1001, 300)},
         {},
         {},
         {"F074", "F002", "F001"}},
        {"refused, Abort",
         "F025",
         "44",
         {StarterSim::setRegister(1025, 31)},
         {StarterSim::exception(2, 1025)},
         [this] { prompts().then(pbAbort, QStringLiteral("Illegal data address.")).then(pbOk, kWriteIncompleteText); },
         {}},
        {"refused, Ignore",
         "F025",
         "44",
         {StarterSim::setRegister(1025, 31)},
         {StarterSim::exception(2, 1025)},
         [this] {
             prompts()
                 .then(pbIgnore, QStringLiteral("Illegal data address."))
                 .then(pbOk, QStringLiteral("Errors were ignored during the write"));
         },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        select(kFirmware401, kKln2_361);
        startStarter(c.starter + QStringList{StarterSim::setRegister(1013, 77), StarterSim::setRegister(1020, 9)});
        trigger("CompareWithStarter");
        m_sim->setControl(c.faults);
        ASSERT_EQ(m_form->parameters()->overviewMode(), 2);
        const QString edited = QString::fromLatin1(c.edited);
        EXPECT_NE(gridCell(edited, ParameterGridModel::DriveSetting), gridCell(edited, ParameterGridModel::WORKVALUE));
        std::vector<FixedPoint> before;
        for (int slot = 1; slot <= programState().prmCount; ++slot)
            before.push_back(columnValue(slot, kTransferColumn, false));
        QStringList cellsBefore;
        for (int row = 0; row < grid().rowCount(); ++row)
            cellsBefore << grid().cell(row, ParameterGridModel::DriveSetting);

        if (c.answers)
            c.answers();
        const QString typed = QString::fromLatin1(c.typed);
        openEditor(edited, [&typed](ParameterEditor &w) {
            boundEdit(w)->setText(typed);
            w.writeButton()->click();
        });
        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_EQ(programValue(edited), whole(typed.toInt()));

        QList<int> writtenSlots;
        for (const QString &id : c.written)
            writtenSlots << slotOf(id);
        for (int slot = 1; slot <= programState().prmCount; ++slot) {
            const FixedPoint shown = columnValue(slot, kTransferColumn, false);
            EXPECT_EQ(shown, writtenSlots.contains(slot) ? columnValue(slot, 0, false) : before[size_t(slot - 1)]) << slot;
        }
        QStringList cellsAfter;
        for (int row = 0; row < grid().rowCount(); ++row) {
            cellsAfter << grid().cell(row, ParameterGridModel::DriveSetting);
            if (!writtenSlots.contains(grid().slotOfRow(row))) {
                EXPECT_EQ(cellsAfter.last(), cellsBefore[row])
                    << grid().cell(row, ParameterGridModel::ParameterNumber).toStdString();
            }
        }
        if (c.written.isEmpty())
            continue;
        EXPECT_EQ(gridCell(edited, ParameterGridModel::DriveSetting), gridCell(edited, ParameterGridModel::WORKVALUE));
        EXPECT_FALSE(markedDifferent(edited));
        EXPECT_EQ(writtenRegisters().value(addressOf(edited)), typed.toInt());
        // What the rows written show is what the starter holds: a new compare reads the same (the
        // others may have moved meanwhile: the starter's clock runs).
        trigger("CompareWithStarter");
        for (const QString &id : c.written)
            EXPECT_EQ(gridCell(id, ParameterGridModel::DriveSetting), cellsAfter.value(gridRowOf(id))) << id.toStdString();
    }
}

// The starter restarts as the Motor FLA goes out after its prerequisites, and is still starting up
// while the code sent again before it uses up its attempts; the user ignores "No response
// received.". The Motor FLA reaches the starter that came back only right after a code it took,
// never alone (which it would refuse: "Illegal function."); when the starter is off for the
// register's own code too, the value is not sent and the editor says so. The starter's column
// shows the new value only when the starter holds it.
TEST_F(GroupEditor, AStarterRestartedUnderTheWriteGetsTheValueOnlyBehindACodeAfterIgnore) {
    const struct {
        const char *what;
        int off;  // requests left unanswered after the restart
        bool written;
    } cases[] = {
        {"back before the code is given up", 5, true},
        {"still off for the code of the register alone", 10, false},
    };
    const int password = addressOf(QStringLiteral("F072"));
    const int fla = addressOf(QStringLiteral("F001"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startStarter();
        // Answers a loaded machine does not turn into retries: the write must send what it sent
        // the first time, request for request.
        StarterSim::Setup tcp;
        m_link->gateway().close();
        ASSERT_TRUE(m_link->gateway().open(simulatorLinkSettings(*m_sim, tcp, 300)));
        const auto writeFla = [this](const QString &typed) {
            openEditor(QStringLiteral("F001"), [typed](ParameterEditor &w) {
                boundEdit(w)->setText(typed);
                w.writeButton()->click();
            });
        };
        const int firstFrom = requestCount();
        writeFla(QStringLiteral("250"));
        const QStringList firstWrite = requestsFrom(firstFrom);
        const int flaAt = int(firstWrite.lastIndexOf(QStringLiteral("1:16:%1").arg(fla)));
        ASSERT_GT(flaAt, 0);
        ASSERT_EQ(writtenRegisters(firstFrom).value(fla), 250);
        const FixedPoint shownBefore = driveValue(QStringLiteral("F001"));

        const int from = requestCount();
        m_sim->setControl({StarterSim::restartAt(from + flaAt + 1, c.off)});
        prompts().then(pbIgnore, QStringLiteral("No response received."));
        if (!c.written)
            prompts().then(pbOk, QStringLiteral("The KLN2 did not confirm these parameters: F001 "));
        writeFla(QStringLiteral("260"));

        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
        EXPECT_EQ(prompts().shown().size(), c.written ? 1 : 2) << prompts().shownTexts().join('|').toStdString();
        const auto requests = m_sim->requests();
        ASSERT_GT(requests.size(), from + flaAt);
        EXPECT_EQ(requests[from + flaAt][QStringLiteral("address")].toInt(), fla) << "the restart came with it";
        for (int i = from; i < requests.size(); ++i) {
            const QJsonObject &r = requests[i];
            EXPECT_NE(r[QStringLiteral("reply")].toString(), QStringLiteral("exception")) << i;
            if (r[QStringLiteral("function")].toInt() != 16 || r[QStringLiteral("address")].toInt() == password)
                continue;
            const QJsonObject &code = requests[i - 1];
            EXPECT_TRUE(code[QStringLiteral("address")].toInt() == password
                        && code[QStringLiteral("reply")].toString() == QStringLiteral("ok"))
                << "the write at " << r[QStringLiteral("address")].toInt() << " without a code the starter took";
        }
        EXPECT_EQ(writtenRegisters(from).contains(fla), c.written);
        m_sim->setControl({});
        EXPECT_EQ(programValue(QStringLiteral("F001")), whole(260));
        EXPECT_EQ(driveValue(QStringLiteral("F001")), c.written ? whole(260) : shownBefore);
        prompts().clear();
        m_link->gateway().close();
        m_sim.reset();
    }
}

TEST_F(GroupEditor, AnEntryOutsideTheRangeNeverReachesTheStarter) {
    startStarter();
    refreshMotorFlaLimits();
    const FixedPoint maximum = programState().motorFlaMaximum;
    const int from = requestCount();
    openEditor(QStringLiteral("F013"), [](ParameterEditor &w) {
        boundEdit(w)->setText(QStringLiteral("999"));  // Accel Ramp Time is 1..120 s
        w.writeButton()->click();
    });
    EXPECT_EQ(writtenRegisters(from).value(addressOf(QStringLiteral("F013"))), 120);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(120));

    // The Motor FLA is kept inside the limits the model gives.
    const int flaFrom = requestCount();
    openEditor(QStringLiteral("F001"), [](ParameterEditor &w) {
        boundEdit(w)->setText(QStringLiteral("9999"));
        w.writeButton()->click();
    });
    EXPECT_LE(whole(writtenRegisters(flaFrom).value(addressOf(QStringLiteral("F001")), 0)), maximum);
    EXPECT_LE(programValue(QStringLiteral("F001")), maximum);
}

TEST_F(GroupEditor, SaveOfflineAsksWhenConfirmationIsOn) {
    struct Row {
        const char *what;
        bool confirm;
        std::optional<PromptButton> answer;
        bool stored;
    };
    const Row rows[] = {
        {"no question", false, std::nullopt, true},
        {"Yes", true, pbYes, true},
        {"Cancel", true, pbCancel, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        select(kFirmware401, kKln2_361);
        programState().confirmProgramChange = row.confirm;
        if (row.answer)
            prompts().then(*row.answer, kConfirmProgramChange);
        bool stillOpen = false;
        openEditor(QStringLiteral("F013"), [&](ParameterEditor &w) {
            EXPECT_TRUE(w.savePrmButton()->isVisible());
            EXPECT_FALSE(w.writeButton()->isVisible());
            boundEdit(w)->setText(QStringLiteral("25"));
            w.savePrmButton()->click();
            stillOpen = w.isVisible();
            if (stillOpen)
                w.cancelButton()->click();
        });
        EXPECT_EQ(stillOpen, !row.stored);
        EXPECT_EQ(programValue(QStringLiteral("F013")), whole(row.stored ? 25 : 10));
        EXPECT_EQ(programState().projectModified[0], row.stored);
        EXPECT_EQ(columnValue(slotOf(QStringLiteral("F013")), kWorkingColumn, false), whole(25));
    }
}

TEST_F(GroupEditor, CancelAndDefaultLeaveTheProgramMemoryAlone) {
    edit(QStringLiteral("F013"), whole(30));
    programState().projectModified.fill(false);
    openEditor(QStringLiteral("F013"), [](ParameterEditor &w) {
        boundEdit(w)->setText(QStringLiteral("55"));
        boundEdit(w)->clearFocus();
        w.defaultButton()->click();
        EXPECT_EQ(boundEdit(w)->text(), QStringLiteral("10"));
        w.cancelButton()->click();
    });
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(30));
    EXPECT_FALSE(programState().projectModified[0]);

    // Default, then Save, stores the default.
    openEditor(QStringLiteral("F013"), [](ParameterEditor &w) {
        w.defaultButton()->click();
        w.savePrmButton()->click();
    });
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(10));

    // A list parameter: the selection reaches the program only through Save.
    openEditor(QStringLiteral("F005"), [](ParameterEditor &w) {
        QComboBox *box = w.boundControl().comboBox;
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(box->count() - 1);
        w.cancelButton()->click();
    });
    EXPECT_EQ(programValue(QStringLiteral("F005")), whole(0));
    openEditor(QStringLiteral("F005"), [](ParameterEditor &w) {
        QComboBox *box = w.boundControl().comboBox;
        box->setCurrentIndex(box->count() - 1);
        w.savePrmButton()->click();
    });
    EXPECT_EQ(programValue(QStringLiteral("F005")), whole(2));
}

// The value list is chosen from, not typed into: a "2" typed as a user types it (into the window,
// with the list open or closed) picks nothing; the arrow keys still move through the list.
TEST_F(GroupEditor, TheValueListIgnoresTypedKeys) {
    openEditor(QStringLiteral("F005"), [](ParameterEditor &w) {
        QComboBox *box = w.boundControl().comboBox;
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->currentText(), QStringLiteral("0:Manual"));
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        box->setFocus();
        QTest::keyClick(w.windowHandle(), '2');
        EXPECT_EQ(box->currentIndex(), 0);
        box->showPopup();
        QTest::keyClick(box->view(), '2');
        box->hidePopup();
        EXPECT_EQ(box->currentIndex(), 0);
        QTest::keyClick(w.windowHandle(), Qt::Key_Down);
        EXPECT_EQ(box->currentIndex(), 1);
        w.cancelButton()->click();
    });
    EXPECT_EQ(programValue(QStringLiteral("F005")), whole(0));
}

// Another window of the program taking over closes the editor as Cancel does; a window of its
// own (a message box is its child) does not.
TEST_F(GroupEditor, AnotherWindowTakingOverClosesTheEditor) {
    edit(QStringLiteral("F013"), whole(30));
    bool openAfterOwnWindow = false;
    bool openAfterOtherWindow = true;
    openEditor(QStringLiteral("F013"), [&](ParameterEditor &w) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        boundEdit(w)->setText(QStringLiteral("55"));
        QWidget own(&w, Qt::Dialog);
        own.show();
        own.activateWindow();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        openAfterOwnWindow = w.isVisible();
        own.hide();
        w.activateWindow();
        QCoreApplication::processEvents();

        QWidget other;
        other.show();
        other.activateWindow();
        (void)QTest::qWaitFor([&w] { return !w.isVisible(); }, 5000);
        openAfterOtherWindow = w.isVisible();
    });
    EXPECT_TRUE(openAfterOwnWindow);
    EXPECT_FALSE(openAfterOtherWindow);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(30)) << "closed as Cancel: nothing stored";
    EXPECT_EQ(programState().transferBusyCount.loadAcquire(), 0);
}

TEST_F(GroupEditor, AnUnavailableParameterLeavesNothingToWrite) {
    // A parameter that some firmware and model leave out.
    int unavailable = 0;
    for (int flash = 0; flash < programState().flashCount && unavailable == 0; ++flash)
        for (int model = 1; model <= programState().inverterCount && unavailable == 0; ++model) {
            select(flash, model);
            for (int slot = 1; slot <= programState().prmCount && unavailable == 0; ++slot)
                if (!isParameterAvailable(slot, 0, 2) && isParameterAvailable(slotOf(QStringLiteral("F013")), 0, 2))
                    unavailable = slot;
        }
    ASSERT_GT(unavailable, 0);
    startStarter();
    m_editor->fillControls(slotOf(QStringLiteral("F013")), false);
    ASSERT_NE(m_editor->boundControl().editBox, nullptr);
    m_editor->fillControls(unavailable, false);
    EXPECT_EQ(m_editor->boundControl().editBox, nullptr);
    EXPECT_EQ(m_editor->boundControl().comboBox, nullptr);
    EXPECT_EQ(m_editor->parameterTabs()->count(), 0);
    const int from = requestCount();
    m_windows.then(QString(), [](QDialog &d) {
        auto &w = static_cast<ParameterEditor &>(d);
        w.writeButton()->click();
        w.cancelButton()->click();
    });
    showModal(*m_editor);
    EXPECT_EQ(requestCount(), from);
}

TEST_F(GroupEditor, EveryParameterOfEveryModelAndFirmwareBindsItsControl) {
    for (int flash = 0; flash < programState().flashCount; ++flash) {
        for (int model = 1; model <= programState().inverterCount; ++model) {
            select(flash, model);
            for (int slot = 1; slot <= programState().prmCount; ++slot) {
                m_editor->fillControls(slot, false);
                const ParameterBinding &bound = m_editor->boundControl();
                if (!isParameterAvailable(slot, 0, 2) || (!isEditParameter(slot) && !isListParameter(slot)))
                    continue;
                ASSERT_TRUE(bound.editBox || bound.comboBox) << flash << "/" << model << "/" << slot;
                EXPECT_EQ(columnValue(slot, kWorkingColumn, false), columnValue(slot, 0, false));
            }
        }
    }
}

TEST_F(GroupEditor, PrintGoesToThePrinterChosen) {
    const QString pdf = m_env.file(QStringLiteral("editor.pdf"));
    openEditor(QStringLiteral("F013"), [&](ParameterEditor &w) {
        m_windows.then(QString(), [&](QDialog &d) {
            auto &dialog = static_cast<QPrintDialog &>(d);
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(pdf);
            // As the dialog leaves it when "Print to File (PDF)" is chosen.
            dialog.done(QDialog::Accepted);
        });
        w.printButton()->click();
        // No printer by that name.
        m_windows.then(QString(), [](QDialog &d) {
            auto &dialog = static_cast<QPrintDialog &>(d);
            dialog.printer()->setOutputFormat(QPrinter::NativeFormat);
            dialog.printer()->setPrinterName(QStringLiteral("no-such-printer"));
            dialog.done(QDialog::Accepted);
        });
        prompts().then(pbOk, QStringLiteral("The selected printer is currently unavailable."));
        w.printButton()->click();
        w.cancelButton()->click();
    });
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(10000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
}

// A temperature-units list and two temperature parameters made from existing records: the units
// list (F005) carries degrees Celsius (code 0) and Fahrenheit (code 1); F025 is a temperature and
// F027 one that stands at its disabled value.
class TemperatureUnits : public GroupEditor {
protected:
    void SetUp() override {
        GroupEditor::SetUp();
        ProgramState &s = programState();
        m_units = slotOf(QStringLiteral("F005"));
        s.dependencySlots[size_t(deiTemperatureUnits)] = m_units;
        ParameterRecord &list = *s.prmTable[size_t(m_units)];
        list.valueStr.units[1] = 1;
        list.valueStr.units[2] = 2;
        for (const char *id : {"F025", "F027"}) {
            ParameterRecord &rec = *s.prmTable[size_t(slotOf(QString::fromLatin1(id)))];
            rec.editType = kEditTemperature;
            rec.disabledValue = whole(10);
        }
        edit(QStringLiteral("F025"), whole(20));
        edit(QStringLiteral("F027"), whole(10));
        programState().projectModified.fill(false);
        ASSERT_TRUE(isTemperatureParameter(slotOf(QStringLiteral("F025"))));
    }
    static void chooseFahrenheit(ParameterEditor &w) {
        QComboBox *box = w.boundControl().comboBox;
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(selectComboValue(box, 1));
    }
    int m_units = 0;
};

TEST_F(TemperatureUnits, SaveConvertsTheTemperaturesNotAtTheirDisabledValue) {
    openEditor(QStringLiteral("F005"), [](ParameterEditor &w) {
        chooseFahrenheit(w);
        w.savePrmButton()->click();
    });
    EXPECT_EQ(programValue(QStringLiteral("F005")), whole(1));
    EXPECT_EQ(programValue(QStringLiteral("F025")), whole(68));
    EXPECT_EQ(programValue(QStringLiteral("F027")), whole(10));
}

TEST_F(TemperatureUnits, DefaultThenCancelLeavesTheSettingsAlone) {
    openEditor(QStringLiteral("F005"), [](ParameterEditor &w) {
        // Fahrenheit chosen, then back to the default Celsius: nothing reaches the settings.
        chooseFahrenheit(w);
        w.defaultButton()->click();
        EXPECT_EQ(comboSelectedValue(w.boundControl().comboBox, -1), 0);
        w.cancelButton()->click();
    });
    EXPECT_EQ(programValue(QStringLiteral("F005")), whole(0));
    EXPECT_EQ(programValue(QStringLiteral("F025")), whole(20));
    EXPECT_EQ(programValue(QStringLiteral("F027")), whole(10));
    EXPECT_FALSE(programState().projectModified[0]);
}

}  // namespace
}  // namespace kln2::test
