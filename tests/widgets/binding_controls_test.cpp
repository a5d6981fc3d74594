// Parameters bound to combo boxes and line edits, key filters and normalisers of parameter
// edits, signal selectors and the window services (offscreen widgets).

#include "drivemodel/values_support.h"
#include "foundation/fixedpoint.h"

#include "widgets/parameterbinding.h"
#include "drivemodel/parameteredittext.h"
#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "widgets/uihelper.h"
#include "platform/fatal.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

// Tags the new combo with the parameter slot. The binding functions find their parameter through
// this tag, so a combo without one cannot be bound. The caller owns the widget.
std::unique_ptr<QComboBox> comboFor(int slot) {
    auto box = std::make_unique<QComboBox>();
    setControlTag(box.get(), slot);
    return box;
}

// Same as comboFor, but for edits. A QLineEdit with no tag makes bindValueEdit end the program, as
// the wrong-binding test shows.
std::unique_ptr<QLineEdit> editFor(int slot) {
    auto edit = std::make_unique<QLineEdit>();
    setControlTag(edit.get(), slot);
    return edit;
}

// Collects item texts in list order so a whole combo can be compared with one QStringList,
// including the single "-" placeholder.
QStringList itemTexts(const QComboBox &box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

// Types one key into a widget the way the keyboard does.
void typeKey(QWidget &widget, int key, const QString &text) {
    // sendEvent delivers each event synchronously, so any installed event filter, such as a
    // ParameterEditKeyHandler, sees the press before the edit does. The edit's text is already
    // updated when this returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&widget, &release);
}

// The key code is the upper-case character, which matches the Qt::Key value for letters and
// digits, while the event text keeps the typed case. For example, 'o' arrives as Qt::Key_O with
// text "o".
void typeText(QWidget &widget, const QString &text) {
    for (const QChar ch : text)
        typeKey(widget, ch.toUpper().unicode(), QString(ch));
}

// A value of the parameter other than its default: a list code, the disabled value, or a
// number in the middle of the range on the parameter's resolution and step.
FixedPoint otherValue(int slot, int pass) {
    // Pass 1 gives the middle of the range, and pass 2 gives the disabled value if there is one,
    // otherwise the maximum. A list with no entries yields 0.
    const ParameterRecord &rec = *parameterRecord(slot);
    if (isListParameter(slot)) {
        const int count = rec.valueStr.total;
        // Picks entry 1 + pass % count of the translation table and scales the code to FixedPoint.
        // With three entries, pass 1 takes entry 2 and pass 2 takes entry 3. With one entry, every
        // pass takes entry 1.
        return count > 0 ? FixedPoint(rec.valueStr.trvalue[size_t(1 + pass % count)]) * kFixedOne : 0;
    }
    if (pass == 2 && hasDisabledValue(slot))
        return rec.disabledValue;
    const FixedPoint low = parameterMinimum(slot, 0);
    const FixedPoint high = parameterMaximum(slot, 0);
    // The default grain comes from the parameter's divisor. A stepped parameter uses its step size
    // instead, so the chosen value is one the parameter accepts without adjustment.
    FixedPoint grain = kFixedOne * kFixedOne / parameterDivisor(slot);
    if (isSteppedParameter(slot))
        grain = rec.stepSize;
    // Half the span is cut down to a whole number of grains before adding it to the low end, so
    // the result stays on the grid. For example, low 10, high 100 and grain 1 give 10 + 45 = 55.
    const FixedPoint middle = low + ((high - low) / 2 / grain) * grain;
    return pass == 1 ? middle : high;
}

// Edits show numbers the way an English locale writes them ("1,500").
class BindingTest : public ModelTest {
protected:
    void SetUp() override {
        // The locale is set before the base SetUp so that anything formatted while the model loads
        // already uses en_US.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        ModelTest::SetUp();
    }
    // Restores the C locale so later tests do not inherit the en_US group separator.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(BindingTest, ShowingAValueAndStoringItBackChangesNothingForEveryDrive) {
    const ProgramState &s = programState();
    // Indexed by slot, which runs from 1 to prmCount, so entry 0 stays empty. Each control is
    // created once and rebound for every drive.
    std::vector<std::unique_ptr<QComboBox>> combos(size_t(s.prmCount + 1));
    std::vector<std::unique_ptr<QLineEdit>> edits(size_t(s.prmCount + 1));
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        // List parameters get a combo and edit parameters get an edit. Any other parameter gets no
        // control and is only checked for staying unchanged.
        if (isListParameter(slot))
            combos[size_t(slot)] = comboFor(slot);
        else if (isEditParameter(slot))
            edits[size_t(slot)] = editFor(slot);
    }
    // Covers every firmware with every inverter model, because item sets and ranges change with
    // the selected drive.
    for (int flash = 0; flash < s.flashCount; ++flash) {
        for (int model = 1; model <= s.inverterCount; ++model) {
            selectDrive(flash, model);
            // Pass 0 keeps the defaults. Passes 1 and 2 first store the values from otherValue.
            for (int pass = 0; pass < 3; ++pass) {
                // The pass > 0 condition sits in the loop test, so on pass 0 the loop never runs.
                for (int slot = 1; slot <= s.prmCount && pass > 0; ++slot)
                    storeColumnValue(slot, 0, false, otherValue(slot, pass));
                // Snapshot taken after seeding and before any binding, so it is the reference for
                // the round trip.
                std::vector<FixedPoint> before;
                for (int slot = 1; slot <= s.prmCount; ++slot)
                    before.push_back(columnValue(slot, 0, false));
                // Binding and then storing straight away acts like a user who opens the control
                // and leaves it untouched. Any difference would come from formatting or parsing.
                for (int slot = 1; slot <= s.prmCount; ++slot) {
                    if (QComboBox *box = combos[size_t(slot)].get()) {
                        bindListCombo(0, box, 0);
                        storeComboValue(0, box);
                    } else if (QLineEdit *edit = edits[size_t(slot)].get()) {
                        bindValueEdit(0, edit, true, 0);
                        storeEditValue(0, edit, true);
                    }
                }
                for (int slot = 1; slot <= s.prmCount; ++slot)
                    ASSERT_EQ(columnValue(slot, 0, false), before[size_t(slot - 1)])
                        << "firmware " << flash << " model " << model << " pass " << pass << " "
                        << parameterRecord(slot)->title.toStdString();
                // Seeding with storeColumnValue did not set the mark either, so a set mark here
                // could only come from a control storing a changed value.
                ASSERT_FALSE(s.projectModified[0]) << "firmware " << flash << " model " << model;
                // An empty prompt queue also shows that every seeded value had a matching list
                // item, since a missing item raises a warning.
                ASSERT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(u'|').toStdString();
            }
        }
    }
}

