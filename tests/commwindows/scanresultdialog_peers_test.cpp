// The scan-result window names the drive that an identification against the simulated starter
// found, and shows it when the user wants scan results.

#include "comm/driveservices.h"
#include "comm/driveservices_peers.h"
#include "commwindows/scanresultdialog.h"
#include "support/testprogram.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace kln2 {
namespace {

class ScanResultOnSimulator : public test::SimulatorTest {
protected:
    // Created after the fixture's record, so the identification names the drive here.
    test::TestProgram m_program{m_link};
    ScanResultDialog m_scanResult{m_program};
};

TEST_F(ScanResultOnSimulator, LabelsNameTheDriveEvenWhenNotShown) {
    connect();
    int firmware = 0, frameRating = 0;
    scanDrive(m_link, firmware, frameRating);
    EXPECT_EQ(m_scanResult.firmwareLabel->text(), "4.01");
    EXPECT_EQ(m_scanResult.seriesLabel->text(), "KLN2-361");
    EXPECT_FALSE(m_scanResult.isVisible());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(ScanResultOnSimulator, ShowsTheFoundDriveWhenWanted) {
    connect();
    programState().showScanResults = true;
    bool shown = false;
    // The window's own close button ends its modal showing; requests before it pump this timer too.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (m_scanResult.isVisible()) {
            shown = m_scanResult.seriesLabel->text() == QStringLiteral("KLN2-361");
            m_scanResult.closeButton->click();
        }
    });
    closer.start();
    int firmware = 0, frameRating = 0;
    scanDrive(m_link, firmware, frameRating);
    closer.stop();
    EXPECT_TRUE(shown);
    EXPECT_EQ(frameRating, 361);
}

}  // namespace
}  // namespace kln2
