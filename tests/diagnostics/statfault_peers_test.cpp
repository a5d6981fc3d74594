// The status window against the simulated starter: what a poll reads and in which order, what
// the window shows of it, and how its loop starts, stops and ends.

#include "statfault_fixture.h"

#include "drivemodel/randomsource.h"
#include "diagnostics/statuspoll.h"

#include "comm/commhost.h"
#include "comm/driveservices.h"
#include "widgets/sevensegmentcharacter.h"
#include "widgets/ledindicator.h"

#include <QComboBox>
#include <QPushButton>
#include <QSet>

#include <ctime>

using namespace kln2;
using namespace kln2::test;

namespace {

using Fault = StarterSim::FaultRecord;

// Formats a logged request as node:address x count. For example, node 1, address 1085 and count 6
// give "1:1085x6", the form of the expected strings below.
QString readText(const QJsonObject &r) {
    return QStringLiteral("%1:%2x%3").arg(r[QStringLiteral("node")].toInt()).arg(r[QStringLiteral("address")].toInt())
        .arg(r[QStringLiteral("count")].toInt());
}

// The parameters that the signals' units and disablers depend on, each once, in table order.
QList<int> dependencyAddresses() {
    // Walks signal slots 1..SignalCount and skips empty slots. It keeps only dependencies inside
    // kFirstParameterDependency..kLastParameterDependency. seen makes a parameter shared by
    // several signals appear once, at its first place.
    QList<int> out;
    QSet<int> seen;
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.SignalCount; ++slot) {
        if (!s.SignalTable[size_t(slot)])
            continue;
        for (const auto dependency : s.SignalTable[size_t(slot)]->Dependencies) {
            const int index = int(dependency);
            if (index < kFirstParameterDependency || index > kLastParameterDependency || seen.contains(index))
                continue;
            seen.insert(index);
            out << addressOfIndex(index);
        }
    }
    return out;
}

