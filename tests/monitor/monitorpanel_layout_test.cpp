// The monitor panel as it is drawn: every caption, value and list entry shown whole, at the
// window's first size and at the smallest size its layout allows, with each kind of meter; and
// the smallest size fits the screen of a small factory laptop.

#include "../comm/driveservices_peers.h"

#include "monitor/monitorstate.h"
#include "monitor/monitorpanel.h"
#include "support/cutcaptions.h"
#include "support/testprogram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

using test::SimulatorTest;

using test::cutCaptions;

class MonitorPanelLayout : public SimulatorTest {
protected:
    test::TestProgram m_program{m_link};
};

TEST_F(MonitorPanelLayout, CaptionsShownWholeAtTheFirstAndTheSmallestSize) {
    programState().programStarted = true;
    MonitorPanel w(m_program);
    w.show();
    QApplication::processEvents();
    ASSERT_GT(w.signalSelector(1)->count(), 5) << "the signal lists are filled";
    const QSize smallest = w.minimumSizeHint();
    EXPECT_LE(smallest.width(), 1024);
    EXPECT_LE(smallest.height(), 600);
    for (const QSize size : {w.size(), smallest}) {
        w.resize(size);
        for (int kind = 0; kind < kMeterTypeCount; ++kind) {
            for (int n = 1; n <= kMonitorMeters; ++n) {
                w.controller().state().meterType[size_t(n - 1)] = kind;
                w.applyMeterType(n);
            }
            for (int page = 0; page < w.monitorSelection->count(); ++page) {
                w.monitorSelection->setCurrentIndex(page);
                QApplication::processEvents();
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << ", meter kind " << kind
                                                << ", page " << page);
                EXPECT_EQ(cutCaptions(w), QStringList());
            }
        }
    }
}

}  // namespace
}  // namespace kln2