TEST_F(BindingTest, ListItemsFollowTheEnableFlagsOfTheColumn) {
    const int slot = parameterSlot(QStringLiteral("Service Factor"));
    // Only column 1 gets 1.15, so binding column 0 still shows the default.
    storeColumnValue(slot, 1, false, fx(115));
    auto box = comboFor(slot);

    bindListCombo(0, box.get(), 0);
    EXPECT_EQ(itemTexts(*box), QStringList({"1.00", "1.05", "1.10", "1.15", "1.20", "1.25", "1.30"}));
    // Item data holds the code, not the index: index 1 carries 105, while -1 is passed as the
    // second value.
    EXPECT_EQ(comboValueAt(box.get(), 1, -1), 105);
    EXPECT_EQ(box->currentText(), QStringLiteral("1.00"));  // the default
    EXPECT_EQ(box->toolTip(), QStringLiteral("1.00"));
    // The visible-item count follows the item count here (7) but stays at 8 for the 32 relay
    // entries below.
    EXPECT_EQ(box->maxVisibleItems(), 7);
    EXPECT_TRUE(box->isEnabled());

    // enableA is indexed by entry first and column second. Entry 2 is the second item, "1.05", so
    // entries count from 1.
    parameterRecord(slot)->valueStr.enableA[2][1] = false;  // "1.05" not offered in column 1
    // Rebinding the same box replaces its items and selects the value stored in column 1.
    bindListCombo(1, box.get(), 0);
    EXPECT_EQ(itemTexts(*box), QStringList({"1.00", "1.10", "1.15", "1.20", "1.25", "1.30"}));
    EXPECT_EQ(box->currentText(), QStringLiteral("1.15"));

    auto relays = comboFor(parameterSlot(QStringLiteral("Aux Relay 1 setting")));
    bindListCombo(0, relays.get(), 0);
    EXPECT_EQ(relays->count(), 32);
    EXPECT_EQ(relays->maxVisibleItems(), 8);
    EXPECT_TRUE(prompts().shown().isEmpty());

    // No built-in entry is visible in setting column 4.
    bindListCombo(4, box.get(), 0);
    // A column with no visible entries gets one "-" item and no prompt, unlike the all-disabled
    // column 1 below.
    EXPECT_EQ(itemTexts(*box), QStringList({"-"}));

    // A list without any item for the column means the dialog is bound wrongly.
    for (auto &flags : parameterRecord(slot)->valueStr.enableA)
        flags[1] = false;
    // Queues the answer for the fatal prompt. ProgramTerminated is thrown only after the prompt
    // has been answered.
    prompts().then(pbOk);
    EXPECT_THROW(bindListCombo(1, box.get(), 0), ProgramTerminated);
    EXPECT_EQ(prompts().shownTexts(), QStringList({"No enabled items in list."}));
}

