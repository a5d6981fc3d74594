// The communication setup window against the simulated starter: the Test button, the Accept
// button with a stored device path, and Cancel after a test that opened the link.

#include "comm/driveservices.h"
#include "comm/driveservices_peers.h"
#include "commwindows/serialsetup.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "widgets/ledbar.h"

namespace kln2 {
namespace {

using test::StarterSim;

// Gives each test a simulated starter and a setup window bound to the fixture's link, so the
// window's buttons drive real requests that the simulator logs.
class SetupWindowOnSimulator : public test::SimulatorTest {
protected:
    // Builds a simulator that answers at the given node addresses over the given medium, TCP by
    // default. If the simulator cannot start, the test stops with its error text.
    void startSim(QList<int> nodes, StarterSim::Medium medium = StarterSim::Medium::Tcp) {
        StarterSim::Setup setup;
        setup.nodes = nodes;
        setup.medium = medium;
        sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();
    }
    // The Ethernet page aimed at the simulator, with the shortest waits the window allows.
    void showForSimulator() {
        window.show();
        window.Pages->setCurrentWidget(window.EthernetPage);
        window.optModbTcp->setChecked(true);
        window.IpAddr->setText(QStringLiteral("127.0.0.1"));
        // The simulator listens on its own port, so that number goes into the field whose default
        // is 502.
        window.FixedPort502->setText(QString::number(sim->port()));
        window.Transmit_Delay_Ip->setText(QStringLiteral("10"));
        window.Response_Delay_Ip->setText(QStringLiteral("10"));
    }
    // Turns each logged request into "node:address" text, so a test can compare the whole request
    // sequence at once. For example, ten reads of the revision register at node 1 give ten
    // identical "1:<register>" entries.
    QStringList readNodes() const {
        QStringList nodes;
        for (const auto &request : sim->requests())
            nodes << QStringLiteral("%1:%2").arg(request[QStringLiteral("node")].toInt()).arg(
                         request[QStringLiteral("address")].toInt());
        return nodes;
    }

    TSerialSetup window{link};
};

TEST_F(SetupWindowOnSimulator, TestReadsTheRevisionTenTimes) {
    startSim({1});
    showForSimulator();
    // A successful test fills the percent label and bar to 100, leaves the link online, and
    // re-enables OK and the pages.
    window.TestComClick();
    EXPECT_EQ(window.Perc->text(), "100 %");
    EXPECT_EQ(window.PBar1->Position(), 100);
    // The expected address is the revision register's number as held in program state, not a
    // literal.
    const QString revision = QStringLiteral("1:%1").arg(State().SpecialRegisters[srRevision]);
    EXPECT_EQ(readNodes(), QStringList(10, revision));
    EXPECT_TRUE(State().CommOnline);
    EXPECT_TRUE(window.OkBtn->isEnabled());
    EXPECT_TRUE(window.Pages->isEnabled());
    EXPECT_TRUE(prompts().shown().isEmpty());
    window.hide();
}

TEST_F(SetupWindowOnSimulator, TestUsesTheAddressBroughtIntoRange) {
    // Node 254 is served as well, so the address clamped from 300 has a starter to answer it.
    startSim({1, 254});
    showForSimulator();
    QApplication::setActiveWindow(&window);
    window.Address->setFocus();
    window.Address->selectAll();
    // Typing "300" puts the address above the highest allowed value, 254.
    QTest::keyClicks(window.Address, QStringLiteral("300"));
    // The button's shortcut presses it without taking the focus from the edit, so the edit is
    // never left and nothing else brings the address into range.
    window.TestCom->click();
    EXPECT_EQ(window.Address->text(), "254");
    const QString revision = QStringLiteral("254:%1").arg(State().SpecialRegisters[srRevision]);
    EXPECT_EQ(readNodes(), QStringList(10, revision));
    window.hide();
}

TEST_F(SetupWindowOnSimulator, SilentStarterStopsTheTestAtTheErrorDialog) {
    startSim({1});
    // A silence control makes the starter answer nothing, so every attempt times out.
    sim->setControl({StarterSim::silence()});
    showForSimulator();
    prompts().then(pbAbort, QStringLiteral("No response received."));
    window.TestComClick();
    ASSERT_EQ(prompts().shown().size(), 1);
    // Only the Retry, Abort and Ignore bits are compared. The error dialog offers Retry and Abort
    // but not Ignore.
    EXPECT_EQ(prompts().shown()[0].buttons & (pbRetry | pbAbort | pbIgnore), unsigned(pbRetry | pbAbort));
    EXPECT_TRUE(prompts().mismatches().isEmpty());
    EXPECT_EQ(window.Perc->text(), "0 %");
    EXPECT_EQ(window.PBar1->Position(), 0);
    // With no answer the bar never moves. The one request is logged five times, once per attempt,
    // before the dialog appears.
    EXPECT_EQ(sim->requests().size(), 5);  // one request, five attempts
    EXPECT_TRUE(window.TestCom->isEnabled());
    EXPECT_TRUE(window.Cancel->isEnabled());
    window.hide();
}

TEST_F(SetupWindowOnSimulator, CancelClosesALinkThatOnlyTheTestOpened) {
    startSim({1});
    showForSimulator();
    // The link was offline before the test, so only the Test button brought it online.
    window.TestComClick();
    ASSERT_TRUE(State().CommOnline);
    window.reject();  // Esc or the close box
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(State().CommOnline);
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(SetupWindowOnSimulator, StoredDevicePathIsReloadedAndOpened) {
    startSim({1}, StarterSim::Medium::Rtu);
    const QString path = env.file(QStringLiteral("kln2-ptyA"));
    // A symbolic link to the pty master gives a device path that differs from the pty's own name.
    // The test can then check that exactly the stored path is used.
    ASSERT_TRUE(QFile::link(sim->masterPath(), path));
    {
        // The writer is scoped so that it is gone before the window loads the same keys.
        TReg reg;
        reg.setPath(kRegComPath);
        reg.WriteString(QStringLiteral("SETUP"), QStringLiteral("PORT_NAME"), path);
        // Baud index 2, which the settings tests show as 19200. The response delay of 10 keeps
        // failed waits short.
        reg.WriteString(QStringLiteral("SETUP"), QStringLiteral("BAUDRATE"), QStringLiteral("2"));
        reg.WriteString(QStringLiteral("SETUP"), QStringLiteral("RESPONSE_DELAY2A"), QStringLiteral("10"));
    }
    window.show();
    EXPECT_EQ(window.ComPort->currentText(), path);
    // Accepting with the reloaded path opens the link over RTU. The firmware read that follows
    // must then reach the simulator through the linked path.
    window.OkBtnClick();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(State().CommOnline) << prompts().shownTexts().join('\n').toStdString();
    EXPECT_EQ(link.Gateway().Master().Settings().SerialPortName, path);
    EXPECT_EQ(ReadFirmwareRegister(link), 401);
}

}  // namespace
}  // namespace kln2