TEST_F(StatFaultTest, APollReadsInItsOrderWithTheHistoryInTwoRequests) {
    connect({1});
    TStatFault w;
    w.FormShow();
    // Clicks Stop once the window has shown a poll, so the logged requests begin with that poll's
    // reads.
    runLoop(w, [&] {
        if (shown(w))
            w.STOPBClick();
    });
    QStringList reads;
    for (const auto &r : sim->requests())
        reads << readText(r);
    QStringList expected;
    for (const int address : dependencyAddresses())
        expected << QStringLiteral("1:%1x1").arg(address);
    // After the dependency reads, three special parameters follow, then the block reads. The list
    // is compared position by position, so order matters as much as content.
    expected << QStringLiteral("1:%1x1").arg(addressOfIndex(deiCtValue))
             << QStringLiteral("1:%1x1").arg(addressOfIndex(deiMotorFla))
             << QStringLiteral("1:%1x1").arg(addressOfIndex(deiVoltageInput)) << QStringLiteral("1:1085x6")
             << QStringLiteral("1:1091x3") << QStringLiteral("1:2000x17") << QStringLiteral("1:2018x4");
    // Only the prefix is compared, because reads after the first poll may have started before Stop
    // took effect.
    ASSERT_GE(reads.size(), expected.size());
    EXPECT_EQ(reads.mid(0, expected.size()), expected);
    // Stopping must clear both the program's running flag and the bus owner's status loop.
    EXPECT_FALSE(State().StatusRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
}

TEST_F(StatFaultTest, TheFaultHistoryShowsCodesTextsDatesAndTimes) {
    StarterSim::Setup setup;
    // Records are code, time word, date word, as the rows below show. 5, 1515, 229 becomes PLC,
    // "3:15 PM", "Feb 29", and an all-zero record becomes "---", "Jan 1", "12:00 AM". The
    // fault-code status word 5 drives the current-fault fields.
    setup.commands = {StarterSim::faultHistory({{5, 1515, 229}, {15, 1111, 431}, {0, 0, 0}}),
                      StarterSim::statusWord("fault-code", 5)};
    connect(setup);
    TStatFault w;
    w.FormShow();
    ASSERT_TRUE(pollOnce(w));
    const struct {
        int record;
        const char *code, *text, *date, *time;
    } rows[] = {
        {1, "PLC", "Phase Loss During Constant Speed", "Feb 29", "3:15 PM"},
        {2, "SSD", "Shorted SCR During Decel (or Stop)", "Apr 1", "11:11 AM"},
        {3, "---", "<none>", "Jan 1", "12:00 AM"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.record);
        EXPECT_EQ(w.FLTCODEn[size_t(row.record)]->text().toStdString(), row.code);
        EXPECT_EQ(w.FLTn[size_t(row.record)]->text().toStdString(), row.text);
        EXPECT_EQ(w.FLTn_DATE[size_t(row.record)]->text().toStdString(), row.date);
        EXPECT_EQ(w.FLTn_TIME[size_t(row.record)]->text().toStdString(), row.time);
    }
    EXPECT_EQ(w.FAULT_ID->text(), QStringLiteral("PLC"));
    EXPECT_EQ(w.FLTDES->text(), QStringLiteral("Phase Loss During Constant Speed"));
    EXPECT_EQ(w.FLTCODE->text(), QStringLiteral("Phase Loss During Constant Speed"));
    EXPECT_TRUE(w.IndicatorState(QStringLiteral("ERRLED")));
    // Three records of three words fill words 1..9, so word 10 stays 0.
    EXPECT_EQ(w.statusState().FaultWords[10], 0);
}

// Every indicator the window may light; each case checks the whole lit set, not one LED.
const QStringList kIndicators = {"POWERON",  "OVERCURRENT", "PHASELOSS",   "OVERTEMP", "OVERLOAD",     "SHORTEDSCR",
                                 "SHUNTTRIP", "ATSPEED",    "STOP",        "STARTING", "WAIT_TO_RUN",  "RUNNING",
                                 "DECELERATION", "JOGLED",  "RAMPLED",     "SCA",      "SCB",          "SCC",
                                 "FAULT",    "ERRLED",      "R1",          "R2",       "R3"};

// Every indicator follows its word: the LED flags and jog/ramp bits are active-low, the display
// characters are powered by a set bit, the state LEDs compare the whole value, FAULT is lit for
// every code but 255, and a relay is lit while its bit reads "Closed".
TEST_F(StatFaultTest, EveryIndicatorFollowsItsWord) {
    connect({1});
    TStatFault w;
    w.FormShow();
    const struct {
        int led, system, state, fault, relays;
        QStringList lit;
    } cases[] = {
        {255, 0, 0, 255, 0, {"STOP", "JOGLED", "RAMPLED"}},
        {0, 255, 3, 0, 7, {"POWERON", "OVERCURRENT", "PHASELOSS", "OVERTEMP", "OVERLOAD", "SHORTEDSCR", "SHUNTTRIP",
                           "ATSPEED", "RUNNING", "SCA", "SCB", "SCC", "FAULT", "ERRLED", "R1", "R2", "R3"}},
        {127, 65, 1, 12, 2, {"POWERON", "STARTING", "SCA", "RAMPLED", "FAULT", "ERRLED", "R2"}},
        {254, 130, 2, 254, 4, {"OVERCURRENT", "WAIT_TO_RUN", "SCB", "JOGLED", "FAULT", "ERRLED", "R3"}},
        {191, 4, 4, 255, 1, {"ATSPEED", "DECELERATION", "SCC", "JOGLED", "RAMPLED", "R1"}},
        {253, 192, 5, 60, 0, {"PHASELOSS", "FAULT", "ERRLED"}},
        {0xF7 & 0xEF & 0xDF & 0xFB, 0, 0, 255, 0,
         {"OVERTEMP", "OVERLOAD", "SHORTEDSCR", "SHUNTTRIP", "STOP", "JOGLED", "RAMPLED"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "led " << c.led << " system " << c.system << " state " << c.state
                                        << " fault " << c.fault << " relays " << c.relays);
        // Sets all five words before each poll, so no word carries over from the previous case.
        sim->setControl({StarterSim::statusWord("led-status", c.led), StarterSim::statusWord("system-state", c.system),
                         StarterSim::statusWord("starter-state", c.state), StarterSim::statusWord("fault-code", c.fault),
                         StarterSim::statusWord("relays", c.relays)});
        ASSERT_TRUE(pollOnce(w));
        QStringList lit;
        for (const QString &name : kIndicators)
            if (w.IndicatorState(name))
                lit << name;
        QStringList expected = c.lit;
        // Both lists are sorted so that the order in which LEDs are found does not matter.
        lit.sort();
        expected.sort();
        EXPECT_EQ(lit.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}

TEST_F(StatFaultTest, ValuesComeFromTheStartersSignals) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::setRegister(2000, 123), StarterSim::setRegister(2004, 481),
                      StarterSim::setRegister(2011, 42), StarterSim::setRegister(2007, 85)};
    connect(setup);
    TStatFault w;
    w.FormShow();
    // Before any poll, every value label shows "-".
    for (const char *name : {"lblPhasACurr_Valu", "lblThrmCapa_Valu", "lblLineAbVltg_Valu", "lblPowrFact_Valu"})
        EXPECT_EQ(w.ValueLabel(QLatin1String(name))->text(), QStringLiteral("-")) << name;
    ASSERT_TRUE(pollOnce(w));
    EXPECT_EQ(w.ValueLabel(QStringLiteral("lblPhasACurr_Valu"))->text(), QStringLiteral("123"));
    EXPECT_EQ(w.ValueLabel(QStringLiteral("lblPhasACurr_Unit"))->text(), QStringLiteral("A."));
    EXPECT_EQ(w.ValueLabel(QStringLiteral("lblLineAbVltg_Valu"))->text(), QStringLiteral("481"));
    EXPECT_EQ(w.ValueLabel(QStringLiteral("lblThrmCapa_Valu"))->text(), QStringLiteral("42"));
    // The register value 85 is shown as "0.85", while the currents and voltages are shown as set.
    EXPECT_EQ(w.ValueLabel(QStringLiteral("lblPowrFact_Valu"))->text(), QStringLiteral("0.85"));
}

// A window opened offline once and a poll later: the poll still reads the starter's history.
TEST_F(StatFaultTest, APollInOfflineViewReadsTheStartersHistory) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::faultHistory({{12, 945, 303}, {7, 1730, 1224}, {21, 800, 101}})};
    connect(setup);
    // OfflineView is set before the window opens; ReadStatus must still fetch the history from the
    // starter.
    State().OfflineView = true;
    TStatFault w;
    w.FormShow();
    ASSERT_TRUE(w.ReadStatus());
    const TFaultWords &words = w.statusState().FaultWords;
    // Words start at index 1: three records of three words, then a 0.
    EXPECT_EQ(QList<quint16>(words.begin() + 1, words.end()),
              (QList<quint16>{12, 945, 303, 7, 1730, 1224, 21, 800, 101, 0}));
}

