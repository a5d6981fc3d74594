// The meter selection shows each kind of meter whole in its preview.

#include "monitor/meterselectiondialog.h"
#include "widgets/smoothgauge.h"

#include <QImage>
#include <QApplication>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

// The pixels of the image's outermost rows and columns that differ from its top left corner
// (which the round dial leaves to the background): none where the dial is drawn whole.
int inkOnTheEdges(const QImage &image) {
    const QRgb background = image.pixel(0, 0);
    int ink = 0;
    for (int x = 0; x < image.width(); ++x)
        ink += (image.pixel(x, 0) != background) + (image.pixel(x, image.height() - 1) != background);
    for (int y = 0; y < image.height(); ++y)
        ink += (image.pixel(0, y) != background) + (image.pixel(image.width() - 1, y) != background);
    return ink;
}

TEST(MeterSelection, TheAngularGaugePreviewShowsItsWholeDial) {
    MeterSelectionDialog dialog;
    dialog.show();
    QApplication::processEvents();
    const QImage preview = dialog.gaugePreview->grab().toImage();
    ASSERT_FALSE(preview.isNull());
    // The bezel is there: the middle column crosses it.
    bool bezelSeen = false;
    for (int y = 1; y < preview.height() / 4 && !bezelSeen; ++y)
        bezelSeen = preview.pixel(preview.width() / 2, y) != preview.pixel(0, 0);
    EXPECT_TRUE(bezelSeen);
    EXPECT_EQ(inkOnTheEdges(preview), 0) << "the dial is cut at the edge of its preview ("
                                         << preview.width() << "x" << preview.height() << ")";
}

}  // namespace
}  // namespace kln2
