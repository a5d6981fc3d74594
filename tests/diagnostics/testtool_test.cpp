// The test tool's rules that need no peer: the edits' number rules, the step 5 mark, the setup
// mark and the report gate.

#include "diagnostics/testsequence.h"
#include "diagnostics/testtoolwindow.h"
#include "foundation/settingsstore.h"
#include "support/cutcaptions.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QCoreApplication>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace kln2;
using namespace kln2::test;

namespace {

TEST(TestToolRules, WholeNumbersAreClamped) {
    const struct {
        const char *text;
        int maximum;
        const char *result;
    } cases[] = {
        {"5000", 3000, "3000"}, {"12.7", 3000, "13"}, {"", 3000, "0"},   {"50", 3000, "50"},
        {".", 3000, "0"},       {"1001", 1000, "1000"}, {"8", 1000, "8"}, {"0.4", 1000, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clampWholeNumberText(QString::fromLatin1(c.text), c.maximum), QString::fromLatin1(c.result));
    }
}

TEST(TestToolRules, TheCurrentLimitMarkNeedsARampTimeAboveZero) {
    const struct {
        const char *ramp;
        bool measured;
        bool mark;
    } cases[] = {
        {"8", true, true},   {"8", false, false},  {"0", true, false},  {"00", true, false},
        {"0.0", true, false}, {"", true, false},   {"0.5", true, true}, {"abc", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ramp);
        EXPECT_EQ(currentLimitMark(QString::fromLatin1(c.ramp), c.measured), c.mark);
    }
}

class TestToolWindowTest : public IsolatedTest {};

// The setup mark follows the serial number and the technician as each is left.
TEST_F(TestToolWindowTest, TheSetupMarkNeedsSerialAndTechnician) {
    TestProgram program;
    TestToolWindow w(program);
    w.prepareToShow();
    EXPECT_FALSE(w.markShown(tsSetup));
    w.serialField->setText(QStringLiteral("A1234"));
    w.onSerialNumberEdited();
    EXPECT_FALSE(w.markShown(tsSetup));
    w.techField->setText(QStringLiteral("J. Doe"));
    w.onTechnicianEdited();
    EXPECT_TRUE(w.markShown(tsSetup));
    w.serialField->clear();
    w.onSerialNumberEdited();
    EXPECT_FALSE(w.markShown(tsSetup));
    w.ctField->setText(QStringLiteral("5000"));
    w.normalizeCtRatio();
    EXPECT_EQ(w.ctField->text(), QStringLiteral("3000"));
}

// Next and Back move one page within the bounds and are disabled at the ends.
TEST_F(TestToolWindowTest, PagesStepWithinTheirBounds) {
    TestProgram program;
    TestToolWindow w(program);
    w.prepareToShow();
    EXPECT_FALSE(w.backStepButton->isEnabled());
    for (int i = 0; i < 10; ++i)
        w.nextPage();
    EXPECT_EQ(w.measurementTabs->currentIndex(), 7);
    EXPECT_FALSE(w.nextStepButton->isEnabled());
    EXPECT_TRUE(w.backStepButton->isEnabled());
    w.previousPage();
    EXPECT_EQ(w.measurementTabs->currentIndex(), 6);
}

// A stored port number outside 1..16 without a stored device path gives the meter its own
// default port; a number in range its own port.
TEST_F(TestToolWindowTest, AStoredPortNumberOutOfRangeGivesTheMetersOwnPort) {
    const struct {
        int stored;
        const char *port;
    } cases[] = {{17, "/dev/ttyS1"}, {0, "/dev/ttyS1"}, {-3, "/dev/ttyS1"}, {5, "/dev/ttyS4"}, {16, "/dev/ttyS15"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        reg.writeInteger(QStringLiteral("TESTTOOL"), QStringLiteral("COMPORT2"), c.stored);
        TestProgram program;
        TestToolWindow w(program);
        w.prepareToShow();
        EXPECT_EQ(w.comPort[2]->currentText(), QString::fromLatin1(c.port));
        EXPECT_EQ(w.comPort[1]->currentText(), QStringLiteral("/dev/ttyS0"));
        EXPECT_EQ(w.comPort[3]->currentText(), QStringLiteral("/dev/ttyS2"));
    }
}

// Every page shows its step names, captions and list entries whole, at the window's first size
// and on the smallest screen the program is used on.
TEST_F(TestToolWindowTest, CaptionsShownWholeAtTheFirstSizeAndOnASmallScreen) {
    TestProgram program;
    TestToolWindow w(program);
    w.show();
    w.prepareToShow();
    EXPECT_LE(w.minimumSizeHint().width(), 1024);
    EXPECT_LE(w.minimumSizeHint().height(), 700);
    for (const QSize size : {w.size(), QSize(1024, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        w.resize(size);
        for (int page = 0; page < w.measurementTabs->count(); ++page) {
            w.measurementTabs->setCurrentIndex(page);
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::processEvents();
            SCOPED_TRACE(w.measurementTabs->tabText(page).toStdString());
            EXPECT_EQ(cutCaptions(w).join(QLatin1Char('\n')).toStdString(), std::string());
        }
    }
}

// Without every mark each report link only warns.
TEST_F(TestToolWindowTest, TheReportNeedsEveryMark) {
    TestProgram program;
    TestToolWindow w(program);
    w.prepareToShow();
    int made = 0;
    w.reportRequested = [&](const QString &) { ++made; };
    for (int i = 0; i < 3; ++i)
        prompts().then(pbOk, QStringLiteral("Please perform all tests before generating test report."));
    w.requestReportView();
    w.requestReportPrint();
    w.requestReportSave();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(prompts().shown().size(), 3);
    EXPECT_TRUE(prompts().mismatches().isEmpty());
}

}  // namespace
