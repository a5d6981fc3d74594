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
        initProgramState();
        initCommState();
        // The test takes its register address from programState().specialRegisters and its
        // expected revision from programState().flashTable.
        rebuildParameterTables(kFirstBuild);
        buildFirmwareList();
    }

    // The link's settings aimed at the simulator over its medium, with short waits.
    DriveLinkSettings settingsFor(StarterSim::Medium medium) const {
        DriveLinkSettings s;
        // Medium 0 is serial, aimed at the simulator's master pty. The baud index is the position
        // of the simulator's baud rate among DriveLinkSettings::baudTexts(), and indexOf gives -1
        // when the rate is not listed.
        if (medium == StarterSim::Medium::Rtu) {
            s.medium = 0;
            s.portName = m_sim->masterPath();
            s.baudIndex = int(DriveLinkSettings::baudTexts().indexOf(QString::number(m_sim->setup().baud)));
            s.transmitDelay = 0;
            s.responseDelay = 10;
        } else {
            s.medium = 1;
            // tcpMediumIndex 0 is plain Modbus TCP; index 1 is used for RTU framing over TCP.
            s.tcpMediumIndex = medium == StarterSim::Medium::Tcp ? 0 : 1;
            s.tcpHost = QStringLiteral("127.0.0.1");
            s.tcpPort = m_sim->port();
            s.tcpRequestDelay = 0;
            s.tcpResponseTimeout = 10;
        }
        return s;
    }

    std::unique_ptr<StarterSim> m_sim;
};

TEST_F(DriveLinkOnSimulator, OpensReadsAndClosesWithoutAnyWindow) {
    // Each medium gets a fresh simulator and a fresh link.
    for (StarterSim::Medium medium : {StarterSim::Medium::Tcp, StarterSim::Medium::RtuOverTcp,
                                      StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        StarterSim::Setup setup;
        setup.medium = medium;
        m_sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();

        DriveLink link;
        link.setSettings(settingsFor(medium));
        QList<bool> signalled;
        // Records the online state at every state signal, so the list shows both how many changes
        // there were and their order.
        QObject::connect(&link, &DriveLink::stateChanged, [&] { signalled << link.isOnline(); });

        link.openCommunications();
        EXPECT_TRUE(link.isOnline());
        EXPECT_TRUE(link.isConnected());
        EXPECT_TRUE(commStateData().portOpen);
        EXPECT_EQ(signalled, QList<bool>{true});

        quint16 revision = 0;
        ASSERT_TRUE(link.readHoldingRegister(1, programState().specialRegisters[srRevision2], revision, {}, nullptr));
        // The revision read must equal the flash number of the simulator's firmware entry, and the
        // simulator must have logged a request for that same register.
        EXPECT_EQ(revision, programState().flashTable[size_t(setup.firmwareIndex)].flashNum);
        ASSERT_TRUE(m_sim->waitForRequests(1));
        EXPECT_EQ(m_sim->requests().last()[QStringLiteral("address")].toInt(),
                  int(programState().specialRegisters[srRevision2]));

        link.closeCommunications();
        EXPECT_FALSE(link.isOnline());
        EXPECT_FALSE(link.isConnected());
        EXPECT_EQ(signalled, (QList<bool>{true, false}));

        // Neither a window nor a prompt may come from opening, reading or closing the link.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "the link made a window";
        EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(" | ").toStdString();
    }
}

}  // namespace
}  // namespace kln2
