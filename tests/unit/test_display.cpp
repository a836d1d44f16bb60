// test_display.cpp - the whole factor a display gets, and the scaled copy of
// the game's picture at every colour depth the game may run in.

#include <gtest/gtest.h>

#include <allegro.h>

#include "core/display.h"
#include "unit_fixtures.h"

namespace
{

TEST(DisplayTest, TheLargestWholeFactorThatFitsBothWays)
{
    struct Case {
        int w, h, factor;
    };
    const Case cases[] = {
        {640, 480, 1},   {1024, 768, 1},  {1279, 1024, 1}, {1366, 768, 1},  {1280, 960, 2}, {1920, 1080, 2},
        {2560, 1440, 3}, {3840, 2160, 4}, {2560, 1080, 2}, {5120, 1440, 3}, {320, 200, 1},  {0, 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wholeScaleFor(c.w, c.h), c.factor) << c.w << " x " << c.h;
}

// Every source pixel becomes a block of its own colour, and nothing beyond
// the scaled picture is touched, wherever in the target it lands.
TEST(DisplayTest, EachPixelBecomesAUniformBlockAtEveryDepth)
{
    startHeadless();
    // 7 wide: no row or column lines up by luck; 8: whole groups of four
    // pixels, which 32-bit rows widen four at a time. The target is 8 pixels
    // wider than the scaled picture: at 32 bits its rows then keep the
    // 16-byte alignment of its start at a corner 0 or 4 pixels in, and lose it
    // 1 pixel in, so both ways of writing them are checked.
    const int h = 5;
    for (int w : {7, 8})
        for (int depth : {8, 15, 16, 24, 32}) {
            for (int factor : {1, 2, 3, 4, 5, maxScale})
                for (int toX : {0, 1, 4}) {
                    const int toY = toX == 1 ? 1 : 0;
                    BitmapPool pool;
                    BITMAP *from = pool.adopt(create_bitmap_ex(depth, w, h));
                    BITMAP *to = pool.adopt(create_bitmap_ex(depth, w * factor + 8, h * factor + 2));
                    ASSERT_TRUE(from && to);
                    const int mask = depth == 8    ? 0xff
                                     : depth == 15 ? 0x7fff
                                     : depth == 16 ? 0xffff
                                                   : 0xffffff;
                    const int outside = 0x5a5a5a & mask;
                    clear_to_color(to, outside);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            putpixel(from, x, y, (x * 37 + y * 101 + 0x123456 * (x + 1)) & mask);
                    scalePicture(from, to, factor, toX, toY);
                    for (int y = 0; y < to->h; ++y)
                        for (int x = 0; x < to->w; ++x) {
                            const int u = x - toX, v = y - toY;
                            const bool inPicture = u >= 0 && v >= 0 && u < w * factor && v < h * factor;
                            const int expected = inPicture ? getpixel(from, u / factor, v / factor) : outside;
                            ASSERT_EQ(getpixel(to, x, y), expected)
                                << w << " wide, depth " << depth << ", factor " << factor << ", corner "
                                << toX << ", " << toY << ", at " << x << ", " << y;
                        }
                }
        }
}

} // namespace