TEST_F(BindingTest, SelectingAnItemStoresItsCodeWithTheEditMark) {
    const int slot = parameterSlot(QStringLiteral("Remote Starter Control"));
    auto box = comboFor(slot);
    bindListCombo(0, box.get(), 0);
    // Items 1 and 2 have the same text, so the stored code below can only come from item data.
    ASSERT_EQ(itemTexts(*box).mid(1, 2), QStringList({"Enabled w/ Start button", "Enabled w/ Start button"}));
    box->setCurrentIndex(2);
    storeComboValue(0, box.get());
    EXPECT_EQ(columnValue(slot, 0, false), fx(2));
    // A changed value stored into column 0 sets the first project flag.
    EXPECT_TRUE(programState().projectModified[0]);

    // Into the working column: no project mark.
    programState().projectModified = {false, false};
    box->setCurrentIndex(1);
    // Storing into kWorkingColumn changes the value without marking the project as modified.
    storeComboValue(kWorkingColumn, box.get());
    EXPECT_EQ(columnValue(slot, kWorkingColumn, false), fx(1));
    EXPECT_FALSE(programState().projectModified[0]);
}

TEST_F(BindingTest, AValueWithoutItemWarnsAndSelectsTheFirstItem) {
    const int slot = parameterSlot(QStringLiteral("System Clear / Factory Reset"));  // codes 0..2, range 0..4
    // The value 3 is inside the range but has no list item, so the binding has nothing to select.
    storeColumnValue(slot, 0, false, fx(3));
    auto box = comboFor(slot);
    prompts().then(pbOk);
    bindListCombo(0, box.get(), 0);
    EXPECT_EQ(prompts().shownTexts(), QStringList({"Parameter setting disabled: System Clear / Factory Reset"}));
    EXPECT_EQ(prompts().shown().front().kind, PromptKind::Warning);
    // After the warning, the first item is selected. The stored 3 is not checked here.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), QStringLiteral("0:Disabled"));
}

TEST_F(BindingTest, ReadOnlyParametersAreShownButNeverStored) {
    const int slot = parameterSlot(QStringLiteral("Baud Rate"));  // read-only list, default 1
    auto box = comboFor(slot);
    bindListCombo(0, box.get(), 0);
    // A read-only combo is disabled but still shows the stored default.
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->currentText(), QStringLiteral("9600"));
    box->setCurrentIndex(2);
    // Even with another item selected, storing a read-only combo leaves the column at its default
    // of 1.
    storeComboValue(0, box.get());
    EXPECT_EQ(columnValue(slot, 0, false), fx(1));

    const int frame = parameterSlot(QStringLiteral("Frame Rating"));
    auto edit = editFor(frame);
    bindValueEdit(0, edit.get(), false, 0);
    EXPECT_FALSE(edit->isEnabled());
    const FixedPoint value = columnValue(frame, 0, false);
    edit->setText(QStringLiteral("20"));
    // The edit path ignores read-only parameters in the same way, so the text "20" never reaches
    // the column.
    storeEditValue(0, edit.get(), false);
    EXPECT_EQ(columnValue(frame, 0, false), value);
}

