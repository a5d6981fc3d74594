// The status window against the simulated starter: what a poll reads and in which order, what
// the window shows of it, and how its loop starts, stops and ends.

#include "foundation/fixedpoint.h"
#include "statuswindow_fixture.h"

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

// Runs the StatusWindow against the simulated starter through the StatusWindowTest fixture. It
// uses single polls via pollOnce, whole loops via runLoop with a check every 10 ms, and the
// simulator's request log, where readText turns one logged request into text such as 1:1085x6. The
// checks cover the order of registers read in a poll, and how fault history, status words and
// value registers become labels and indicators. They also cover multi-drop node selection, and how
// the loop ends on link loss, going offline, Stop and Start, scans, closing, the demo and the
// keypad. Loop state is read from programState().statusRunning and busOwner().
QString readText(const QJsonObject &r) {
    return QStringLiteral("%1:%2x%3").arg(r[QStringLiteral("node")].toInt()).arg(r[QStringLiteral("address")].toInt())
        .arg(r[QStringLiteral("count")].toInt());
}

// The parameters that the signals' units and disablers depend on, each once, in table order.
QList<int> dependencyAddresses() {
    QList<int> out;
    QSet<int> seen;
    const ProgramState &s = programState();
    // Slots run from 1 to signalCount inclusive, and empty slots are skipped.
    for (int slot = 1; slot <= s.signalCount; ++slot) {
        if (!s.signalTable[size_t(slot)])
            continue;
        for (const auto dependency : s.signalTable[size_t(slot)]->dependencies) {
            const int index = int(dependency);
            // Only indices within the parameter dependency range count, each at its first sighting
            // only, so the list keeps table order without repeats.
            if (index < kFirstParameterDependency || index > kLastParameterDependency || seen.contains(index))
                continue;
            seen.insert(index);
            // Stored as register addresses, the form the request log uses.
            out << addressOfIndex(index);
        }
    }
    return out;
}

TEST_F(StatusWindowTest, APollReadsInItsOrderWithTheHistoryInTwoRequests) {
    // A single node 1, so every expected read is addressed to it.
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
    // Stops as soon as the first poll is shown, so the log holds at least one whole poll.
    runLoop(w, [&] {
        if (shown(w))
            w.stop();
    });
    QStringList reads;
    for (const auto &r : m_sim->requests())
        reads << readText(r);
    QStringList expected;
    for (const int address : dependencyAddresses())
        expected << QStringLiteral("1:%1x1").arg(address);
    // After the dependencies come three single parameters, then the history in two requests of 6
    // and 3 registers from 1085, then 2000x17 and 2018x4. 2000x17 spans registers 2000 to 2016,
    // which include the value registers set in ValuesComeFromTheStartersSignals.
    expected << QStringLiteral("1:%1x1").arg(addressOfIndex(deiCtValue))
             << QStringLiteral("1:%1x1").arg(addressOfIndex(deiMotorFla))
             << QStringLiteral("1:%1x1").arg(addressOfIndex(deiVoltageInput)) << QStringLiteral("1:1085x6")
             << QStringLiteral("1:1091x3") << QStringLiteral("1:2000x17") << QStringLiteral("1:2018x4");
    // Only the first poll's prefix is compared, since the loop may issue further reads before Stop
    // takes effect.
    ASSERT_GE(reads.size(), expected.size());
    EXPECT_EQ(reads.mid(0, expected.size()), expected);
    // Once the loop has returned, neither the program flag nor the bus owner shows a status loop.
    EXPECT_FALSE(programState().statusRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
}

TEST_F(StatusWindowTest, TheFaultHistoryShowsCodesTextsDatesAndTimes) {
    StarterSim::Setup setup;
    // Code 5 is both record 1's code and the current fault code, so the current-fault labels match
    // record 1.
    setup.commands = {StarterSim::faultHistory({{5, 1515, 229}, {15, 1111, 431}, {0, 0, 0}}),
                      StarterSim::statusWord("fault-code", 5)};
    connect(setup);
    StatusWindow w(m_program);
    w.prepareToShow();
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
        EXPECT_EQ(w.historyCodeLabels[size_t(row.record)]->text().toStdString(), row.code);
        EXPECT_EQ(w.historyTextLabels[size_t(row.record)]->text().toStdString(), row.text);
        EXPECT_EQ(w.historyDateLabels[size_t(row.record)]->text().toStdString(), row.date);
        EXPECT_EQ(w.historyTimeLabels[size_t(row.record)]->text().toStdString(), row.time);
    }
    EXPECT_EQ(w.faultIdLabel->text(), QStringLiteral("PLC"));
    EXPECT_EQ(w.faultTextLabel->text(), QStringLiteral("Phase Loss During Constant Speed"));
    // faultCodeLabel holds the fault's text as well, not its id.
    EXPECT_EQ(w.faultCodeLabel->text(), QStringLiteral("Phase Loss During Constant Speed"));
    EXPECT_TRUE(w.indicatorState(QStringLiteral("ERRLED")));
    // The nine history words fill indices 1 to 9, and index 10 stays 0.
    EXPECT_EQ(w.statusState().faultWords[10], 0);
}

