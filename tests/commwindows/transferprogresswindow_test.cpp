// The transfers' progress window: its Abort and close box end a transfer against the simulated
// starter, it keeps every other window out while it shows, and its bar follows the transfer.

#include "comm/commstate.h"
#include "comm/transfer_fixture.h"
#include "commwindows/transferprogresswindow.h"
#include "support/testprogram.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace kln2 {
namespace {

using test::StarterSim;

class ProgressWindow : public test::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        setTransferProgress(&m_transferWindow);
    }

    test::TestProgram m_program{m_link};
    TransferProgressWindow m_transferWindow{m_program};
};

TEST_F(ProgressWindow, AbortButtonEndsAReadAtTheNextBlock) {
    connect();
    int readsAtAbort = -1;
    atRequest(isBlockRead, 2, [&] {
        EXPECT_TRUE(m_transferWindow.isVisible());
        readsAtAbort = 2;
        m_transferWindow.cancelButton->click();
    });
    prompts().then(pbOk, kReadIncompleteText);
    EXPECT_FALSE(receiveAllParameters(m_link, column()));
    waitUntilEveryRequestIsLogged();
    EXPECT_EQ(prompts().shownTexts(), QStringList{kReadIncompleteText});
    ASSERT_GE(readsAtAbort, 2);
    EXPECT_LE(blockReads(), readsAtAbort + 1);
    EXPECT_FALSE(m_transferWindow.isVisible());
    EXPECT_TRUE(commStateData().transferAborted);
}

TEST_F(ProgressWindow, CloseBoxAbortsAndSaysSo) {
    connect();
    atRequest(isBlockRead, 1, [this] {
        EXPECT_TRUE(m_transferWindow.isVisible());
        m_transferWindow.close();
    });
    prompts().then(pbOk).then(pbOk, kReadIncompleteText);
    EXPECT_FALSE(receiveAllParameters(m_link, column()));
    EXPECT_EQ(prompts().shownTexts(), (QStringList{"Data Transfer Aborted", kReadIncompleteText}));
    EXPECT_EQ(prompts().shown()[0].kind, PromptKind::Confirmation);
    EXPECT_EQ(prompts().beeps(), 1);
    EXPECT_FALSE(m_transferWindow.isVisible());
}

TEST_F(ProgressWindow, KeepsEveryOtherWindowOutWhileItShows) {
    connect();
    QWidget mainWindow;
    auto *command = new QPushButton(QStringLiteral("Write"), &mainWindow);
    command->resize(120, 40);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    int commands = 0;
    QObject::connect(command, &QPushButton::clicked, [&] { ++commands; });
    const auto clickCommand = [&] {
        QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, {}, command->geometry().center());
    };

    // An error dialog during the transfer stacks on top; the progress window asks nothing.
    m_sim->setControl({StarterSim::exception(4, 1030, 1)});
    prompts().then(pbRetry);
    bool modal = false;
    int barWhileShown = -1;
    // By the fifth value write the defining quantities are out and the range has its first block.
    atRequest(isValueWrite, 5, [&] {
        modal = QApplication::activeModalWidget() == &m_transferWindow
                && m_transferWindow.windowModality() == Qt::ApplicationModal;
        barWhileShown = m_transferWindow.progressBar->value();
        clickCommand();
    });
    changeEveryValue(column());
    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_TRUE(modal);
    EXPECT_GT(barWhileShown, 0);
    EXPECT_LT(barWhileShown, 100);
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(prompts().shownTexts(), QStringList{"KLN2 failure."});
    EXPECT_EQ(m_transferWindow.windowTitle(), "Data Transfer");
    EXPECT_EQ(m_transferWindow.transferLabel->text(), "Transferring data to the KLN2");

    // With the transfer over, the same click reaches the command.
    clickCommand();
    EXPECT_EQ(commands, 1);
}

TEST(TransferProgressWindow, BarFollowsThePositionWithinTheMaximum) {
    test::TestProgram program;
    auto owned = std::make_unique<TransferProgressWindow>(program.program());
    TransferProgressWindow &win = *owned;
    EXPECT_EQ(transferProgressWindow, &win);
    win.setBar(5);  // no maximum yet: nothing moves
    EXPECT_EQ(win.progressBar->value(), 0);
    win.setStatusMinMax(3);
    for (const auto &[position, percent] : {std::pair{1, 33}, std::pair{2, 67}, std::pair{3, 100}, std::pair{0, 0}}) {
        win.setBar(position);
        EXPECT_EQ(win.progressBar->value(), percent) << position;
    }
    EXPECT_EQ(win.cancelButton->text(), "&Abort");

    showStatusWindow();
    EXPECT_TRUE(win.isVisible());
    EXPECT_FALSE(commStateData().statusWinHidden);
    hideStatusWindow();
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(commStateData().statusWinHidden);

    // A window that is gone is no longer the transfers' progress.
    owned.reset();
    EXPECT_EQ(transferProgress(), nullptr);
    showStatusWindow();
    EXPECT_FALSE(commStateData().statusWinHidden);
}

}  // namespace
}  // namespace kln2
