// The network scan against the simulated starter serving several nodes, and against a pymodbus
// slave as an independent cross-check.

#include "comm/driveservices_peers.h"
#include "comm/networktree.h"
#include "commwindows/netscan.h"
#include "commwindows/nodepicker.h"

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
    TNwT nwT;

    // Flattens the shared network tree model into lines so that a whole tree compares against one
    // QStringList such as kTreeOf3And12. The root text comes first, then each node, with each
    // node's children indented by two spaces. If there is not exactly one root, it returns the
    // single line "roots: N", so a comparison fails and shows the count.
    QStringList treeTexts() const {
        QStringList out;
        const NetworkTreeModel &tree = NetworkTree();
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
    // Gives the distinct node addresses in the simulator's request log, in the order they were
    // first seen. Several requests to one node count once, so a scan of 1..16 yields exactly
    // sixteen entries whatever the number of attempts per node.
    QList<int> probedNodes() const {
        QList<int> nodes;
        for (const auto &request : sim->requests())
            if (!nodes.contains(request[QStringLiteral("node")].toInt()))
                nodes << request[QStringLiteral("node")].toInt();
        return nodes;
    }
    // Gives the addresses 1..kMaxNetworkNodes, ascending, whose NetworkNodes entry has a non-zero
    // NODE_ID. Slot 0 is never looked at.
    QList<int> foundNodes() const {
        QList<int> found;
        for (int a = 1; a <= kMaxNetworkNodes; ++a)
            if (State().NetworkNodes[size_t(a)].NODE_ID)
                found << a;
        return found;
    }
};

// The expected flattened tree after a scan finds 4.01 KLN2-361 drives on nodes 3 and 12. Each node
// has five child lines with the firmware last, and the revision 401 is shown as "4.01".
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
    State().MaxScanNode = 16;
    TNetwScan scan(link);
    // The busy count is captured before the scan so that, afterwards, every increment the scan
    // made must have been matched by a decrement.
    const int busy = State().TransferBusyCount.loadRelaxed();
    // The test expects exec to return on its own once the last address has been probed.
    scan.exec();
    EXPECT_EQ(State().TransferBusyCount.loadRelaxed(), busy);
    EXPECT_EQ(foundNodes(), (QList<int>{3, 12}));
    for (int a : {3, 12}) {
        EXPECT_EQ(State().NetworkNodes[size_t(a)].SREV, 401);
        EXPECT_EQ(State().NetworkNodes[size_t(a)].STR1, "KLN2-361");
    }
    EXPECT_TRUE(State().NetworkScanned);
    EXPECT_EQ(treeTexts(), kTreeOf3And12);
    EXPECT_EQ(NetworkTree().index(0, 0).data(kNetworkImageRole).toInt(), kNetworkRootImage);
    EXPECT_EQ(scan.lblFond_Valu->text(), "2");
    EXPECT_EQ(scan.LabelMaxNode->text(), "16");
    ASSERT_EQ(scan.lstNode->count(), 2);
    EXPECT_EQ(scan.lstNode->item(0)->text(), "Node 003: Firmware: 4.01");
    EXPECT_EQ(scan.lstNode->item(1)->text(), "Node 012: Firmware: 4.01");
    // Every address up to MaxScanNode is probed, including 13..16 after both served nodes were
    // already found.
    EXPECT_EQ(probedNodes(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(prompts().shown().isEmpty());

    // The node picker offers what the scan found and returns the chosen node.
    QTimer::singleShot(0, &nwT, [this] {
        // This runs from the event queue once SelectNetworkNode's modal loop spins, so it acts on
        // the open picker. MatchRecursive is needed because node items sit under the root item.
        const auto items = nwT.NETWORK->findItems(QStringLiteral("012 : KLN2-361"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        nwT.NETWORK->setCurrentItem(items.first());
        nwT.SelectDrive->click();
    });
    EXPECT_EQ(SelectNetworkNode(), 12);
}

// With the limit at 5, node 3 is found and node 12 is never asked, and the probe log ends at 5.
TEST_F(NetworkScan, ScanStopsAtTheScanLimit) {
    connect({3, 12});
    State().MaxScanNode = 5;
    ShowNetworkScan(link);
    EXPECT_EQ(foundNodes(), QList<int>{3});
    EXPECT_EQ(probedNodes(), (QList<int>{1, 2, 3, 4, 5}));
}

TEST_F(NetworkScan, RescanWithoutAnswersClearsTheVerdict) {
    connect({3});
    State().MaxScanNode = 3;
    ShowNetworkScan(link);
    ASSERT_TRUE(State().NetworkScanned);
    // From here on the simulator is set to silence, so the second scan gets no answers.
    sim->setControl({StarterSim::silence()});
    ShowNetworkScan(link);
    EXPECT_FALSE(State().NetworkScanned);
    EXPECT_TRUE(foundNodes().isEmpty());
    // The root line stays even with no nodes, and node 3 from the first scan is gone.
    EXPECT_EQ(treeTexts(), QStringList{"KLN2 Network"});
}

// One named way of closing the scan window, whose name also becomes the suffix of the generated
// test name.
struct CloseWay {
    const char *name;
    std::function<void(TNetwScan &)> close;
};

class NetworkScanClosed : public NetworkScan, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(NetworkScanClosed, AnyWayOfClosingStopsTheScan) {
    // Every probe of 1..16 goes unanswered, so the scan is still running when the closer fires.
    connect({200});  // nothing answers on 1..16
    State().MaxScanNode = 16;
    TNetwScan scan(link);
    int loggedAtClose = -1;
    QTimer closer;
    closer.setInterval(5);
    // Polled every 5 ms, this closes the window once, as soon as at least seven requests are
    // logged. The loggedAtClose < 0 guard keeps later ticks from closing again.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (loggedAtClose < 0 && sim->requests().size() >= 7) {
            loggedAtClose = int(sim->requests().size());
            GetParam().close(scan);
        }
    });
    closer.start();
    scan.exec();
    closer.stop();
    ASSERT_GT(loggedAtClose, 0);
    EXPECT_TRUE(State().ScanCancelled);
    // Waits 300 ms so that any request sent late reaches the simulator's log before it is counted.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    // At most the attempt under way when the window closed reaches the starter after it.
    EXPECT_LE(sim->requests().size(), loggedAtClose + 1);
    // The last probed address being below 16 shows that the scan did not run to its end.
    EXPECT_LT(probedNodes().last(), 16);
    EXPECT_FALSE(State().NetworkScanned);
}

