// The network scan against the simulated starter serving several nodes, and against a pymodbus
// slave as an independent cross-check.

#include "comm/driveservices_peers.h"
#include "comm/networktree.h"
#include "commwindows/busycursorwatch.h"
#include "commwindows/networkscandialog.h"
#include "commwindows/nodepickerdialog.h"
#include "support/testprogram.h"

#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace kln2 {
namespace {

using test::StarterSim;

class NetworkScan : public test::SimulatorTest {
protected:
    // Declared before m_nodePicker, so the program already exists when the picker is built from
    // it.
    test::TestProgram m_program{m_link};
    NodePickerDialog m_nodePicker{m_program};

    // Flattens the shared network tree model into lines: the root, each node, and each node's
    // children indented by two spaces. If there is not exactly one root, it returns the single
    // line "roots: N", so a comparison fails and shows the count.
    QStringList treeTexts() const {
        QStringList out;
        const NetworkTreeModel &tree = networkTree();
        if (tree.rowCount() != 1)
            return {QStringLiteral("roots: %1").arg(tree.rowCount())};
        const QModelIndex root = tree.index(0, 0);
        out << root.data().toString();
        for (int n = 0; n < tree.rowCount(root); ++n) {
            const QModelIndex node = tree.index(n, 0, root);
            out << node.data().toString();
            for (int c = 0; c < tree.rowCount(node); ++c)
                out << QStringLiteral("  ") + tree.index(c, 0, node).data().toString();
        }
        return out;
    }
    // Gives the distinct node addresses in the simulator's request log, in first-seen order.
    // Repeated attempts on one node collapse into one entry.
    QList<int> probedNodes() const {
        QList<int> nodes;
        for (const auto &request : m_sim->requests())
            if (!nodes.contains(request[QStringLiteral("node")].toInt()))
                nodes << request[QStringLiteral("node")].toInt();
        return nodes;
    }
    // Gives the addresses 1..kMaxNetworkNodes, ascending, whose networkNodes entry has a non-zero
    // nodeId. Slot 0 is skipped.
    QList<int> foundNodes() const {
        QList<int> found;
        for (int a = 1; a <= kMaxNetworkNodes; ++a)
            if (programState().networkNodes[size_t(a)].nodeId)
                found << a;
        return found;
    }
};

// The expected tree for 4.01 KLN2-361 drives on nodes 3 and 12, with five child lines per node and
// revision 401 shown as "4.01".
const QStringList kTreeOf3And12 = {
    "KLN2 Network",
    "003 : KLN2-361",
    "  003: Parameters",
    "  003: Monitor Panel",
    "  003: Trend Recorder",
    "  003: Diagnostics",
    "  003: Firmware: 4.01",
    "012 : KLN2-361",
    "  012: Parameters",
    "  012: Monitor Panel",
    "  012: Trend Recorder",
    "  012: Diagnostics",
    "  012: Firmware: 4.01",
};

TEST_F(NetworkScan, FindsExactlyTheServedNodesAndShowsThem) {
    connect({3, 12});
    programState().maxScanNode = 16;
    NetworkScanDialog scan(m_program);
    // Captured before exec so that, once the scan ends, the busy count must be back where it
    // started.
    const int busy = programState().transferBusyCount.loadRelaxed();
    scan.exec();
    EXPECT_EQ(programState().transferBusyCount.loadRelaxed(), busy);
    EXPECT_EQ(foundNodes(), (QList<int>{3, 12}));
    for (int a : {3, 12}) {
        EXPECT_EQ(programState().networkNodes[size_t(a)].srev, 401);
        EXPECT_EQ(programState().networkNodes[size_t(a)].stR1, "KLN2-361");
    }
    EXPECT_TRUE(programState().networkScanned);
    EXPECT_EQ(treeTexts(), kTreeOf3And12);
    EXPECT_EQ(networkTree().index(0, 0).data(kNetworkImageRole).toInt(), kNetworkRootImage);
    EXPECT_EQ(scan.foundCountLabel->text(), "2");
    EXPECT_EQ(scan.labelMaxNode->text(), "16");
    ASSERT_EQ(scan.nodeList->count(), 2);
    EXPECT_EQ(scan.nodeList->item(0)->text(), "Node 003: Firmware: 4.01");
    EXPECT_EQ(scan.nodeList->item(1)->text(), "Node 012: Firmware: 4.01");
    // All sixteen addresses are probed even though both served nodes answer early.
    EXPECT_EQ(probedNodes(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(prompts().shown().isEmpty());

    // The node picker offers what the scan found and returns the chosen node.
    QTimer::singleShot(0, &m_nodePicker, [this] {
        // This runs from the event queue inside selectNetworkNode's modal loop, so it acts on the
        // open picker. MatchRecursive reaches node items under the root.
        const auto items = m_nodePicker.networkTree->findItems(QStringLiteral("012 : KLN2-361"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        m_nodePicker.networkTree->setCurrentItem(items.first());
        m_nodePicker.selectButton->click();
    });
    EXPECT_EQ(selectNetworkNode(), 12);
}

// Node 12 lies beyond the limit of 5 and is never asked.
TEST_F(NetworkScan, ScanStopsAtTheScanLimit) {
    connect({3, 12});
    programState().maxScanNode = 5;
    showNetworkScan(m_program);
    EXPECT_EQ(foundNodes(), QList<int>{3});
    EXPECT_EQ(probedNodes(), (QList<int>{1, 2, 3, 4, 5}));
}

TEST_F(NetworkScan, RescanWithoutAnswersClearsTheVerdict) {
    connect({3});
    programState().maxScanNode = 3;
    showNetworkScan(m_program);
    ASSERT_TRUE(programState().networkScanned);
    // From here on the simulator is set to silence, so the second scan finds nothing and must drop
    // what the first one found.
    m_sim->setControl({StarterSim::silence()});
    showNetworkScan(m_program);
    EXPECT_FALSE(programState().networkScanned);
    EXPECT_TRUE(foundNodes().isEmpty());
    // Only the root line remains.
    EXPECT_EQ(treeTexts(), QStringList{"KLN2 Network"});
}

// Every node probed is a wait on the starter: the scan window and the window it was opened
// from show the busy cursor until the scan ends, whether it ran to its end or was cancelled.
TEST_F(NetworkScan, ScansUnderTheBusyCursorAndGivesTheCursorBack) {
    connect({3});
    programState().maxScanNode = 4;
    // The same scan is run once to its end and once with a cancel, each with a fresh opener
    // window.
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "to its end");
        QWidget opener;
        opener.setWindowTitle(QStringLiteral("Main"));
        // The opener gets a cross cursor so that handing back its own cursor can be told apart
        // from just setting an arrow.
        opener.setCursor(Qt::CrossCursor);
        opener.show();
        NetworkScanDialog scan(m_program, &opener);
        {
            // The watch lives in its own scope, so it is gone before the cursors are checked after
            // the scan. In the cancelled round it rejects the scan on the third request.
            test::BusyCursorWatch watch(m_link, prompts(), {&scan, &opener});
            if (cancelled)
                watch.setOnRequest([&scan](int requests) {
                    if (requests == 3)
                        scan.reject();
                });
            scan.exec();
            // At least three looks were taken while requests went out, and none found a watched
            // window without the busy cursor. A failure lists the offending looks.
            EXPECT_GE(watch.looks(), 3);
            EXPECT_TRUE(watch.withoutBusyCursor().isEmpty()) << watch.withoutBusyCursor().join('\n').toStdString();
        }
        EXPECT_EQ(programState().scanCancelled, cancelled);
        // Cancelling at the third request, before node 3 answered, leaves no node found.
        EXPECT_EQ(foundNodes().isEmpty(), cancelled);
        // Afterwards the scan window shows the arrow and the opener has its own cross cursor back.
        EXPECT_EQ(scan.cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(opener.cursor().shape(), Qt::CrossCursor);
    }
}

struct CloseWay {
    const char *name;
    std::function<void(NetworkScanDialog &)> close;
};

class NetworkScanClosed : public NetworkScan, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(NetworkScanClosed, AnyWayOfClosingStopsTheScan) {
    // Only node 200 is served, so each probe of 1..16 goes unanswered and the scan is still
    // sending when the window closes.
    connect({200});  // nothing answers on 1..16
    programState().maxScanNode = 16;
    NetworkScanDialog scan(m_program);
    // The window is closed while the seventh probe request waits for its answer; every frame
    // the scan sends is counted where it leaves.
    int sent = 0;
    int sentAtClose = -1;
    // Counts frames as they are sent and closes the window from inside the seventh send. That
    // frame is the second attempt on node 2, after the five attempts on node 1.
    m_link.gateway().master().m_evtSend = [&](const QByteArray &) {
        if (++sent == 7) {
            sentAtClose = sent;
            GetParam().close(scan);
        }
    };
    scan.exec();
    // The hook is cleared once exec returns, because it captures the locals and the dialog by
    // reference and must not run after they are gone.
    m_link.gateway().master().m_evtSend = nullptr;
    // Exactly seven sends show that the close happened, and happened once.
    ASSERT_EQ(sentAtClose, 7);
    EXPECT_TRUE(programState().scanCancelled);
    // Nothing goes out after the close: the request under way was the last.
    EXPECT_EQ(sent, sentAtClose);
    // Five attempts a silent node: the second node was being probed.
    EXPECT_TRUE(m_sim->waitForRequests(sent));
    // The log is read only after the simulator has received all seven frames, so it names nodes 1
    // and 2 only.
    EXPECT_EQ(probedNodes(), (QList<int>{1, 2}));
    EXPECT_FALSE(programState().networkScanned);
}

// Instantiates the test three times, with the Cancel button, close() and reject(), and names each
// run by CloseWay::name.
INSTANTIATE_TEST_SUITE_P(Ways, NetworkScanClosed,
                         ::testing::Values(CloseWay{"CancelButton", [](NetworkScanDialog &s) { s.cancelButton->click(); }},
                                           CloseWay{"CloseBox", [](NetworkScanDialog &s) { s.close(); }},
                                           CloseWay{"Escape", [](NetworkScanDialog &s) { s.reject(); }}),
                         [](const auto &row) { return std::string(row.param.name); });

// pymodbus serving the two nodes with the registers that identify a 4.01 KLN2-361.
class NetworkScanPymodbus : public NetworkScan {
protected:
    // Stops a still-running slave with terminate, then kill after 3 s, waiting after each, so no
    // process is left behind.
    void TearDown() override {
        if (m_slave.state() != QProcess::NotRunning) {
            m_slave.terminate();
            if (!m_slave.waitForFinished(3000))
                m_slave.kill();
            m_slave.waitForFinished(3000);
        }
    }
    QProcess m_slave;
};

TEST_F(NetworkScanPymodbus, FindsTheSameNodesOnAnIndependentSlave) {
    // The register addresses come from the program's tables and reach the slave as "address=value"
    // pairs with 401 and 361.
    const int revision = programState().specialRegisters[srRevision2];
    const int frameRating = test::addressOfIndex(deiFrameRating);
    m_slave.start(QStringLiteral("/usr/bin/python3"),
                {test::sourceDir() + QStringLiteral("/tests/commwindows/netscan_pymodbus_slave.py"), QStringLiteral("3,12"),
                 QStringLiteral("%1=401").arg(revision), QStringLiteral("%1=361").arg(frameRating)});
    ASSERT_TRUE(m_slave.waitForStarted(10000));
    // Waits up to 15 s for the first stdout line or for process exit. canReadLine is checked first
    // because the line may already be buffered.
    QEventLoop wait;
    QTimer::singleShot(15000, &wait, &QEventLoop::quit);
    QObject::connect(&m_slave, &QProcess::readyReadStandardOutput, &wait, [&] {
        if (m_slave.canReadLine())
            wait.quit();
    });
    QObject::connect(&m_slave, &QProcess::finished, &wait, &QEventLoop::quit);
    if (!m_slave.canReadLine())
        wait.exec();
    const QString ready = QString::fromLatin1(m_slave.readLine()).trimmed();
    // The first line must read "READY <port>"; otherwise the slave's stderr is printed.
    ASSERT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString()
                                                           << m_slave.readAllStandardError().toStdString();

    ModbusSettings s;
    s.medium = zmmModbusTcp;
    s.tcpHost = QStringLiteral("127.0.0.1");
    // mid(6) drops the six characters of "READY ", leaving the port number.
    s.tcpPort = quint16(ready.mid(6).toUInt());
    // Keeps the delays and the response timeout small, so that the fourteen probes run quickly.
    s.delay.betweenCommands = 0;
    s.delay.transientError = 5;
    s.timeout.response = 60;
    ASSERT_TRUE(m_link.gateway().open(s));
    programState().commOnline = true;
    programState().maxScanNode = 14;
    showNetworkScan(m_program);
    EXPECT_EQ(foundNodes(), (QList<int>{3, 12}));
    // The first seven lines are the root plus node 3's subtree; node 12 is checked through
    // foundNodes and srev.
    EXPECT_EQ(treeTexts().mid(0, 7), kTreeOf3And12.mid(0, 7));
    EXPECT_EQ(programState().networkNodes[12].srev, 401);
}

}  // namespace
}  // namespace kln2