// Every indicator name the test inspects. Any of these lit without being expected fails the case.
const QStringList kIndicators = {"POWERON",  "OVERCURRENT", "PHASELOSS",   "OVERTEMP", "OVERLOAD",     "SHORTEDSCR",
                                 "SHUNTTRIP", "ATSPEED",    "STOP",        "STARTING", "WAIT_TO_RUN",  "RUNNING",
                                 "DECELERATION", "JOGLED",  "RAMPLED",     "SCA",      "SCB",          "SCC",
                                 "FAULT",    "ERRLED",      "R1",          "R2",       "R3"};

// Every indicator follows its word: the LED flags and jog/ramp bits are active-low, the display
// characters are powered by a set bit, the state LEDs compare the whole value, FAULT is lit for
// every code but 255, and a relay is lit while its bit reads "Closed".
TEST_F(StatusWindowTest, EveryIndicatorFollowsItsWord) {
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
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
    // Each case sets all five words and polls the same window, so an indicator lit by one case
    // must go dark in the next. Case 3 traced: led 127 clears bit 7 and lights POWERON. System 65
    // sets bits 0 and 6, which lights SCA and turns JOGLED off while RAMPLED stays on. State 1
    // gives STARTING. Code 12 is not 255, so FAULT and ERRLED light. Relays 2 lights R2.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "led " << c.led << " system " << c.system << " state " << c.state
                                        << " fault " << c.fault << " relays " << c.relays);
        m_sim->setControl({StarterSim::statusWord("led-status", c.led), StarterSim::statusWord("system-state", c.system),
                         StarterSim::statusWord("starter-state", c.state), StarterSim::statusWord("fault-code", c.fault),
                         StarterSim::statusWord("relays", c.relays)});
        ASSERT_TRUE(pollOnce(w));
        QStringList lit;
        for (const QString &name : kIndicators)
            if (w.indicatorState(name))
                lit << name;
        QStringList expected = c.lit;
        // Both lists are sorted so only the set of lit names matters, not kIndicators' order.
        lit.sort();
        expected.sort();
        EXPECT_EQ(lit.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}

