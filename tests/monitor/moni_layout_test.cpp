// The monitor panel as it is drawn: every caption, value and list entry shown whole, at the
// window's first size and at the smallest size its layout allows, with each kind of meter; and
// the smallest size fits the screen of a small factory laptop.

#include "../comm/driveservices_peers.h"

#include "monitor/monitorstate.h"
#include "monitor/tmoni.h"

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

// Where a caption is cut: "name: text" for each visible control whose text does not fit.
QStringList cutCaptions(const QWidget &window) {
    QStringList cut;
    const auto visible = [&](const QWidget *w) { return w->isVisibleTo(&window) && w->width() > 0; };
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (!visible(label) || label->wordWrap() || label->text().isEmpty())
            continue;
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            cut << label->objectName() + QStringLiteral(": ") + label->text();
    }
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (!visible(button) || button->text().isEmpty())
            continue;
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        if (button->fontMetrics().horizontalAdvance(text) + 4 > button->width())
            cut << button->objectName() + QStringLiteral(": ") + text;
    }
    for (const QComboBox *combo : window.findChildren<QComboBox *>()) {
        if (!visible(combo))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > field.width())
                cut << combo->objectName() + QStringLiteral(": ") + combo->itemText(i);
    }
    return cut;
}

class MoniLayout : public SimulatorTest {};

TEST_F(MoniLayout, CaptionsShownWholeAtTheFirstAndTheSmallestSize) {
    InitMonitorState();
    State().ProgramStarted = true;
    TMoni w;
    w.show();
    QApplication::processEvents();
    ASSERT_GT(w.MonSig(1)->count(), 5) << "the signal lists are filled";
    const QSize smallest = w.minimumSizeHint();
    EXPECT_LE(smallest.width(), 1024);
    EXPECT_LE(smallest.height(), 600);
    for (const QSize size : {w.size(), smallest}) {
        w.resize(size);
        for (int kind = 0; kind < kMeterTypeCount; ++kind) {
            for (int n = 1; n <= kMonitorMeters; ++n) {
                MonitorState().MeterType[size_t(n - 1)] = kind;
                w.ApplyMeterType(n);
            }
            for (int page = 0; page < w.MonitorSelection->count(); ++page) {
                w.MonitorSelection->setCurrentIndex(page);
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