// Only the demo makes up a fault history: under the demo flag the words a list names get random
// numbers 0..254 and nothing goes to the starter; without it the same list is read.
TEST_F(StatFaultTest, FaultWordsAreMadeUpUnderTheDemoFlagOnly) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::faultHistory({{12, 945, 303}, {7, 1730, 1224}, {21, 800, 101}})};
    connect(setup);
    State().OfflineView = true;
    // The second request list of the history. The non-demo read below shows it fills words 7..9.
    const QList<TZanArrayToRegister> second = FaultHistoryRequests(State().SpecialRegisters[srLatestFault]).at(1);
    ScriptedRandomSource random;
    // The scripted values 254, 0 and 300 feed the three words the list names.
    random.then(254).then(0).then(300);
    RandomSourceGuard guard(&random);

    TFaultWords words{};
    const qsizetype before = sim->requests().size();
    ASSERT_TRUE(ReadFaultWords(link, State().DeviceAddress, second, nullptr, words, true));
    EXPECT_EQ(sim->requests().size(), before) << "nothing was read";
    // Word 7 gets 254, word 8 gets 0, and word 9 gets 300 % 255 = 45. Every other word stays 0,
    // and no request reaches the starter.
    EXPECT_EQ(QList<quint16>(words.begin() + 1, words.end()), (QList<quint16>{0, 0, 0, 0, 0, 0, 254, 0, 300 % 255, 0}));
    // Each of the three words asks for a range of 255, that is, values 0..254.
    EXPECT_EQ(random.askedRanges(), (std::deque<int>{255, 255, 255}));

    // The same list with the demo flag off reads the starter, and words 7..9 become the third
    // record.
    ASSERT_TRUE(ReadFaultWords(link, State().DeviceAddress, second, nullptr, words, false));
    EXPECT_EQ(QList<quint16>(words.begin() + 7, words.begin() + 10), (QList<quint16>{21, 800, 101}));
    EXPECT_GT(sim->requests().size(), before);
}

