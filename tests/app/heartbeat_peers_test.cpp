// The heartbeat over a real link: the program's own services, the communication setup window
// and the simulated starter on 127.0.0.1.

#include "comm/programmodules.h"
#include "app/programservices.h"
#include "app/statuspanel.h"
#include "app/mainwindow.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/modbussettings.h"
#include "drivemodel/programstate.h"
#include "widgets/ledindicator.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"
#include "support/testprogram.h"

#include <QAction>
#include <QJsonObject>

#include <memory>

namespace kln2::test {
namespace {

// Fixture that builds the link, a test program on that link, the services and the shown main
// window for each test, and takes them down again in TearDown.
class HeartbeatOnTheLink : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramModules();
        // The link comes first because the test program is built on it, and the services get the
        // program before the window is built with them.
        m_link = std::make_unique<DriveLink>();
        m_program = std::make_unique<TestProgram>(*m_link);
        m_services.setProgram(&m_program->program());
        m_form = std::make_unique<MainWindow>(*m_program, m_services);
        m_services.setMainForm(m_form.get());
        programState().programStarted = true;
        m_form->show();
    }

    // Starts the simulator and opens the link to it, as going online does.
    void goOnline(StarterSim::Medium medium) {
        StarterSim::Setup simSetup;
        simSetup.medium = medium;
        m_sim = std::make_unique<StarterSim>(simSetup);
        ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
        // Settings start cleared. RTU then talks to the simulator's master serial path at the
        // setup's baud, and TCP talks to the simulator's port on the loopback address.
        ModbusSettings s;
        s.clear();
        if (medium == StarterSim::Medium::Rtu) {
            s.medium = zmmModbusRtu;
            s.serialPortName = m_sim->masterPath();
            s.serialBaud = quint32(simSetup.baud);
        } else {
            s.medium = zmmModbusTcp;
            s.tcpHost = QStringLiteral("127.0.0.1");
            s.tcpPort = m_sim->port();
        }
        // No pause between commands and a short answer time-out, so a silent starter costs the
        // poll little time.
        s.delay.betweenCommands = 0;
        s.delay.transientError = 5;
        s.timeout.response = 60;
        ASSERT_TRUE(m_link->gateway().open(s));
        // Opening the gateway alone sets none of these flags, so they are set here as going online
        // sets them.
        programState().commOnline = true;
        commStateData().portOpen = true;
        programState().deviceAddress = 1;
    }

    void TearDown() override {
        // The services drop their program pointer before the link and the simulator go away.
        m_services.setProgram(nullptr);
        m_link.reset();
        m_sim.reset();
        m_form.reset();
        m_services.setMainForm(nullptr);
    }

    std::unique_ptr<StarterSim> m_sim;
    ProgramServices m_services;
    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<DriveLink> m_link;
};

TEST_F(HeartbeatOnTheLink, PollsTheFirmwareRegisterOfTheAddressedStarter) {
    goOnline(StarterSim::Medium::Tcp);
    m_form->pollHeartbeat();
    // Waits until the simulator has logged the poll's frame, then reads node, function code and
    // register from the last request.
    ASSERT_TRUE(m_sim->waitForRequests(1));
    const QJsonObject request = m_sim->requests().last();
    EXPECT_EQ(request[QStringLiteral("node")].toInt(), 1);
    EXPECT_EQ(request[QStringLiteral("function")].toInt(), 3);
    EXPECT_EQ(request[QStringLiteral("address")].toInt(), int(programState().specialRegisters[srRevision2]));
    EXPECT_TRUE(programState().commOnline);
    EXPECT_TRUE(m_form->heartbeatLed()->isLit());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(HeartbeatOnTheLink, SilentStarterOnAnOpenLinkStaysOnline) {
    // Each medium gets a fresh simulator from goOnline, and the link is closed at the end of each
    // pass so the next one can open its own.
    for (StarterSim::Medium medium : {StarterSim::Medium::Tcp, StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        goOnline(medium);
        // The starter stops answering, so the poll gets no reply, yet the program must not go
        // offline.
        m_sim->setControl({StarterSim::silence()});
        m_form->pollHeartbeat();
        EXPECT_TRUE(programState().commOnline);
        m_link->closeCommunications();
    }
    EXPECT_TRUE(prompts().shown().isEmpty()) << "the poll ignores its errors silently";
}

// What Qt said on the way, for the complaints about reading a closed socket.
QStringList g_messages;
// Collects the text of every Qt message, whatever its type, into g_messages.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text) { g_messages << text; }

TEST_F(HeartbeatOnTheLink, LinkGoneTakesTheProgramOffline) {
    // The serial adapter pulled (the far end of the line and the device go away), or the TCP
    // starter's process killed (the connection closed by the peer).
    for (StarterSim::Medium medium : {StarterSim::Medium::Rtu, StarterSim::Medium::Tcp}) {
        SCOPED_TRACE(int(medium));
        goOnline(medium);
        m_form->pollHeartbeat();
        ASSERT_TRUE(programState().commOnline);
        g_messages.clear();
        int offlineSignals = 0;
        // Counts only the stateChanged signals after which the link reports that it is offline.
        const QMetaObject::Connection watch = QObject::connect(m_link.get(), &DriveLink::stateChanged, [&] {
            offlineSignals += m_link->isOnline() ? 0 : 1;
        });
        // The handler goes in just before the simulator stops, so it catches what stopping and
        // both polls log. The previous handler comes back after the second poll.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        m_sim->stop();
        m_form->pollHeartbeat();  // the next tick notices
        // Taken before the second poll, so this shows that one poll was enough to go offline.
        const bool offlineAfterOnePoll = !programState().commOnline;
        EXPECT_EQ(offlineSignals, 1) << "the link says once that it went offline";
        // The watch is disconnected before the second poll, so that poll, made on an already
        // closed link, can add no signal. It only has to log no "not open" complaint.
        QObject::disconnect(watch);
        m_form->pollHeartbeat();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(offlineAfterOnePoll);
        EXPECT_FALSE(programState().commOnline);
        EXPECT_FALSE(commStateData().portOpen);
        // The status panel and the OLN action must both show the offline state.
        EXPECT_EQ(m_form->linkPanel()->text(), QStringLiteral(" OFFLINE, SINGLE"));
        EXPECT_EQ(m_form->command(QStringLiteral("OLN"))->text(), QStringLiteral("&OFFLINE"));
        EXPECT_TRUE(g_messages.filter(QStringLiteral("not open")).isEmpty()) << g_messages.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(prompts().shown().isEmpty()) << "no message from the heartbeat";
}

}  // namespace
}  // namespace kln2::test
