// The communication setup window against the simulated starter: the Test button, the Accept
// button with a stored device path, Cancel after a test that opened the link, and the busy
// cursor while the window waits on the starter.

#include "comm/driveservices.h"
#include "comm/driveservices_peers.h"
#include "commwindows/busycursorwatch.h"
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

#include <optional>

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

// Test and Accept wait on the starter (a silent one keeps the window waiting for seconds): the
// window, and the program's window it holds while modal, show the busy cursor all the while, and
// their own cursors again on every way out.
TEST_F(SetupWindowOnSimulator, WaitsUnderTheBusyCursorAndGivesTheCursorBack) {
    enum class Starter { Answers, Silent, Absent };
    const QString kNoAnswer = QStringLiteral("No response received.");
    const QString kCannotOpen =
        QStringLiteral("Unable to open communication with the selected IP address on the selected port.");
    const struct {
        const char *name;
        bool test;  // else Accept
        Starter starter;
        std::optional<Qt::CursorShape> ownCursor;
        PromptButton answer;  // to the one prompt the row expects
        QString prompt;
        bool windowStaysOpen;
    } rows[] = {
        {"Test, the starter answers", true, Starter::Answers, std::nullopt, pbNone, {}, true},
        {"Test, silent starter, Abort", true, Starter::Silent, Qt::CrossCursor, pbAbort, kNoAnswer, true},
        {"Test, nothing on the port", true, Starter::Absent, std::nullopt, pbOk, kCannotOpen, true},
        {"Accept, the starter answers", false, Starter::Answers, Qt::PointingHandCursor, pbNone, {}, false},
        {"Accept, nothing on the port", false, Starter::Absent, std::nullopt, pbOk, kCannotOpen, true},
    };
    QWidget held;  // the main window behind the modal dialog
    held.setWindowTitle(QStringLiteral("held"));
    held.show();
    m_window.setWindowModality(Qt::ApplicationModal);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        startSim({1});
        if (row.starter == Starter::Silent)
            m_sim->setControl({StarterSim::silence()});
        showForSimulator();
        if (row.starter == Starter::Absent)
            m_sim->stop();  // its port stays unanswered
        if (row.ownCursor)
            m_window.setCursor(*row.ownCursor);
        else
            m_window.unsetCursor();
        prompts().clear();
        if (!row.prompt.isEmpty())
            prompts().then(row.answer, row.prompt);
        {
            test::BusyCursorWatch watch(m_link, prompts(), {&m_window, &held});
            if (row.test)
                m_window.testCommunication();
            else
                m_window.acceptSettings();
            EXPECT_GT(watch.looks(), 0);
            EXPECT_TRUE(watch.withoutBusyCursor().isEmpty()) << watch.withoutBusyCursor().join('\n').toStdString();
        }
        EXPECT_EQ(prompts().shownTexts(), row.prompt.isEmpty() ? QStringList() : QStringList{row.prompt});
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
        EXPECT_EQ(m_window.isVisible(), row.windowStaysOpen);
        EXPECT_EQ(m_window.cursor().shape(), row.ownCursor.value_or(Qt::ArrowCursor));
        EXPECT_FALSE(test::showsBusyCursor(held));
        m_link.closeCommunications();
        m_window.hide();
        m_sim.reset();
    }
}

}  // namespace
}  // namespace kln2