TEST_F(StatFaultTest, MultiDropListsTheFoundNodesAndReadsTheChosenOne) {
    StarterSim::Setup setup;
    setup.nodes = {3, 17};
    setup.commands = {StarterSim::faultHistory({{1, 100, 101}}, 3), StarterSim::faultHistory({{2, 200, 202}}, 17)};
    connect(setup);
    makeMultiDrop();
    ProgramState &s = State();
    s.NetworkScanned = true;
    // Marks nodes 3 and 17 as found. With DeviceAddress 17, the combo must list both nodes and
    // preselect node 017.
    s.NetworkNodes[3].NODE_ID = true;
    s.NetworkNodes[17].NODE_ID = true;
    s.DeviceAddress = 17;
    TStatFault w;
    w.FormShow();
    QStringList items;
    for (int i = 0; i < w.Node1->count(); ++i)
        items << w.Node1->itemText(i);
    EXPECT_EQ(items, (QStringList{"Node 003", "Node 017"}));
    EXPECT_EQ(w.Node1->currentText(), QStringLiteral("Node 017"));
    EXPECT_TRUE(w.Node1->isEnabled());
    EXPECT_TRUE(w.ScanNetw->isEnabled());

    ASSERT_TRUE(pollOnce(w));
    // Node 17's history starts with code 2, shown as "OCC". Node 3's starts with code 1, shown as
    // "OCA".
    EXPECT_EQ(w.FLTCODEn[1]->text(), QStringLiteral("OCC"));

    w.Node1->setCurrentIndex(0);
    // After the choice moves to node 3, every request logged from here on must go to node 3.
    w.Node1Change();
    EXPECT_EQ(s.DeviceAddress, 3);
    const int from = int(sim->requests().size());
    ASSERT_TRUE(pollOnce(w));
    EXPECT_EQ(w.FLTCODEn[1]->text(), QStringLiteral("OCA"));
    for (const auto &r : sim->requests().mid(from))
        EXPECT_EQ(r[QStringLiteral("node")].toInt(), 3) << readText(r).toStdString();
}

TEST_F(StatFaultTest, MultiDropNotScannedAndNoScanLeavesNoNetworkAndStartRefuses) {
    connect({1});
    makeMultiDrop();
    bool scanned = false;
    TStatFault w;
    // Replaces the scan with a flag so that the test sees whether a scan would run.
    w.ScanNetwork = [&] { scanned = true; };
    // Answering No leaves the network unscanned, so the combo shows only "No Network".
    prompts().then(pbNo, QStringLiteral("Network has not been scanned !, would you like to scan it now ?"));
    w.FormShow();
    EXPECT_FALSE(scanned);
    ASSERT_EQ(w.Node1->count(), 1);
    EXPECT_EQ(w.Node1->itemText(0), QStringLiteral("No Network"));
    const int before = int(sim->requests().size());
    // The refusal prompt is answered Ok; no request may be sent and the loop must not run.
    prompts().then(pbOk);
    w.StartStatClick();
    EXPECT_EQ(prompts().shownTexts().last(), QStringLiteral("Please scan network first !"));
    EXPECT_EQ(sim->requests().size(), before);
    EXPECT_FALSE(State().StatusRunning);
}

