// The drive link against the simulated starter with no window at all: open, read, close and the
// state signal on each change.

#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QList>

namespace kln2 {
namespace {

using test::StarterSim;

class DriveLinkOnSimulator : public test::IsolatedTest {
protected:
    void SetUp() override {
        InitProgramState();
        InitCommState();
        RebuildParameterTables(kFirstBuild);
        BuildFirmwareList();
    }

    // The link's settings aimed at the simulator over its medium, with short waits.
    DriveLinkSettings settingsFor(StarterSim::Medium medium) const {
        DriveLinkSettings s;
        if (medium == StarterSim::Medium::Rtu) {
            s.Medium = 0;
            s.PortName = sim->masterPath();
            s.BaudIndex = int(DriveLinkSettings::BaudTexts().indexOf(QString::number(sim->setup().baud)));
            s.TransmitDelay = 0;
            s.ResponseDelay = 10;
        } else {
            s.Medium = 1;
            s.TcpMediumIndex = medium == StarterSim::Medium::Tcp ? 0 : 1;
            s.TcpHost = QStringLiteral("127.0.0.1");
            s.TcpPort = sim->port();
            s.TcpRequestDelay = 0;
            s.TcpResponseTimeout = 10;
        }
        return s;
    }

    std::unique_ptr<StarterSim> sim;
};

TEST_F(DriveLinkOnSimulator, OpensReadsAndClosesWithoutAnyWindow) {
    for (StarterSim::Medium medium : {StarterSim::Medium::Tcp, StarterSim::Medium::RtuOverTcp,
                                      StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        StarterSim::Setup setup;
        setup.medium = medium;
        sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();

        DriveLink link;
        link.setSettings(settingsFor(medium));
        QList<bool> signalled;
        QObject::connect(&link, &DriveLink::stateChanged, [&] { signalled << link.IsOnline(); });

        link.open_communications();
        EXPECT_TRUE(link.IsOnline());
        EXPECT_TRUE(link.IsConnected());
        EXPECT_TRUE(CommStateData().PortOpen);
        EXPECT_EQ(signalled, QList<bool>{true});

        quint16 revision = 0;
        ASSERT_TRUE(link.ReadHoldingRegister(1, State().SpecialRegisters[srRevision2], revision, {}, nullptr));
        EXPECT_EQ(revision, State().FlashTable[size_t(setup.firmwareIndex)].FlashNum);
        ASSERT_TRUE(sim->waitForRequests(1));
        EXPECT_EQ(sim->requests().last()[QStringLiteral("address")].toInt(),
                  int(State().SpecialRegisters[srRevision2]));

        link.Close_Communications();
        EXPECT_FALSE(link.IsOnline());
        EXPECT_FALSE(link.IsConnected());
        EXPECT_EQ(signalled, (QList<bool>{true, false}));

        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "the link made a window";
        EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(" | ").toStdString();
    }
}

}  // namespace
}  // namespace kln2
