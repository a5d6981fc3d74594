// The main window's Diagnostics command opens the status window modally, offline in offline view.

#include "mainformfixture.h"

#include "diagnostics/statuswindow.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

namespace kln2::test {
namespace {

// Fixture that creates and shows the main form before each test, so its commands exist and can be
// triggered.
class DiagnosticsCommand : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createAndShow();
    }
};

TEST_F(DiagnosticsCommand, OpensTheStatusWindowInOfflineViewWhenOffline) {
    const struct {
        bool online;
        const char *title;
    } cases[] = {{false, "KLN2 Status : OFFLINE"}, {true, "KLN2 Status : ONLINE"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        programState().commOnline = c.online;
        // The flag starts opposite to what the command must leave, so a command that never touches
        // it fails the check at the end.
        programState().offlineView = c.online;
        bool offlineView = !c.online;
        // Starts true so a window that never appears fails EXPECT_FALSE below.
        bool nodeSelector = true;
        QString title;
        // Queued before the trigger because the status window is modal: trigger() returns only
        // after this callback has read the state while the window is up and then closed it.
        m_windows.then(QStringLiteral("Status and Fault Diagnoses"), [&](QDialog &d) {
            auto &w = dynamic_cast<StatusWindow &>(d);
            title = w.windowTitle();
            offlineView = programState().offlineView;
            nodeSelector = w.nodeBox->isEnabled();
            w.closeButton->click();
        });
        QAction *action = m_form->command(QStringLiteral("Diagnostics"));
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_EQ(offlineView, !c.online);
        EXPECT_FALSE(nodeSelector);
        // Confirms the queued window really showed, not just that the defaults matched.
        EXPECT_TRUE(m_windows.scriptDone());
    }
    // The window was freed after each showing.
    EXPECT_TRUE(m_form->findChildren<StatusWindow *>().isEmpty());
}

}  // namespace
}  // namespace kln2::test
