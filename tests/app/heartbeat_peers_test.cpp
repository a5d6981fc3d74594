// The heartbeat over a real link: the program's own services, the communication setup window
// and the simulated starter on 127.0.0.1.

#include "app/programmodules.h"
#include "app/programservices.h"
#include "app/statuspanel.h"
#include "app/tmainform.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/zanmodbussettings.h"
#include "drivemodel/programstate.h"
#include "widgets/ledindicator.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"

#include <QAction>
#include <QJsonObject>

#include <memory>

namespace kln2::test {
namespace {

class HeartbeatOnTheLink : public IsolatedTest {
protected:
    void SetUp() override {
        InitProgramModules();
        form = std::make_unique<TMainForm>(services);
        services.setMainForm(form.get());
        link = std::make_unique<DriveLink>();
        services.setDriveLink(link.get());
        State().ProgramStarted = true;
        form->show();
    }

    // Starts the simulator and opens the link to it, as going online does.
    void goOnline(StarterSim::Medium medium) {
        StarterSim::Setup simSetup;
        simSetup.medium = medium;
        sim = std::make_unique<StarterSim>(simSetup);
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();
        TZanModbus_Settings s;
        s.Clear();
        if (medium == StarterSim::Medium::Rtu) {
            s.Medium = zmmModbusRtu;
            s.SerialPortName = sim->masterPath();
            s.SerialBaud = quint32(simSetup.baud);
        } else {
            s.Medium = zmmModbusTcp;
            s.TcpHost = QStringLiteral("127.0.0.1");
            s.TcpPort = sim->port();
        }
        s.Delay.BetweenCommands = 0;
        s.Delay.TransientError = 5;
        s.Timeout.Response = 60;
        ASSERT_TRUE(link->Gateway().Open(s));
        State().CommOnline = true;
        CommStateData().PortOpen = true;
        State().DeviceAddress = 1;
    }

    void TearDown() override {
        services.setDriveLink(nullptr);
        link.reset();
        sim.reset();
        form.reset();
        services.setMainForm(nullptr);
    }

    std::unique_ptr<StarterSim> sim;
    ProgramServices services;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<DriveLink> link;
};

TEST_F(HeartbeatOnTheLink, PollsTheFirmwareRegisterOfTheAddressedStarter) {
    goOnline(StarterSim::Medium::Tcp);
    form->Timer2Timer();
    ASSERT_TRUE(sim->waitForRequests(1));
    const QJsonObject request = sim->requests().last();
    EXPECT_EQ(request[QStringLiteral("node")].toInt(), 1);
    EXPECT_EQ(request[QStringLiteral("function")].toInt(), 3);
    EXPECT_EQ(request[QStringLiteral("address")].toInt(), int(State().SpecialRegisters[srRevision2]));
    EXPECT_TRUE(State().CommOnline);
    EXPECT_TRUE(form->HEARTBEAT()->isLit());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(HeartbeatOnTheLink, SilentStarterOnAnOpenLinkStaysOnline) {
    for (StarterSim::Medium medium : {StarterSim::Medium::Tcp, StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        goOnline(medium);
        sim->setControl({StarterSim::silence()});
        form->Timer2Timer();
        EXPECT_TRUE(State().CommOnline);
        link->Close_Communications();
    }
    EXPECT_TRUE(prompts().shown().isEmpty()) << "the poll ignores its errors silently";
}

// What Qt said on the way, for the complaints about reading a closed socket.
QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text) { g_messages << text; }

TEST_F(HeartbeatOnTheLink, LinkGoneTakesTheProgramOffline) {
    // The serial adapter pulled (the far end of the line and the device go away), or the TCP
    // starter's process killed (the connection closed by the peer).
    for (StarterSim::Medium medium : {StarterSim::Medium::Rtu, StarterSim::Medium::Tcp}) {
        SCOPED_TRACE(int(medium));
        goOnline(medium);
        form->Timer2Timer();
        ASSERT_TRUE(State().CommOnline);
        g_messages.clear();
        int offlineSignals = 0;
        const QMetaObject::Connection watch = QObject::connect(link.get(), &DriveLink::stateChanged, [&] {
            offlineSignals += link->IsOnline() ? 0 : 1;
        });
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        sim->stop();
        form->Timer2Timer();  // the next tick notices
        const bool offlineAfterOnePoll = !State().CommOnline;
        EXPECT_EQ(offlineSignals, 1) << "the link says once that it went offline";
        QObject::disconnect(watch);
        form->Timer2Timer();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(offlineAfterOnePoll);
        EXPECT_FALSE(State().CommOnline);
        EXPECT_FALSE(CommStateData().PortOpen);
        EXPECT_EQ(form->StatusPanel1()->text(), QStringLiteral(" OFFLINE, SINGLE"));
        EXPECT_EQ(form->command(QStringLiteral("OLN"))->text(), QStringLiteral("&OFFLINE"));
        EXPECT_TRUE(g_messages.filter(QStringLiteral("not open")).isEmpty()) << g_messages.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(prompts().shown().isEmpty()) << "no message from the heartbeat";
}

}  // namespace
}  // namespace kln2::test