TEST_F(StatusWindowTest, ValuesComeFromTheStartersSignals) {
    StarterSim::Setup setup;
    // Registers 2000, 2004, 2011 and 2007 back the four labels checked below.
    setup.commands = {StarterSim::setRegister(2000, 123), StarterSim::setRegister(2004, 481),
                      StarterSim::setRegister(2011, 42), StarterSim::setRegister(2007, 85)};
    connect(setup);
    StatusWindow w(m_program);
    w.prepareToShow();
    // Before any poll, every value label shows "-".
    for (const char *name : {"lblPhasACurr_Valu", "lblThrmCapa_Valu", "lblLineAbVltg_Valu", "lblPowrFact_Valu"})
        EXPECT_EQ(w.valueLabel(QLatin1String(name))->text(), QStringLiteral("-")) << name;
    ASSERT_TRUE(pollOnce(w));
    EXPECT_EQ(w.valueLabel(QStringLiteral("lblPhasACurr_Valu"))->text(), QStringLiteral("123"));
    // The unit is a separate label beside the value.
    EXPECT_EQ(w.valueLabel(QStringLiteral("lblPhasACurr_Unit"))->text(), QStringLiteral("A."));
    EXPECT_EQ(w.valueLabel(QStringLiteral("lblLineAbVltg_Valu"))->text(), QStringLiteral("481"));
    EXPECT_EQ(w.valueLabel(QStringLiteral("lblThrmCapa_Valu"))->text(), QStringLiteral("42"));
    // Register value 85 appears as 0.85.
    EXPECT_EQ(w.valueLabel(QStringLiteral("lblPowrFact_Valu"))->text(), QStringLiteral("0.85"));
}

// A window opened offline once and a poll later: the poll still reads the starter's history.
TEST_F(StatusWindowTest, APollInOfflineViewReadsTheStartersHistory) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::faultHistory({{12, 945, 303}, {7, 1730, 1224}, {21, 800, 101}})};
    connect(setup);
    // The offline view is set after connecting and before the window is built.
    programState().offlineView = true;
    StatusWindow w(m_program);
    w.prepareToShow();
    ASSERT_TRUE(w.readStatus());
    // Index 0 is not compared. The nine record words sit at indices 1 to 9, and index 10 reads 0.
    const FaultWords &words = w.statusState().faultWords;
    EXPECT_EQ(QList<quint16>(words.begin() + 1, words.end()),
              (QList<quint16>{12, 945, 303, 7, 1730, 1224, 21, 800, 101, 0}));
}

// Only the demo makes up a fault history: under the demo flag the words a list names get random
// numbers 0..254 and nothing goes to the starter; without it the same list is read.
TEST_F(StatusWindowTest, FaultWordsAreMadeUpUnderTheDemoFlagOnly) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::faultHistory({{12, 945, 303}, {7, 1730, 1224}, {21, 800, 101}})};
    connect(setup);
    programState().offlineView = true;
    // The second of the two history requests, the one for array indices 6 to 8.
    const QList<RegisterMapEntry> second = faultHistoryRequests(programState().specialRegisters[srLatestFault]).at(1);
    ScriptedRandomSource random;
    // Three scripted numbers for the three words; 300 lies outside the range that is asked.
    random.then(254).then(0).then(300);
    // The guard installs the script for the rest of the test, so readFaultWords draws from it.
    RandomSourceGuard guard(&random);

    // Zeroed first, so untouched words read 0.
    FaultWords words{};
    const qsizetype before = m_sim->requests().size();
    // The last argument is the demo flag.
    ASSERT_TRUE(readFaultWords(m_link, programState().deviceAddress, second, nullptr, words, true));
    EXPECT_EQ(m_sim->requests().size(), before) << "nothing was read";
    // Array index k lands in words[k + 1]. Indices 6 to 8 fill words 7 to 9 with 254, 0 and 300 %
    // 255 = 45, and everything else stays 0.
    EXPECT_EQ(QList<quint16>(words.begin() + 1, words.end()), (QList<quint16>{0, 0, 0, 0, 0, 0, 254, 0, 300 % 255, 0}));
    // Each draw asked for a range of 255, that is 0 to 254.
    EXPECT_EQ(random.askedRanges(), (std::deque<int>{255, 255, 255}));

    // The same list without the flag reads the starter's third record into words 7 to 9.
    ASSERT_TRUE(readFaultWords(m_link, programState().deviceAddress, second, nullptr, words, false));
    EXPECT_EQ(QList<quint16>(words.begin() + 7, words.begin() + 10), (QList<quint16>{21, 800, 101}));
    EXPECT_GT(m_sim->requests().size(), before);
}

