// test_in_view.cpp - figures stay where the player can see them: no villager
// or jewel has anything of the overlay (what the game draws over figures
// standing behind) over it, and at no place the hero's arrow keys reach does
// the overlay cover the whole of his figure, walking or swinging.

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "data_readers.h"
#include "footprint.h"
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

TEST(InView, TheHeroIsNeverWhollyUnderTheOverlay)
{
    // Every position the arrow keys reach from the start, with every walking
    // and swinging frame: some of the figure shows, at least minShare of it.
    constexpr double minShare = 0.4;
    const Picture overlay = readOverlay(), walk = readPicture("Avatar.bmp"),
                  swing = readPicture("avatar attacks.bmp");
    ASSERT_EQ(walk.w, 8 * 96);
    ASSERT_EQ(swing.w, 13 * 96);
    // Each frame as runs of opaque pixels per row, and its opaque box.
    struct Run {
        int16_t v, u0, u1;
    };
    struct Frame {
        std::vector<Run> runs;
        int u0 = 96, v0 = 96, u1 = -1, v1 = -1;
        long opaque = 0;
    };
    std::vector<Frame> frames;
    for (const Picture *sheet : {&walk, &swing})
        for (int i = 0; i < sheet->w / 96 * 8; ++i) {
            Frame f;
            const int sx = i % (sheet->w / 96) * 96, sy = i / (sheet->w / 96) * 96;
            for (int v = 0; v < 96; ++v)
                for (int u = 0; u < 96; ++u) {
                    if (sheet->at(sx + u, sy + v) == maskColour)
                        continue;
                    if (f.runs.empty() || f.runs.back().v != v || f.runs.back().u1 != u - 1)
                        f.runs.push_back({int16_t(v), int16_t(u), int16_t(u)});
                    else
                        f.runs.back().u1 = int16_t(u);
                    f.u0 = std::min(f.u0, u), f.v0 = std::min(f.v0, v), f.u1 = std::max(f.u1, u),
                    f.v1 = std::max(f.v1, v), ++f.opaque;
                }
            ASSERT_GT(f.opaque, 300) << "frame " << i;
            frames.push_back(f);
        }
    // Clear (not overlay) pixels: prefix sums along each row, and a table of
    // sums over boxes, over the world with a margin for the places off its
    // left edge.
    constexpr int m = 32, side = worldPixels + m + 96;
    std::vector<int32_t> rowSum(size_t(side) * (side + 1), 0);
    std::vector<int32_t> box(size_t(side + 1) * (side + 1), 0);
    auto clear = [&](int x, int y) {
        return x < 0 || y < 0 || x >= worldPixels || y >= worldPixels || overlay.at(x, y) == maskColour;
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int c = clear(x - m, y - m);
            rowSum[size_t(y) * (side + 1) + x + 1] = rowSum[size_t(y) * (side + 1) + x] + c;
            box[size_t(y + 1) * (side + 1) + x + 1] = box[size_t(y) * (side + 1) + x + 1] +
                                                      rowSum[size_t(y) * (side + 1) + x + 1];
        }
    auto boxClear = [&](int x0, int y0, int x1, int y1) { // inclusive, margin-shifted
        return box[size_t(y1 + 1) * (side + 1) + x1 + 1] - box[size_t(y0) * (side + 1) + x1 + 1] -
               box[size_t(y1 + 1) * (side + 1) + x0] + box[size_t(y0) * (side + 1) + x0];
    };
    const Positions reach = heroReachable();
    long places = 0, hidden = 0, short_ = 0;
    double worst = 1;
    int worstX = 0, worstY = 0, worstFrame = 0;
    for (int y = -Positions::margin; y < worldPixels; ++y)
        for (int x = -Positions::margin; x < worldPixels; ++x) {
            if (!reach.has(x, y))
                continue;
            ++places;
            const int px = x + m, py = y + m;
            for (size_t i = 0; i < frames.size(); ++i) {
                const Frame &f = frames[i];
                const int area = (f.u1 - f.u0 + 1) * (f.v1 - f.v0 + 1);
                if (boxClear(px + f.u0, py + f.v0, px + f.u1, py + f.v1) == area)
                    continue; // nothing of the overlay near him
                long seen = 0;
                for (const Run &r : f.runs) {
                    const int32_t *row = &rowSum[size_t(py + r.v) * (side + 1)];
                    seen += row[px + r.u1 + 1] - row[px + r.u0];
                }
                const double share = double(seen) / double(f.opaque);
                hidden += seen == 0;
                if (share < minShare && ++short_ <= 10)
                    std::printf("hero at (%d, %d), frame %zu: %.0f %% of him shows\n", x, y, i, share * 100);
                if (share < worst)
                    worst = share, worstX = x, worstY = y, worstFrame = int(i);
            }
        }
    std::printf("%ld places x %zu frames: %ld wholly under the overlay, %ld with less than %.0f %% showing; "
                "least shown %.1f %% at (%d, %d), frame %d\n",
                places, frames.size(), hidden, short_, minShare * 100, worst * 100, worstX, worstY, worstFrame);
    EXPECT_EQ(places, 615618);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(short_, 0);
}