TEST_F(BindingTest, AnUnavailableParameterShowsADashThatHoldsNoValue) {
    selectDrive(5, 10);  // "System Settings 2" does not exist in this firmware
    const int settings2 = parameterSlot(QStringLiteral("System Settings 2"));
    auto edit = editFor(settings2);
    // The edit shows a dash and is disabled, so there is no text that could later be stored back
    // as a value.
    bindValueEdit(0, edit.get(), true, 0);
    EXPECT_EQ(edit->text(), QStringLiteral("-"));
    EXPECT_FALSE(edit->isEnabled());

    beginSyntheticParameters();
    // kDefAdvanced hides this parameter unless factory access is on.
    const int hidden = defineParameter({.title = QStringLiteral("Service list"), .editType = kEditList,
                                        .minimum = 0, .maximum = 2, .flags = kDefAdvanced, .list = pliBaudRate});
    storeColumnValue(hidden, 0, false, fx(2));
    auto box = comboFor(hidden);
    bindListCombo(0, box.get(), 0);
    EXPECT_EQ(itemTexts(*box), QStringList({"-"}));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_FALSE(box->isEnabled());
    // The placeholder item carries no value, so comboSelectedValue returns the fallback it was
    // given, 77.
    EXPECT_EQ(comboSelectedValue(box.get(), 77), 77);
    // Binding again with last argument 1 also leaves the stored 2 in place.
    bindListCombo(0, box.get(), 1);
    EXPECT_EQ(columnValue(hidden, 0, false), fx(2));

    programState().factoryAccess = true;
    // With factoryAccess, the real items appear and code 2 selects the third item, "19200".
    bindListCombo(0, box.get(), 0);
    EXPECT_EQ(itemTexts(*box), QStringList({"4800", "9600", "19200"}));
    EXPECT_EQ(box->currentText(), QStringLiteral("19200"));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(BindingTest, AControlBoundToTheWrongParameterEndsTheProgram) {
    // Queues one answer for each of the three fatal prompts that follow.
    prompts().then(pbOk).then(pbOk).then(pbOk);
    // Kick Time is an edit parameter, so binding it to a combo counts as a bad tag. The same goes
    // for the list parameter Service Factor bound to an edit.
    auto box = comboFor(parameterSlot(QStringLiteral("Kick Time")));
    EXPECT_THROW(bindListCombo(0, box.get(), 0), ProgramTerminated);
    auto edit = editFor(parameterSlot(QStringLiteral("Service Factor")));
    EXPECT_THROW(bindValueEdit(0, edit.get(), false, 0), ProgramTerminated);
    auto untagged = std::make_unique<QLineEdit>();
    EXPECT_THROW(bindValueEdit(0, untagged.get(), false, 0), ProgramTerminated);
    EXPECT_EQ(prompts().shownTexts(), QStringList({"Combo tag number is invalid.", "Edit tag number is invalid.",
                                                   "Edit tag number is invalid."}));
    // Leaving such controls is not a binding and changes nothing.
    storeComboValue(0, box.get());
    storeEditValue(0, edit.get(), false);
    EXPECT_EQ(prompts().shown().size(), 3);
}

TEST_F(BindingTest, EditsShowValuesAndHints) {
    const int kickTime = parameterSlot(QStringLiteral("Kick Time"));
    const int kickVoltage = parameterSlot(QStringLiteral("Kick Voltage"));
    auto time = editFor(kickTime);
    auto voltage = editFor(kickVoltage);
    // Fields in order: no combo, the edit, the slot, a name string, and nullptr. The name can be
    // empty, as in the second binding.
    bindParameterControl(0, ParameterBinding{nullptr, time.get(), kickTime, QStringLiteral("Edt_23"), nullptr}, true, 0);
    bindParameterControl(0, ParameterBinding{nullptr, voltage.get(), kickVoltage, QString(), nullptr}, true, 0);
    EXPECT_EQ(time->text(), QStringLiteral("0.8"));
    EXPECT_EQ(time->toolTip(), QStringLiteral("0.1 to 2.0 Sec."));
    EXPECT_EQ(voltage->text(), QStringLiteral("Off"));
    // The hint gives the range with its unit, and adds "or Off" when the parameter has a disabled
    // value.
    EXPECT_EQ(voltage->toolTip(), QStringLiteral("10 to 100 % or Off"));
    EXPECT_TRUE(voltage->isEnabled());
}

TEST_F(BindingTest, LeavingAnEditBringsTheValueIntoRangeAndStoresIt) {
    // The disabled value 0 shows as "Off", which is outside the 10..100 range but is still
    // accepted.
    const int kickVoltage = parameterSlot(QStringLiteral("Kick Voltage"));  // 10..100, Off 0
    const int kickTime = parameterSlot(QStringLiteral("Kick Time"));        // 0.1..2.0
    const int pfTrip = parameterSlot(QStringLiteral("Power Factor Trip Point"));  // 0.01..1.00
    const int ct = parameterSlot(QStringLiteral("CT Value"));  // step 5

    // typed is the edit text, shown is the text after storing, stored is the column value, and
    // word is the value written to the drive register.
    struct Case {
        int slot;
        const char *typed;
        const char *shown;
        FixedPoint stored;
        quint16 word;
    } cases[] = {
        {kickVoltage, "200", "100", fx(100), 100}, {kickVoltage, "5", "10", fx(10), 10},
        {kickVoltage, "Off", "Off", fx(0), 0},    {kickVoltage, "", "10", fx(10), 10},
        {kickVoltage, "OFF", "10", fx(10), 10},    // the disabled text is matched exactly
        {kickTime, "Off", "0.1", fx(0.1), 1},      // pasted into a type without a disabled value
        {kickTime, "1.25", "1.3", fx(1.3), 13},    {kickTime, "abc", "0.1", fx(0.1), 1},
        {pfTrip, "Off", "0.01", fx(0.01), 1},      {pfTrip, "0.855", "0.86", fx(0.86), 86},
        {ct, "55", "55", fx(55), 55},              {ct, "1600", "1,500", fx(1500), 1500},
    };
    // Each case gets a fresh edit that was never bound, so storeEditValue works only from the tag
    // and the typed text.
    for (const Case &c : cases) {
        auto edit = editFor(c.slot);
        edit->setText(QString::fromLatin1(c.typed));
        storeEditValue(0, edit.get(), false);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(columnValue(c.slot, 0, false), c.stored) << c.typed;
        // The register holds the value in the parameter's smallest unit. For example, Kick Time
        // 1.3 gives 13, and PF 0.86 gives 86.
        EXPECT_EQ(parameterToRegister(c.slot, 0), c.word) << c.typed;
        // None of the cases may leave fx(-1) in the column.
        EXPECT_NE(columnValue(c.slot, 0, false), fx(-1));
    }
    // Clamping out-of-range or unreadable text happens silently. Only the step adjustment below
    // raises a prompt.
    EXPECT_TRUE(prompts().shown().isEmpty());

    auto edit = editFor(ct);
    // 52 is not a multiple of the CT step of 5, while 55 above is. So this value is adjusted down
    // to 50 with a prompt.
    edit->setText(QStringLiteral("52"));
    prompts().then(pbOk);
    storeEditValue(0, edit.get(), false);
    EXPECT_EQ(edit->text(), QStringLiteral("50"));
    EXPECT_EQ(columnValue(ct, 0, false), fx(50));
    EXPECT_EQ(prompts().shownTexts(),
              QStringList({"Parameter has to be set in increments of 5, the value entered will be automatically adjusted."}));
}

TEST_F(BindingTest, KeysTypedIntoParameterEdits) {
    int entered = 0;
    QObject *enteredFrom = nullptr;
    // The callback receives the object that got Return. The second argument is left null.
    ParameterEditKeyHandler handler([&](QObject *sender) { ++entered; enteredFrom = sender; }, nullptr);

    const int kickVoltage = parameterSlot(QStringLiteral("Kick Voltage"));
    auto voltage = editFor(kickVoltage);
    voltage->installEventFilter(&handler);
    storeColumnValue(kickVoltage, 0, false, fx(50));
    bindValueEdit(0, voltage.get(), false, 0);
    ASSERT_EQ(voltage->text(), QStringLiteral("50"));
    // On a parameter with a disabled value, typing 'o' replaces the whole text "50" with "Off".
    typeText(*voltage, QStringLiteral("o"));
    EXPECT_EQ(voltage->text(), QStringLiteral("Off"));
    // A digit typed over "Off" starts a new number rather than being appended.
    typeText(*voltage, QStringLiteral("5"));
    EXPECT_EQ(voltage->text(), QStringLiteral("5"));
    // Each of these keys is dropped, so the text stays "5".
    typeText(*voltage, QStringLiteral("x,+"));
    EXPECT_EQ(voltage->text(), QStringLiteral("5"));
    // 'f' also brings back "Off", so both letters of the word lead to the disabled text.
    typeText(*voltage, QStringLiteral("f"));
    EXPECT_EQ(voltage->text(), QStringLiteral("Off"));
    // Return is passed to the enter callback exactly once, with the edit as sender.
    typeKey(*voltage, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(enteredFrom, voltage.get());
    storeEditValue(0, voltage.get(), false);
    EXPECT_EQ(columnValue(kickVoltage, 0, false), 0);  // the disabled value
    EXPECT_EQ(parameterValueText(kickVoltage, 0, false), QStringLiteral("Off"));

    // Without a disabled value the letters are simply dropped.
    auto time = editFor(parameterSlot(QStringLiteral("Kick Time")));
    // The same handler works for any tagged edit. Kick Time has no disabled value, so 'o' and 'i'
    // are discarded and the digits remain.
    time->installEventFilter(&handler);
    typeText(*time, QStringLiteral("o1.5i"));
    EXPECT_EQ(time->text(), QStringLiteral("1.5"));
}

TEST_F(BindingTest, KeysWithoutAnEnterHandlerAreLeftAlone) {
    auto edit = editFor(parameterSlot(QStringLiteral("Kick Voltage")));
    QChar key = QLatin1Char('o');
    // With an empty handler, the key character is not filtered and the edit text is not changed.
    handleParameterEditKey(edit.get(), key, {});
    EXPECT_EQ(key, QLatin1Char('o'));
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(BindingTest, TheDecimalSeparatorKeyFollowsTheProgramsNumberFormat) {
    const int slot = parameterSlot(QStringLiteral("Kick Time"));
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        // The accepted separator comes from the program's number format, not from the en_US locale
        // set by the fixture.
        programState().numberFormat.decimalSeparator = separator;
        QString text;
        QChar key = separator;
        numericKeyFilter(slot, text, key);
        EXPECT_EQ(key, separator);
        key = separator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        // The other separator is rejected by setting the key to kKeyNone.
        numericKeyFilter(slot, text, key);
        EXPECT_EQ(key, kKeyNone);
    }
}

class SyntheticBindingTest : public IsolatedTest {
protected:
    // Starts a parameter table of synthetic parameters only, which defineParameter then fills. The
    // base SetUp is not called.
    void SetUp() override { beginSyntheticParameters(); }
};

TEST_F(SyntheticBindingTest, TimeOfDayKeepsItsHoursAndMinutes) {
    // Times are stored as hours × 100 + minutes, so 800 means 08:00. The disabled value 2400
    // stands for "Off".
    const int slot = defineParameter({.title = QStringLiteral("Start at"), .editType = kEditTimeOfDay, .minimum = 600,
                                      .maximum = 2200, .defaultValue = 800, .disabledValue = 2400});
    struct Case {
        const char *typed;
        const char *shown;
        FixedPoint stored;
    } cases[] = {
        {"12:30", "12:30", fx(1230)}, {"1230", "12:30", fx(1230)}, {"9:15", "09:15", fx(915)},
        {"12:75", "13:15", fx(1315)}, {"05:00", "06:00", fx(600)}, {"23:10", "22:00", fx(2200)},
        {"Off", "Off", fx(2400)},
    };
    for (const Case &c : cases) {
        auto edit = editFor(slot);
        edit->setText(QString::fromLatin1(c.typed));
        storeEditValue(0, edit.get(), false);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(columnValue(slot, 0, false), c.stored) << c.typed;
        // Rebinding from the stored number must give the same text, which shows that the
        // conversion is consistent in both directions.
        bindValueEdit(0, edit.get(), false, 0);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST_F(SyntheticBindingTest, TextParametersHoldTwoCharactersPerRegister) {
    const int slot = defineParameter({.title = QStringLiteral("Drive name"), .editType = kEditText, .maximum = 65535});
    // Seven continuation slots plus the first give eight registers for one text value.
    for (int k = 1; k < 8; ++k)
        defineParameter({.title = QStringLiteral("Drive name"), .editType = kEditText, .maximum = 65535,
                         .isContinuation = true});
    auto edit = editFor(slot);

    struct Case {
        const char16_t *typed;
        const char16_t *shown;
        quint16 firstWord;
    } cases[] = {
        {u"AB C", u"AB C", 0x4241},
        {u"ab,c", u"AB C", 0x4241},
        {u"\u2713", u" ", 0x0020},
        {u"PUMP-7 #2 NORTH WING", u"PUMP-7 #2 NORTH", 0x5550},
        {u"", u"", 0},
    };
    for (const Case &c : cases) {
        edit->setText(QString::fromUtf16(c.typed));
        storeEditValue(0, edit.get(), false);
        EXPECT_EQ(edit->text(), QString::fromUtf16(c.shown));
        EXPECT_EQ(parameterToRegister(slot, 0), c.firstWord);
        EXPECT_EQ(textParameterValue(slot, 0), QString::fromUtf16(c.shown));
        // Clearing the edit first proves that the text shown after rebinding comes from the
        // registers.
        edit->clear();
        bindValueEdit(0, edit.get(), true, 0);
        EXPECT_EQ(edit->text(), QString::fromUtf16(c.shown));
        EXPECT_TRUE(edit->toolTip().isEmpty());  // text parameters have no range hint
    }
    // Every character stored is one the drive can show.
    storeTextParameter(slot, 0, QString::fromUtf16(u"\u00e9\u00e9"));
    EXPECT_EQ(parameterToRegister(slot, 0), 0x2020);

    ParameterEditKeyHandler handler([](QObject *) {}, nullptr);
    edit->installEventFilter(&handler);
    edit->clear();
    // Typed keys are filtered rather than converted: letters are raised and the comma is dropped.
    // A pasted comma, by contrast, becomes a space.
    typeText(*edit, QStringLiteral("ab,c"));
    EXPECT_EQ(edit->text(), QStringLiteral("ABC"));
}

class SignalSelectorTest : public ModelTest {};

TEST_F(SignalSelectorTest, SelectorsOfferTheAvailableSignalsInDisplayOrder) {
    QComboBox a, b;
    // Null entries in the list are skipped, and filling stops at the index given as lastIndex.
    const QList<QComboBox *> boxes{&a, nullptr, &b};
    const QStringList plain{"NOT USED",        "Phase A Current", "Phase B Current", "Phase C Current",
                            "Ground Fault Current", "Line AB Voltage", "Line BC Voltage", "Line CA Voltage",
                            "Average Voltage", "Power Factor"};
    // The return value counts items added across all filled boxes: 2 boxes × 10 signals.
    EXPECT_EQ(fillSignalCombos(boxes, 2, false), 2 * plain.size());
    EXPECT_EQ(itemTexts(a), plain);
    EXPECT_EQ(itemTexts(b), plain);
    // Each item carries the signal's slot as its data.
    EXPECT_EQ(comboValueAt(&a, 1, -1), signalSlot(QStringLiteral("Phase A Current")));

    QStringList withLists = plain;
    withLists.insert(5, QStringLiteral("Relay #1"));
    // With lastIndex 0, only box a is filled. The true argument adds list signals such as "Relay
    // #1", placed in display order.
    EXPECT_EQ(fillSignalCombos(boxes, 0, true), withLists.size());
    EXPECT_EQ(itemTexts(a), withLists);
    EXPECT_EQ(itemTexts(b), plain);  // beyond lastIndex: untouched
    EXPECT_TRUE(prompts().shown().isEmpty());

    // Column 4 has no visible signals. Box a is emptied, a prompt is shown, and no exception is
    // thrown.
    programState().selectedControlMode = 4;  // no signal is visible in column 4
    prompts().then(pbOk);
    EXPECT_EQ(fillSignalCombos(boxes, 2, true), 0);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(prompts().shownTexts(), QStringList({"No signals are available."}));
}

TEST(SysCommand, MinimizingAModalWindowMinimizesTheProgram) {
    QMainWindow main;
    QDialog dialog;
    main.show();
    dialog.show();
    // A non-modal dialog with the main window visible is not handled, and nothing is minimized.
    EXPECT_FALSE(handleSysCommand(&dialog, SysCommand::Minimize, &main));  // neither modal nor main hidden
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);

    dialog.setModal(true);
    // For a modal dialog, minimizing is handled by minimizing both the main window and the dialog.
    EXPECT_TRUE(handleSysCommand(&dialog, SysCommand::Minimize, &main));
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(dialog.windowState() & Qt::WindowMinimized);
    // Restore returns false, yet it still brings both windows out of the minimized state.
    EXPECT_FALSE(handleSysCommand(&dialog, SysCommand::Restore, &main));
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(dialog.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(handleSysCommand(&dialog, SysCommand::Other, &main));

    dialog.setModal(false);
    main.hide();
    // A non-modal dialog is also handled once the main window is hidden.
    EXPECT_TRUE(handleSysCommand(&dialog, SysCommand::Minimize, &main));
    EXPECT_TRUE(dialog.windowState() & Qt::WindowMinimized);
}

}  // namespace
}  // namespace kln2::test