TEST_F(StatusWindowTest, MultiDropListsTheFoundNodesAndReadsTheChosenOne) {
    StarterSim::Setup setup;
    // Two nodes, each with its own one-record history, so the first code shown tells which node
    // was read.
    setup.nodes = {3, 17};
    setup.commands = {StarterSim::faultHistory({{1, 100, 101}}, 3), StarterSim::faultHistory({{2, 200, 202}}, 17)};
    connect(setup);
    makeMultiDrop();
    ProgramState &s = programState();
    // The scan is marked done, nodes 3 and 17 are flagged, and 17 is chosen, all before the window
    // is built.
    s.networkScanned = true;
    s.networkNodes[3].nodeId = true;
    s.networkNodes[17].nodeId = true;
    s.deviceAddress = 17;
    StatusWindow w(m_program);
    w.prepareToShow();
    QStringList items;
    for (int i = 0; i < w.nodeBox->count(); ++i)
        items << w.nodeBox->itemText(i);
    // Node numbers are padded to three digits.
    EXPECT_EQ(items, (QStringList{"Node 003", "Node 017"}));
    EXPECT_EQ(w.nodeBox->currentText(), QStringLiteral("Node 017"));
    EXPECT_TRUE(w.nodeBox->isEnabled());
    EXPECT_TRUE(w.scanNetworkAction->isEnabled());

    ASSERT_TRUE(pollOnce(w));
    EXPECT_EQ(w.historyCodeLabels[1]->text(), QStringLiteral("OCC"));

    w.nodeBox->setCurrentIndex(0);
    // onNodeChanged is called directly after setCurrentIndex, and it is expected to set the device
    // address.
    w.onNodeChanged();
    EXPECT_EQ(s.deviceAddress, 3);
    const int from = int(m_sim->requests().size());
    ASSERT_TRUE(pollOnce(w));
    EXPECT_EQ(w.historyCodeLabels[1]->text(), QStringLiteral("OCA"));
    // Every request of the second poll went to node 3.
    for (const auto &r : m_sim->requests().mid(from))
        EXPECT_EQ(r[QStringLiteral("node")].toInt(), 3) << readText(r).toStdString();
}

TEST_F(StatusWindowTest, MultiDropNotScannedAndNoScanLeavesNoNetworkAndStartRefuses) {
    connect({1});
    makeMultiDrop();
    bool scanned = false;
    StatusWindow w(m_program);
    // Replaces the scan, so the test can see whether it ran.
    w.scanNetwork = [&] { scanned = true; };
    // The No answer declines the scan that prepareToShow offers for an unscanned multi-drop
    // network.
    prompts().then(pbNo, QStringLiteral("Network has not been scanned !, would you like to scan it now ?"));
    w.prepareToShow();
    EXPECT_FALSE(scanned);
    ASSERT_EQ(w.nodeBox->count(), 1);
    EXPECT_EQ(w.nodeBox->itemText(0), QStringLiteral("No Network"));
    const int before = int(m_sim->requests().size());
    // The OK answer to the refusal that start() shows.
    prompts().then(pbOk);
    w.start();
    EXPECT_EQ(prompts().shownTexts().last(), QStringLiteral("Please scan network first !"));
    // Start sent nothing to the starter.
    EXPECT_EQ(m_sim->requests().size(), before);
    EXPECT_FALSE(programState().statusRunning);
}

