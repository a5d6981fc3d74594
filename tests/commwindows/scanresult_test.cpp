// The scan-result window: what its Hide Dialog box stores.

#include "commwindows/scanresult.h"
#include "drivemodel/programstate.h"
#include "foundation/ureg.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QPushButton>

namespace kln2 {
namespace {

// Each test starts from freshly initialised program state. storedL12 reads the PRG/L12 key under
// kRegSetupPath and returns "<missing>" when the key was never written, so a test can tell a
// stored "0" from nothing stored.
class ScanResultWindow : public test::IsolatedTest {
protected:
    void SetUp() override { InitProgramState(); }
    QString storedL12() const {
        TReg reg;
        reg.setPath(kRegSetupPath);
        return reg.ReadString(QStringLiteral("PRG"), QStringLiteral("L12"), QStringLiteral("<missing>"));
    }
    TWinV window;
};

TEST_F(ScanResultWindow, HideDialogIsTheOnlyInvertedPart) {
    struct Case {
        bool hideTicked;
        const char *stored;
        // The stored text is the inverse of the box. A ticked Hide box stores "0" and clears
        // ShowScanResults. An unticked box stores "1" and leaves ShowScanResults true.
        bool showScanResults;
    } cases[] = {{true, "0", false}, {false, "1", true}};
    for (const auto &c : cases) {
        // The flag is set again on each pass because the first case clears it, and the box is
        // expected unticked on each showing.
        State().ShowScanResults = true;
        window.show();
        EXPECT_FALSE(window.ShowDialog->isChecked());
        window.ShowDialog->setChecked(c.hideTicked);
        window.CloseB->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(storedL12(), QString::fromLatin1(c.stored));
        EXPECT_EQ(State().ShowScanResults, c.showScanResults);
    }
}

TEST_F(ScanResultWindow, ClosingOtherwiseStoresNothing) {
    window.show();
    window.ShowDialog->setChecked(true);
    // reject() is the Esc or close-box path. Unlike the Close button, it leaves L12 unwritten and
    // the flag untouched, even with the box ticked.
    window.reject();
    EXPECT_EQ(storedL12(), "<missing>");
    EXPECT_TRUE(State().ShowScanResults);
}

}  // namespace
}  // namespace kln2
