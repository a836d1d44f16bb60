// test_in_view.cpp - figures stay where the player can see them: no villager
// or jewel has anything of the overlay (what the game draws over figures
// standing behind) over it.

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "data_readers.h"
#include "places.h"
#include "world/walk_grids.h"

namespace
{

// Opaque pixels of picture p (clipped to w x h from (sx, sy)) at world place
// (x, y) that an opaque overlay pixel covers.
long coveredPixels(const Picture &overlay, const Picture &p, int sx, int sy, int w, int h, int x, int y,
                   long *opaque = nullptr)
{
    long covered = 0, all = 0;
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            if (p.at(sx + u, sy + v) == maskColour)
                continue;
            ++all;
            const int wx = x + u, wy = y + v;
            covered += wx >= 0 && wy >= 0 && wx < worldPixels && wy < worldPixels &&
                       overlay.at(wx, wy) != maskColour;
        }
    if (opaque)
        *opaque = all;
    return covered;
}

} // namespace

TEST(InView, VillagersAndJewelsAreNeverUnderTheOverlay)
{
    struct Standing {
        const char *file;
        FixedPlace at;
    };
    const Standing all[] = {{"looking s0000.bmp", villagerPlaces[0]}, {"villager1.bmp", villagerPlaces[1]},
                            {"villager2.bmp", villagerPlaces[2]},     {"villager3.bmp", villagerPlaces[3]},
                            {"villager4.bmp", villagerPlaces[4]},     {"jewel.bmp", jewelPlaces[0]},
                            {"jewel.bmp", jewelPlaces[1]},            {"jewel.bmp", jewelPlaces[2]}};
    const Picture overlay = readOverlay();
    for (const Standing &s : all) {
        const Picture p = readPicture(s.file);
        long opaque = 0;
        // The game draws each at the first villager's size, clipped to its picture.
        const long covered = coveredPixels(overlay, p, 0, 0, std::min(p.w, standingW), std::min(p.h, standingH),
                                           s.at.x, s.at.y, &opaque);
        std::printf("%s at (%d, %d): %ld of %ld pixels under the overlay\n", s.file, s.at.x, s.at.y, covered,
                    opaque);
        EXPECT_GT(opaque, 100) << s.file;
        EXPECT_EQ(covered, 0) << s.file << " at (" << s.at.x << ", " << s.at.y << ")";
    }
}