TEST_F(StatusWindowTest, ALinkLostDuringPollingEndsTheLoopWithOneMessage) {
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
    prompts().then(pbOk);
    runLoop(w, [&] {
        if (shown(w))
            m_sim->setControl({StarterSim::silence()});
    });
    // This message alone is shown, with a single beep.
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication failed no Status Report Available"});
    EXPECT_EQ(prompts().beeps(), 1);
    EXPECT_FALSE(programState().statusRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
    // The buttons return to their stopped state.
    EXPECT_TRUE(w.startButton->isEnabled());
    EXPECT_FALSE(w.stopButton->isEnabled());
}

TEST_F(StatusWindowTest, GoingOfflineDuringPollingSaysSoAndEndsTheLoop) {
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
    prompts().then(pbOk);
    runLoop(w, [&] {
        if (shown(w))
            programState().commOnline = false;
    });
    // Clearing commOnline during the loop gives this message rather than the communication-failure
    // one.
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Communication has been lost."});
    EXPECT_FALSE(programState().statusRunning);
}

// Stop and at once Start again while an answer is still awaited: the first loop has not
// returned, so the second Start is ignored; once it returned, Start works again.
TEST_F(StatusWindowTest, StopThenStartDuringASlowAnswerNeverNestsTwoLoops) {
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
    // Counts the status loops started, through the bus owner's signal.
    int started = 0;
    // The bus owner outlives the test: the count ends with it.
    QObject counting;
    // With counting as context, Qt drops the connection when counting is destroyed, which happens
    // before started goes out of scope.
    QObject::connect(&busOwner(), &BusOwner::loopStarted, &counting,
                     [&](BusUser loop) { started += loop == BusUser::Status; });
    // The user's Stop and Start come while a request of the loop's second poll is on its way
    // to the starter.
    int sentAfterStop = -1;
    // Called for each frame sent. -1 means Stop has not yet been issued; after that it counts
    // frames sent after the Stop and Start.
    const auto watch = watchFrames([&](int, int) {
        if (sentAfterStop >= 0) {
            ++sentAfterStop;
        } else if (shown(w)) {
            sentAfterStop = 0;
            w.stop();
            w.start();
            // The first loop has not returned, yet the button is already enabled again.
            EXPECT_TRUE(w.startButton->isEnabled());
        }
    });
    // There is no check callback here, because the frame watcher issues Stop.
    runLoop(w, {});
    // The second Start, made inside the running loop, started nothing.
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
    EXPECT_FALSE(programState().statusRunning);
    // Stopping mid-answer raised no prompt.
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    // The request that was awaited was the loop's last.
    EXPECT_EQ(sentAfterStop, 0);

    // A later Start works, and is stopped as soon as it runs.
    runLoop(w, [&] {
        if (programState().statusRunning)
            w.stop();
    });
    EXPECT_EQ(started, 2);
}

TEST_F(StatusWindowTest, StartWhilePollingDoesNothing) {
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
    int started = 0;
    // The bus owner outlives the test: the count ends with it.
    QObject counting;
    QObject::connect(&busOwner(), &BusOwner::loopStarted, &counting,
                     [&](BusUser loop) { started += loop == BusUser::Status; });
    bool clicked = false;
    runLoop(w, [&] {
        // Start is clicked once, while the loop is already running.
        if (!clicked && programState().statusRunning) {
            clicked = true;
            w.start();
        }
        if (shown(w))
            w.stop();
    });
    EXPECT_TRUE(clicked);
    // Only the first Start counted.
    EXPECT_EQ(started, 1);
}

// The window's scan stops the loop first and runs once it has returned: no probe overlaps a
// status read.
TEST_F(StatusWindowTest, AScanDuringPollingRunsAfterTheLoopReturned) {
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
    bool loopActiveDuringScan = true;
    int readsBeforeScan = -1;
    // The scan records whether the status loop was still active and how many requests came before
    // it, then makes one read of its own.
    w.scanNetwork = [&] {
        loopActiveDuringScan = busOwner().isLoopActive(BusUser::Status);
        readsBeforeScan = int(m_sim->requests().size());
        FixedPoint value = 0;
        readSpecialParameter(m_link, 1, nullptr, zmoAutoIgnoreError, value, deiFrameRating);
    };
    bool asked = false;
    runLoop(w, [&] {
        // Asked once, after the first poll is shown.
        if (!asked && shown(w)) {
            asked = true;
            w.startNetworkScan();
        }
    });
    // Handles events left after the loop returned, so the scan has run before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(loopActiveDuringScan);
    ASSERT_GE(readsBeforeScan, 0);
    // Exactly one request came after the scan began: the scan's own read, with no status read
    // after it.
    EXPECT_EQ(m_sim->requests().size(), readsBeforeScan + 1);
    EXPECT_FALSE(programState().statusRunning);
}

TEST_F(StatusWindowTest, ClosingDuringPollingStopsTheLoop) {
    connect({1});
    StatusWindow w(m_program);
    // show() is used instead of prepareToShow. The close button both hides the window and ends the
    // loop.
    w.show();
    runLoop(w, [&] {
        if (shown(w))
            w.closeButton->click();
    });
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(programState().statusRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Status));
}

}  // namespace