// Instantiates the test three times, with the Cancel button, close() and reject(), and names each
// run by CloseWay::name.
INSTANTIATE_TEST_SUITE_P(Ways, NetworkScanClosed,
                         ::testing::Values(CloseWay{"CancelButton", [](TNetwScan &s) { s.ESCCANCEL->click(); }},
                                           CloseWay{"CloseBox", [](TNetwScan &s) { s.close(); }},
                                           CloseWay{"Escape", [](TNetwScan &s) { s.reject(); }}),
                         [](const auto &row) { return std::string(row.param.name); });

// pymodbus serving the two nodes with the registers that identify a 4.01 KLN2-361.
class NetworkScanPymodbus : public NetworkScan {
protected:
    // Stops the pymodbus process if it is still running. It sends terminate, waits up to 3 s, then
    // kills it and waits again, so no slave outlives the test.
    void TearDown() override {
        if (slave.state() != QProcess::NotRunning) {
            slave.terminate();
            if (!slave.waitForFinished(3000))
                slave.kill();
            slave.waitForFinished(3000);
        }
    }
    QProcess slave;
};

TEST_F(NetworkScanPymodbus, FindsTheSameNodesOnAnIndependentSlave) {
    // The register addresses come from the program's own tables. They are passed to the slave as
    // "address=value" pairs, so it serves revision 401 and frame rating 361 on nodes 3 and 12.
    const int revision = State().SpecialRegisters[srRevision2];
    const int frameRating = test::addressOfIndex(deiFrameRating);
    slave.start(QStringLiteral("/usr/bin/python3"),
                {test::sourceDir() + QStringLiteral("/tests/commwindows/netscan_pymodbus_slave.py"), QStringLiteral("3,12"),
                 QStringLiteral("%1=401").arg(revision), QStringLiteral("%1=361").arg(frameRating)});
    ASSERT_TRUE(slave.waitForStarted(10000));
    // Waits up to 15 s for the first full line on stdout, stopping early if the process exits.
    // canReadLine is checked before exec because the line may already be buffered before the
    // connections were made.
    QEventLoop wait;
    QTimer::singleShot(15000, &wait, &QEventLoop::quit);
    QObject::connect(&slave, &QProcess::readyReadStandardOutput, &wait, [&] {
        if (slave.canReadLine())
            wait.quit();
    });
    QObject::connect(&slave, &QProcess::finished, &wait, &QEventLoop::quit);
    if (!slave.canReadLine())
        wait.exec();
    // The slave's first line must be "READY <port>". On any other line, its stderr is printed with
    // the failure.
    const QString ready = QString::fromLatin1(slave.readLine()).trimmed();
    ASSERT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString()
                                                           << slave.readAllStandardError().toStdString();

    TZanModbus_Settings s;
    s.Medium = zmmModbusTcp;
    s.TcpHost = QStringLiteral("127.0.0.1");
    // mid(6) skips the six characters of "READY ", so "READY 5020" yields port 5020.
    s.TcpPort = quint16(ready.mid(6).toUInt());
    // Sets no delay between commands and a short transient-error delay and response timeout, to
    // keep the fourteen probes quick.
    s.Delay.BetweenCommands = 0;
    s.Delay.TransientError = 5;
    s.Timeout.Response = 60;
    ASSERT_TRUE(link.Gateway().Open(s));
    State().CommOnline = true;
    // A limit of 14 covers node 12 and stops short of the full 16.
    State().MaxScanNode = 14;
    ShowNetworkScan(link);
    EXPECT_EQ(foundNodes(), (QList<int>{3, 12}));
    // The first seven lines are the root plus node 3's whole subtree; node 12 is checked through
    // foundNodes and its SREV.
    EXPECT_EQ(treeTexts().mid(0, 7), kTreeOf3And12.mid(0, 7));
    EXPECT_EQ(State().NetworkNodes[12].SREV, 401);
}

}  // namespace
}  // namespace kln2
