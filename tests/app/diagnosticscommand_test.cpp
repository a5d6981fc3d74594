// The main window's Diagnostics command opens the status window modally, offline in offline view.

#include "mainformfixture.h"

#include "diagnostics/tstatfault.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

namespace kln2::test {
namespace {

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
        State().CommOnline = c.online;
        State().OfflineView = c.online;
        bool offlineView = !c.online;
        bool nodeSelector = true;
        QString title;
        windows.then(QStringLiteral("Status and Fault Diagnoses"), [&](QDialog &d) {
            auto &w = dynamic_cast<TStatFault &>(d);
            title = w.windowTitle();
            offlineView = State().OfflineView;
            nodeSelector = w.Node1->isEnabled();
            w.CloseButton->click();
        });
        QAction *action = form->command(QStringLiteral("Diagnostics"));
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_EQ(offlineView, !c.online);
        EXPECT_FALSE(nodeSelector);
        EXPECT_TRUE(windows.scriptDone());
    }
    // The window was freed after each showing.
    EXPECT_TRUE(form->findChildren<TStatFault *>().isEmpty());
}

}  // namespace
}  // namespace kln2::test