namespace {

TEST_F(StatusWindowTest, StartDuringTheDemoStopsItAndPolls) {
    connect({1});
    StatusWindow w(m_program);
    w.prepareToShow();
    w.toggleDemo();
    // The demo is started and ticked once, so demo values are on screen before Start.
    w.onDemoTimer();
    EXPECT_TRUE(w.showsDemoValues());
    bool demoDuringLoop = true;
    runLoop(w, [&] {
        // Sampled at every check, so a demo timer still running at the last check fails the test.
        demoDuringLoop = w.demoTimer->isActive();
        w.updateStatusLine();
        // Waits until a poll's values have replaced the demo's, then stops.
        if (shown(w) && !w.showsDemoValues()) {
            EXPECT_EQ(w.activityPanel->text(), QStringLiteral(" STATUS: ACTIVE"));
            w.stop();
        }
    });
    EXPECT_FALSE(demoDuringLoop);
    EXPECT_FALSE(w.showsDemoValues());
    w.updateStatusLine();
    // After Stop, the panel gives the idle hint.
    EXPECT_EQ(w.activityPanel->text(),
              QStringLiteral(" STATUS: OFF (Click start button to activate real-time status and diagnostics)"));
}

}  // namespace

namespace {

// While the keypad owns the bus the loop reads nothing, and its idle passes wait for events
// instead of spinning.
TEST_F(StatusWindowTest, WhileTheKeypadOwnsTheBusTheLoopReadsNothingAndIdles) {
    connect({1});
    // The keypad holds the bus, so the status loop must read nothing.
    programState().keypadActive = true;
    StatusWindow w(m_program);
    w.prepareToShow();
    const int before = int(m_sim->requests().size());
    QElapsedTimer wall;
    std::clock_t cpuStart = 0;
    bool running = false;
    // The first check starts both clocks, and the loop is stopped once 600 ms of wall time have
    // passed.
    runLoop(w, [&] {
        if (!running) {
            running = true;
            wall.start();
            cpuStart = std::clock();
        } else if (wall.elapsed() > 600) {
            w.stop();
        }
    });
    // std::clock measures the process's CPU time.
    const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    EXPECT_EQ(m_sim->requests().size(), before);
    EXPECT_EQ(busOwner().busState(), 2);
    // Using less than half the wall time as CPU shows that idle passes blocked on events instead
    // of spinning.
    EXPECT_LT(cpuMs, 0.5 * double(wall.elapsed())) << cpuMs << " ms of CPU in " << wall.elapsed() << " ms";
}

class RecordingHost : public CommHost {
public:
    // Records each requested help topic instead of opening help.
    void getHelp(const QString &topic) override { topics << topic; }
    QStringList topics;
};

TEST_F(StatusWindowTest, HelpOpensTheDiagnosticsTopic) {
    RecordingHost host;
    // Installed before the window is built.
    setCommHost(&host);
    StatusWindow w(m_program);
    w.helpButton->click();
    w.helpAction->trigger();
    // Removed before host goes out of scope.
    setCommHost(nullptr);
    // The button and the menu action each asked for the same topic.
    EXPECT_EQ(host.topics, (QStringList{"Diagnostics_Panel", "Diagnostics_Panel"}));
}

}  // namespace
