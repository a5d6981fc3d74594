/*
 * Checks that the character starts powered off and that powering it lights its segments, judged by
 * the brightest red pixel along the middle row of a grabbed image, and that switching off again
 * restores the dark image.
 */
#include "widgets/sevensegmentcharacter.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kln2;

namespace {

// The brightest red of the character's middle segment row.
int brightestRed(SevenSegmentCharacter &c) {
    const QImage image = c.grab().toImage();
    int red = 0;
    for (int x = 0; x < image.width(); ++x)
        red = std::max(red, qRed(image.pixel(x, image.height() / 2)));
    return red;
}

TEST(SevenSegmentCharacter, PoweredLightsItsSegmentsAndSwitchedOffDarkensThem) {
    SevenSegmentCharacter c;
    c.resize(c.sizeHint());
    EXPECT_TRUE(c.powerOff());
    const int off = brightestRed(c);
    c.setPowerOff(false);
    EXPECT_FALSE(c.powerOff());
    const int on = brightestRed(c);
    EXPECT_GT(on, 200);
    EXPECT_LT(off, 100);
    c.setPowerOff(true);
    // Switching back off must give exactly the first dark reading.
    EXPECT_EQ(brightestRed(c), off);
}

}  // namespace
