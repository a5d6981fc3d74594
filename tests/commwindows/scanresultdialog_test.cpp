// The scan-result window: what its Hide Dialog box stores.

#include "commwindows/scanresultdialog.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QPushButton>

namespace kln2 {
namespace {

// SetUp gives each test fresh program state. storedL12 returns the "<missing>" sentinel when
// nothing was written to PRG/L12, which separates "never stored" from a stored "0" or "1". The
// dialog is built from the test program, and m_program is declared first so that it exists before
// the dialog.
class ScanResultWindow : public test::IsolatedTest {
protected:
    void SetUp() override { initProgramState(); }
    QString storedL12() const {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        return reg.readString(QStringLiteral("PRG"), QStringLiteral("L12"), QStringLiteral("<missing>"));
    }
    test::TestProgram m_program;
    ScanResultDialog m_window{m_program};
};

TEST_F(ScanResultWindow, HideDialogIsTheOnlyInvertedPart) {
    struct Case {
        bool hideTicked;
        const char *stored;
        bool showScanResults;
    } cases[] = {{true, "0", false}, {false, "1", true}};
    for (const auto &c : cases) {
        // The flag is restored before each showing because the ticked case clears it.
        programState().showScanResults = true;
        m_window.show();
        EXPECT_FALSE(m_window.showDialog->isChecked());
        m_window.showDialog->setChecked(c.hideTicked);
        m_window.closeButton->click();
        EXPECT_FALSE(m_window.isVisible());
        EXPECT_EQ(storedL12(), QString::fromLatin1(c.stored));
        EXPECT_EQ(programState().showScanResults, c.showScanResults);
    }
}

TEST_F(ScanResultWindow, ClosingOtherwiseStoresNothing) {
    m_window.show();
    m_window.showDialog->setChecked(true);
    // Closing by reject() instead of closeButton stores nothing, so the key stays "<missing>" and
    // the flag stays true.
    m_window.reject();
    EXPECT_EQ(storedL12(), "<missing>");
    EXPECT_TRUE(programState().showScanResults);
}

}  // namespace
}  // namespace kln2
