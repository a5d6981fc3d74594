// The communication setup window against the simulated starter: the Test button, the Accept
// button with a stored device path, and Cancel after a test that opened the link.

#include "comm/driveservices.h"
#include "comm/driveservices_peers.h"
#include "commwindows/communicationsetupdialog.h"
#include "support/testprogram.h"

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

class SetupWindowOnSimulator : public test::SimulatorTest {
protected:
    void startSim(QList<int> nodes, StarterSim::Medium medium = StarterSim::Medium::Tcp) {
        StarterSim::Setup setup;
        setup.nodes = nodes;
        setup.medium = medium;
        m_sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
    }
    // The Ethernet page aimed at the simulator, with the shortest waits the window allows.
    void showForSimulator() {
        m_window.show();
        m_window.pages->setCurrentWidget(m_window.ethernetPage);
        m_window.modbusTcpRadio->setChecked(true);
        m_window.ipAddressEdit->setText(QStringLiteral("127.0.0.1"));
        m_window.portEdit->setText(QString::number(m_sim->port()));
        m_window.transmitDelayIp->setText(QStringLiteral("10"));
        m_window.responseDelayIp->setText(QStringLiteral("10"));
    }
    QStringList readNodes() const {
        QStringList nodes;
        for (const auto &request : m_sim->requests())
            nodes << QStringLiteral("%1:%2").arg(request[QStringLiteral("node")].toInt()).arg(
                         request[QStringLiteral("address")].toInt());
        return nodes;
    }

    test::TestProgram m_program{m_link};
    CommunicationSetupDialog m_window{m_program};
};

TEST_F(SetupWindowOnSimulator, TestReadsTheRevisionTenTimes) {
    startSim({1});
    showForSimulator();
    m_window.testCommunication();
    EXPECT_EQ(m_window.testPercentLabel->text(), "100 %");
    EXPECT_EQ(m_window.testProgressBar->position(), 100);
    const QString revision = QStringLiteral("1:%1").arg(programState().specialRegisters[srRevision]);
    EXPECT_EQ(readNodes(), QStringList(10, revision));
    EXPECT_TRUE(programState().commOnline);
    EXPECT_TRUE(m_window.okButton->isEnabled());
    EXPECT_TRUE(m_window.pages->isEnabled());
    EXPECT_TRUE(prompts().shown().isEmpty());
    m_window.hide();
}

TEST_F(SetupWindowOnSimulator, TestUsesTheAddressBroughtIntoRange) {
    startSim({1, 254});
    showForSimulator();
    QApplication::setActiveWindow(&m_window);
    m_window.address->setFocus();
    m_window.address->selectAll();
    QTest::keyClicks(m_window.address, QStringLiteral("300"));
    // The button's shortcut presses it without taking the focus from the edit, so the edit is
    // never left and nothing else brings the address into range.
    m_window.testButton->click();
    EXPECT_EQ(m_window.address->text(), "254");
    const QString revision = QStringLiteral("254:%1").arg(programState().specialRegisters[srRevision]);
    EXPECT_EQ(readNodes(), QStringList(10, revision));
    m_window.hide();
}

TEST_F(SetupWindowOnSimulator, SilentStarterStopsTheTestAtTheErrorDialog) {
    startSim({1});
    m_sim->setControl({StarterSim::silence()});
    showForSimulator();
    prompts().then(pbAbort, QStringLiteral("No response received."));
    m_window.testCommunication();
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(prompts().shown()[0].buttons & (pbRetry | pbAbort | pbIgnore), unsigned(pbRetry | pbAbort));
    EXPECT_TRUE(prompts().mismatches().isEmpty());
    EXPECT_EQ(m_window.testPercentLabel->text(), "0 %");
    EXPECT_EQ(m_window.testProgressBar->position(), 0);
    EXPECT_EQ(m_sim->requests().size(), 5);  // one request, five attempts
    EXPECT_TRUE(m_window.testButton->isEnabled());
    EXPECT_TRUE(m_window.cancelButton->isEnabled());
    m_window.hide();
}

TEST_F(SetupWindowOnSimulator, CancelClosesALinkThatOnlyTheTestOpened) {
    startSim({1});
    showForSimulator();
    m_window.testCommunication();
    ASSERT_TRUE(programState().commOnline);
    m_window.reject();  // Esc or the close box
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_FALSE(programState().commOnline);
    EXPECT_FALSE(m_link.isConnected());
}

TEST_F(SetupWindowOnSimulator, StoredDevicePathIsReloadedAndOpened) {
    startSim({1}, StarterSim::Medium::Rtu);
    const QString path = m_env.file(QStringLiteral("kln2-ptyA"));
    ASSERT_TRUE(QFile::link(m_sim->masterPath(), path));
    {
        SettingsSection reg;
        reg.setPath(kRegComPath);
        reg.writeString(QStringLiteral("SETUP"), QStringLiteral("PORT_NAME"), path);
        reg.writeString(QStringLiteral("SETUP"), QStringLiteral("BAUDRATE"), QStringLiteral("2"));
        reg.writeString(QStringLiteral("SETUP"), QStringLiteral("RESPONSE_DELAY2A"), QStringLiteral("10"));
    }
    m_window.show();
    EXPECT_EQ(m_window.comPort->currentText(), path);
    m_window.acceptSettings();
    EXPECT_FALSE(m_window.isVisible());
    ASSERT_TRUE(programState().commOnline) << prompts().shownTexts().join('\n').toStdString();
    EXPECT_EQ(m_link.gateway().master().settings().serialPortName, path);
    EXPECT_EQ(readFirmwareRegister(m_link), 401);
}

}  // namespace
}  // namespace kln2