TEST_F(StatFaultTest, ALinkLostDuringPollingEndsTheLoopWithOneMessage) {
    connect({1});
    TStatFault w;
    w.FormShow();
    prompts().then(pbOk);
    runLoop(w, [&] {
        if (shown(w))
            sim->setControl({StarterSim::silence()});
    });
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication failed no Status Report Available"});
    EXPECT_EQ(prompts().beeps(), 1);
    EXPECT_FALSE(State().StatusRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
    EXPECT_TRUE(w.StartB1->isEnabled());
    EXPECT_FALSE(w.StopB1->isEnabled());
}

TEST_F(StatFaultTest, GoingOfflineDuringPollingSaysSoAndEndsTheLoop) {
    connect({1});
    TStatFault w;
    w.FormShow();
    prompts().then(pbOk);
    runLoop(w, [&] {
        // Dropping the online flag mid-loop must end the loop with the "lost" message.
        if (shown(w))
            State().CommOnline = false;
    });
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
    EXPECT_FALSE(State().StatusRunning);
}

// Stop and at once Start again while a slow answer is still awaited: the first loop has not
// returned, so the second Start is ignored; once it returned, Start works again.
TEST_F(StatFaultTest, StopThenStartDuringASlowAnswerNeverNestsTwoLoops) {
    connect({1});
    TStatFault w;
    w.FormShow();
    int started = 0;
    // The bus owner outlives the test: the count ends with it.
    QObject counting;
    QObject::connect(&busOwner(), &BusOwner::loopStarted, &counting,
                     [&](BusUser loop) { started += loop == BusUser::Status; });
    bool restarted = false;
    runLoop(w, [&] {
        if (!restarted && shown(w)) {
            restarted = true;
            // Each answer now takes 150 ms, so a timer of 60 ms fires while the next request is
            // still awaited.
            sim->setControl({StarterSim::delay(150)});
            // Inside the next request's wait.
            QTimer::singleShot(60, &w, [&] {
                // Stop and then Start inside that wait. Start stays enabled and the start count
                // stays 1, so no second loop begins inside the first.
                w.STOPBClick();
                w.StartStatClick();
                EXPECT_TRUE(w.StartB1->isEnabled());
            });
        }
    });
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
    EXPECT_FALSE(State().StatusRunning);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();

    // With the delay cleared, a fresh run must start a second loop, bringing the count to 2.
    sim->setControl({});
    runLoop(w, [&] {
        if (State().StatusRunning)
            w.STOPBClick();
    });
    EXPECT_EQ(started, 2);
}

TEST_F(StatFaultTest, StartWhilePollingDoesNothing) {
    connect({1});
    TStatFault w;
    w.FormShow();
    int started = 0;
    // The bus owner outlives the test: the count ends with it.
    QObject counting;
    QObject::connect(&busOwner(), &BusOwner::loopStarted, &counting,
                     [&](BusUser loop) { started += loop == BusUser::Status; });
    bool clicked = false;
    runLoop(w, [&] {
        // Start is clicked once, while the loop runs, and the count must stay at the single start.
        if (!clicked && State().StatusRunning) {
            clicked = true;
            w.StartStatClick();
        }
        if (shown(w))
            w.STOPBClick();
    });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(started, 1);
}

// The window's scan stops the loop first and runs once it has returned: no probe overlaps a
// status read.
TEST_F(StatFaultTest, AScanDuringPollingRunsAfterTheLoopReturned) {
    connect({1});
    TStatFault w;
    w.FormShow();
    bool loopActiveDuringScan = true;
    int readsBeforeScan = -1;
    // The probe records whether the status loop was still active and then makes one read of its
    // own.
    w.ScanNetwork = [&] {
        loopActiveDuringScan = busOwner().isLoopActive(BusUser::Status);
        readsBeforeScan = int(sim->requests().size());
        FixedPoint value = 0;
        ReadSpecialParameter(link, 1, nullptr, zmoAutoIgnoreError, value, deiFrameRating);
    };
    bool asked = false;
    runLoop(w, [&] {
        if (!asked && shown(w)) {
            asked = true;
            w.ScanNetwClick();
        }
    });
    // Lets any event still queued after the loop, such as the scan, run before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(loopActiveDuringScan);
    ASSERT_GE(readsBeforeScan, 0);
    // Exactly one request after the loop, so the probe's read was the only one to follow it.
    EXPECT_EQ(sim->requests().size(), readsBeforeScan + 1);
    EXPECT_FALSE(State().StatusRunning);
}

TEST_F(StatFaultTest, ClosingDuringPollingStopsTheLoop) {
    connect({1});
    TStatFault w;
    // Shown with show() so that the close button acts on a visible window; closing must hide it
    // and stop the loop.
    w.show();
    runLoop(w, [&] {
        if (shown(w))
            w.CloseButton->click();
    });
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(State().StatusRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
}

}  // namespace

namespace {

TEST_F(StatFaultTest, StartDuringTheDemoStopsItAndPolls) {
    connect({1});
    TStatFault w;
    w.FormShow();
    // Turns the demo on, and one demo tick must put demo values on the window.
    w.DemoModeClick();
    w.DemoTimerTimer();
    EXPECT_TRUE(w.ShowsDemoValues());
    bool demoDuringLoop = true;
    runLoop(w, [&] {
        // Recorded on every pass; the demo timer must stay stopped while the loop runs.
        demoDuringLoop = w.DemoTimer->isActive();
        // The status panel refresh is driven by hand, and the panel must read ACTIVE once real
        // values are shown.
        w.Timer1Timer();
        if (shown(w) && !w.ShowsDemoValues()) {
            EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: ACTIVE"));
            w.STOPBClick();
        }
    });
    EXPECT_FALSE(demoDuringLoop);
    EXPECT_FALSE(w.ShowsDemoValues());
    // After Stop, the same refresh must give the OFF text.
    w.Timer1Timer();
    EXPECT_EQ(w.StatusPanel2->text(),
              QStringLiteral(" STATUS: OFF (Click start button to activate real-time status and diagnostics)"));
}

}  // namespace

namespace {

// While the keypad owns the bus the loop reads nothing, and its idle passes wait for events
// instead of spinning.
TEST_F(StatFaultTest, WhileTheKeypadOwnsTheBusTheLoopReadsNothingAndIdles) {
    connect({1});
    // The keypad takes the bus before the window opens, so the loop must read nothing.
    State().KeypadActive = true;
    TStatFault w;
    w.FormShow();
    const int before = int(sim->requests().size());
    QElapsedTimer wall;
    std::clock_t cpuStart = 0;
    bool running = false;
    runLoop(w, [&] {
        if (!running) {
            running = true;
            wall.start();
            // Wall and CPU clocks start on the first pass, and Stop comes after 600 ms of wall
            // time.
            cpuStart = std::clock();
        } else if (wall.elapsed() > 600) {
            w.STOPBClick();
        }
    });
    const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    EXPECT_EQ(sim->requests().size(), before);
    EXPECT_EQ(busOwner().busState(), 2);
    // CPU time must stay under half the wall time; for 600 ms of wall time, that is under 300 ms
    // of CPU.
    EXPECT_LT(cpuMs, 0.5 * double(wall.elapsed())) << cpuMs << " ms of CPU in " << wall.elapsed() << " ms";
}

// Records the help topics asked for, instead of opening help.
class RecordingHost : public CommHost {
public:
    void GetHelp(const QString &topic) override { topics << topic; }
    QStringList topics;
};

TEST_F(StatFaultTest, HelpOpensTheDiagnosticsTopic) {
    RecordingHost host;
    // The stack host is cleared before the checks, so nothing keeps using it after the test.
    setCommHost(&host);
    TStatFault w;
    w.HelpButton->click();
    w.GetHelp1->trigger();
    setCommHost(nullptr);
    // The button and the menu action must each open the same topic, one entry per click.
    EXPECT_EQ(host.topics, (QStringList{"Diagnostics_Panel", "Diagnostics_Panel"}));
}

}  // namespace
