// test_world_map.cpp - the world picture shows the walk grid: every cell is
// read from its own pixels and judged by what heroGrid says must show there.
// What stands taller than a figure is drawn in three quarters: its south face
// rises where the hero's feet stop, and what is above that (roofs, wall tops,
// tree crowns) is also in the overlay the game draws over the figures.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#include "data_readers.h"
#include "footprint.h"
#include "sprites/overlay.h"
#include "world/walk_grids.h"

namespace
{

// A pixel of free ground is bright enough, coloured, and warm-to-green
// (earth, paving, sand, fields, grass) without glowing; obstacles are dark
// (trees, crags), grey (stone, boulders), roof-red or slate-blue, or glow
// (the lava in the crags' cracks, orange and yellow like no ground).
bool groundPixel(uint32_t c)
{
    const double r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double lum = 0.299 * r + 0.587 * g + 0.114 * b, sat = mx > 0 ? (mx - mn) / mx : 0;
    double h = 0;
    if (mx > mn) {
        if (mx == r)
            h = 60 * std::fmod((g - b) / (mx - mn), 6.0);
        else if (mx == g)
            h = 60 * ((b - r) / (mx - mn) + 2);
        else
            h = 60 * ((r - g) / (mx - mn) + 4);
    }
    if (h < 0)
        h += 360;
    return lum >= 92 && sat >= 0.2 && sat <= 0.75 && h >= 22 && h <= 150;
}

// The central 16 x 16 pixels of a cell, read one by one. A pixel within a
// cell's height under a top is in its shade: what holds the top up stands
// there (the trunks under the crowns, a wood's undergrowth), not ground.
struct CellRead {
    int ground = 0;     // read as free ground
    int covered = 0;    // under the overlay: a top (roof, wall walk, crown)
    int open = 0;       // neither covered nor in a top's shade
    int openGround = 0; // open, and read as free ground
};

CellRead readCell(const Picture &world, const Picture &overlay, int row, int column)
{
    CellRead read;
    for (int y = row * 32 + 8; y < row * 32 + 24; ++y)
        for (int x = column * 32 + 8; x < column * 32 + 24; ++x) {
            const bool ground = groundPixel(world.at(x, y)), covered = overlay.at(x, y) != maskColour;
            bool under = false;
            for (int d = 1; d <= 32 && y - d >= 0 && !under; ++d)
                under = overlay.at(x, y - d) != maskColour;
            read.ground += ground;
            read.covered += covered;
            read.open += !covered && !under;
            read.openGround += ground && !covered && !under;
        }
    return read;
}

// Something tall is drawn over cell (r, c): overlay in it or within a
// face's height above it (its face may hang down into the cell).
struct TallMarks {
    std::vector<bool> near = std::vector<bool>(size_t(gridRows) * gridColumns, false);
    explicit TallMarks(const Picture &overlay)
    {
        for (int y = 0; y < worldPixels; ++y)
            for (int x = 0; x < worldPixels; ++x)
                if (overlay.at(x, y) != maskColour)
                    for (int r = y / 32; r <= std::min(gridRows - 1, (y + 50) / 32); ++r)
                        near[size_t(r) * gridColumns + x / 32] = true;
    }
    bool at(int r, int c) const { return near[size_t(r) * gridColumns + c]; }
};

// The blocked cells in patches (4-connected), and whether any pixel of a
// patch's cells is in the overlay: a patch with no top at all is a pile of
// boulders, which lies on its own cells. (The dark lord's crags have no top
// of their own, but they adjoin the walls and woods round his arena: their
// patch has tops, and they stand on the plan as those do.)
struct Patches {
    std::vector<int> id = std::vector<int>(size_t(gridRows) * gridColumns, -1);
    std::vector<bool> top;
    explicit Patches(const Picture &overlay)
    {
        for (int r = 0; r < gridRows; ++r)
            for (int c = 0; c < gridColumns; ++c) {
                if (heroGrid[r][c] == '0' || at(r, c) >= 0)
                    continue;
                const int n = int(top.size());
                top.push_back(false);
                std::vector<std::pair<int, int>> stack{{r, c}};
                id[size_t(r) * gridColumns + c] = n;
                while (!stack.empty()) {
                    const auto [y, x] = stack.back();
                    stack.pop_back();
                    for (int v = y * 32; v < y * 32 + 32 && !top[size_t(n)]; ++v)
                        for (int u = x * 32; u < x * 32 + 32 && !top[size_t(n)]; ++u)
                            top[size_t(n)] = overlay.at(u, v) != maskColour;
                    const int dy[4] = {-1, 1, 0, 0}, dx[4] = {0, 0, -1, 1};
                    for (int k = 0; k < 4; ++k) {
                        const int ny = y + dy[k], nx = x + dx[k];
                        if (ny >= 0 && nx >= 0 && ny < gridRows && nx < gridColumns &&
                            heroGrid[ny][nx] != '0' && at(ny, nx) < 0) {
                            id[size_t(ny) * gridColumns + nx] = n;
                            stack.push_back({ny, nx});
                        }
                    }
                }
            }
    }
    int at(int r, int c) const { return id[size_t(r) * gridColumns + c]; }
    bool hasTop(int r, int c) const { return top[size_t(at(r, c))]; }
};

} // namespace

// Every cell is judged by what the picture must show there for the hero
// grid, in three quarters: what stands taller than a figure is drawn as seen
// from the south and above, its top (roof, wall walk, tree crowns) in the
// overlay too and over the free cells behind it, its foot in the free cell
// under it, where the hero's feet stop walking north into it; the dark
// lord's crags are low but stand on the same plan, and a pile of boulders
// lies on its own cells. A free cell whose centre is all but covered by tops
// (fewer than 32 open pixels) is judged by its tops alone.
TEST(WorldMap, CellsReadAsTheHeroGridSays)
{
    const Picture world = readPicture("worldMap.bmp"), overlay = readOverlay();
    ASSERT_EQ(world.w, worldPixels);
    ASSERT_EQ(world.h, worldPixels);
    const Patches patches(overlay);
    enum Rule { blocked, foot, pileFoot, open, ruleCount };
    const char *const says[ruleCount] = {
        "a blocked cell shows an obstacle, not free ground",
        "a free cell under something on the plan shows its foot, not free ground",
        "a free cell under a pile of boulders shows ground where no top covers it",
        "any other free cell shows ground where no top covers it",
    };
    int agree[ruleCount] = {}, differ[ruleCount] = {}, topsAlone = 0, strayTops = 0;
    int mostGround[ruleCount] = {};               // of the obstacle's cells
    double leastGround[ruleCount] = {1, 1, 1, 1}; // share of the open pixels, of the ground's cells
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridColumns; ++c) {
            const CellRead read = readCell(world, overlay, r, c);
            const bool northBlocked = r > 0 && heroGrid[r - 1][c] != '0';
            const Rule rule = heroGrid[r][c] != '0'                      ? blocked
                              : northBlocked && patches.hasTop(r - 1, c) ? foot
                              : northBlocked                             ? pileFoot
                                                                         : open;
            bool ok = true;
            if (rule == blocked || rule == foot) {
                ok = read.ground * 2 < 256;
                mostGround[rule] = std::max(mostGround[rule], read.ground);
            } else {
                // The tops over a free cell are those of something standing
                // at most two cells south of it.
                bool owned = read.covered == 0;
                for (int d = 1; d <= 2 && r + d < gridRows && !owned; ++d)
                    owned = heroGrid[r + d][c] != '0' && patches.hasTop(r + d, c);
                strayTops += !owned;
                if (read.open < 32) {
                    ++topsAlone;
                } else {
                    const double share = read.openGround / double(read.open);
                    ok = share >= 0.5;
                    leastGround[rule] = std::min(leastGround[rule], share);
                }
                if (!owned)
                    std::printf("cell (%d, %d): free, under %d pixels of tops, none of it standing south\n",
                                r, c, read.covered);
            }
            (ok ? agree : differ)[rule] += 1;
            if (!ok)
                std::printf(
                    "cell (%d, %d): %s, but %d of its 256 central pixels read as ground (%d of the %d "
                    "open ones), %d are under tops\n",
                    r, c, says[rule], read.ground, read.openGround, read.open, read.covered);
        }
    for (int k = 0; k < ruleCount; ++k) {
        if (k == blocked || k == foot)
            std::printf("%5d cells agree, %d differ (at most %d ground pixels): %s\n", agree[k], differ[k],
                        mostGround[k], says[k]);
        else
            std::printf("%5d cells agree, %d differ (at least %.0f %% of open pixels ground): %s\n", agree[k],
                        differ[k], 100 * leastGround[k], says[k]);
        EXPECT_EQ(differ[k], 0) << says[k];
    }
    std::printf("%d free cells judged by their tops alone; %d with tops of nothing south of them\n",
                topsAlone, strayTops);
    EXPECT_EQ(strayTops, 0);
}

TEST(WorldMap, NoCellIsAFlatFill)
{
    // Every cell has texture: its central pixels are not one colour.
    const Picture world = readPicture("worldMap.bmp");
    ASSERT_EQ(world.w, worldPixels);
    int flat = 0;
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridColumns; ++c) {
            uint32_t lo = 255, hi = 0;
            for (int y = r * 32 + 4; y < r * 32 + 28; ++y)
                for (int x = c * 32 + 4; x < c * 32 + 28; ++x) {
                    const uint32_t g = world.at(x, y) >> 8 & 255;
                    lo = std::min(lo, g), hi = std::max(hi, g);
                }
            flat += hi - lo < 12;
        }
    EXPECT_EQ(flat, 0);
}

TEST(WorldMap, NoSeamAlongTheCellGrid)
{
    // Across free ground, the step between pixels on either side of a cell
    // border is no larger than the step between pixels inside cells.
    // Cells with tall things drawn over them show no ground to compare.
    const Picture world = readPicture("worldMap.bmp");
    ASSERT_EQ(world.w, worldPixels);
    const TallMarks tall(readOverlay());
    double border = 0, inner = 0;
    long borderCount = 0, innerCount = 0;
    auto green = [&](int x, int y) { return double(world.at(x, y) >> 8 & 255); };
    for (int r = 0; r < gridRows; ++r)
        for (int c = 1; c < gridColumns; ++c) {
            if (heroGrid[r][c] != '0' || heroGrid[r][c - 1] != '0' ||
                enemyGrid[r][c] != enemyGrid[r][c - 1] || tall.at(r, c) || tall.at(r, c - 1))
                continue;
            for (int y = r * 32; y < r * 32 + 32; ++y) {
                border += std::fabs(green(c * 32, y) - green(c * 32 - 1, y)), ++borderCount;
                inner += std::fabs(green(c * 32 + 16, y) - green(c * 32 + 15, y)), ++innerCount;
            }
        }
    ASSERT_GT(borderCount, 1000);
    std::printf("mean step across cell borders %.2f, inside cells %.2f\n", border / borderCount,
                inner / innerCount);
    EXPECT_LT(border / borderCount, 1.25 * inner / innerCount);
}

// The overlay is the world's own pixels where it lies (drawn over an empty
// view it changes nothing), and there is enough of it to stand for every
// wood, house and wall.
TEST(WorldOverlay, CopiesTheWorldWhereItLies)
{
    const Picture world = readPicture("worldMap.bmp"), overlay = readOverlay();
    ASSERT_EQ(world.w, worldPixels);
    long opaque = 0, differ = 0;
    for (int y = 0; y < worldPixels; ++y)
        for (int x = 0; x < worldPixels; ++x)
            if (overlay.at(x, y) != maskColour) {
                ++opaque;
                differ += overlay.at(x, y) != world.at(x, y);
            }
    std::printf("overlay: %ld pixels (%.1f %% of the world), %ld unlike the world\n", opaque,
                100.0 * opaque / (double(worldPixels) * worldPixels), differ);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(opaque, long(worldPixels) * worldPixels / 20);
}

// Walking north into something tall, the hero's feet stop on its drawn foot
// (within 4 pixels), and nothing of the overlay lies where he then stands.
// Every reachable stop under a blocked cell that has overlay over it counts;
// a low thing (a boulder pile, the crags) has none and is skipped.
TEST(WorldOverlay, FeetStopAtTheDrawnFootAndTheOverlayMissesAFigureInFront)
{
    const Picture world = readPicture("worldMap.bmp"), overlay = readOverlay(),
                  hero = readPicture("Avatar.bmp");
    ASSERT_EQ(world.w, worldPixels);
    ASSERT_EQ(hero.w, 8 * 96);
    // The hero facing north (row 1 of his sheet): his highest and lowest rows.
    int heroTop = 96, heroBottom = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 8 * 96; ++x)
            if (hero.at(x, 96 + y) != maskColour)
                heroTop = std::min(heroTop, y), heroBottom = std::max(heroBottom, y);
    const Positions reach = heroReachable();
    auto mean = [&](int x0, int y) {
        double r = 0, g = 0, b = 0;
        for (int x = x0; x < x0 + 16; ++x)
            r += world.at(x, y) >> 16 & 255, g += world.at(x, y) >> 8 & 255, b += world.at(x, y) & 255;
        return std::array<double, 3>{r / 16, g / 16, b / 16};
    };
    int checked = 0, footFar = 0, covered = 0, worst = 0;
    // Only stops in the open count: the ground under and south of him free
    // for four cells (what stands there would rise in front of him).
    auto open = [&](int r, int c) {
        for (int dr = 1; dr <= 4; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if (r + dr >= gridRows || c + dc < 0 || c + dc >= gridColumns ||
                    heroGrid[r + dr][c + dc] != '0')
                    return false;
        return true;
    };
    for (int r = 2; r + 3 < gridRows; ++r)
        for (int c = 1; c < gridColumns; ++c) {
            if (heroGrid[r][c] == '0' || !open(r, c))
                continue;
            // The stop: a reachable position whose reference cell is (r + 1,
            // c), in the top step of 4 pixels of that cell.
            const int py = r * 32 + 28;
            bool stands = false;
            for (int x = c * 32 - 32; x < c * 32; x += 4)
                stands = stands || reach.has(x, py);
            if (!stands)
                continue;
            const int x0 = c * 32 + 8;
            bool tall = false;
            for (int y = r * 32 - 64; y < r * 32 + 32 && !tall; ++y)
                for (int x = x0; x < x0 + 16 && !tall; ++x)
                    tall = overlay.at(x, y) != maskColour;
            if (!tall)
                continue;
            ++checked;
            const int feet = py + heroBottom, head = py + heroTop;
            bool hidden = false;
            for (int y = head; y <= feet && !hidden; ++y)
                for (int x = x0; x < x0 + 16 && !hidden; ++x)
                    hidden = overlay.at(x, y) != maskColour;
            covered += hidden;
            if (hidden)
                std::printf("cell (%d, %d): the overlay covers a figure standing in front\n", r, c);
            // The drawn foot: the lowest row above the ground he stands on
            // that is clearly not that ground.
            const std::array<double, 3> ground = mean(x0, feet + 12);
            int foot = -1;
            for (int y = feet + 2; y >= feet - 24 && foot < 0; --y) {
                const std::array<double, 3> m = mean(x0, y);
                if (std::fabs(m[0] - ground[0]) + std::fabs(m[1] - ground[1]) + std::fabs(m[2] - ground[2]) >
                    60)
                    foot = y;
            }
            const int off = foot < 0 ? 99 : std::abs(foot - feet);
            worst = std::max(worst, off);
            if (off > 4) {
                if (++footFar <= 10)
                    std::printf("cell (%d, %d): feet at %d, drawn foot at %d\n", r, c, feet, foot);
            }
        }
    std::printf("%d stops under tall things: %d with the drawn foot more than 4 px away (worst %d), %d under "
                "the overlay\n",
                checked, footFar, worst, covered);
    EXPECT_GT(checked, 100);
    EXPECT_EQ(footFar, 0);
    EXPECT_EQ(covered, 0);
}

namespace
{

double luminance(uint32_t c)
{
    return 0.299 * (c >> 16 & 255) + 0.587 * (c >> 8 & 255) + 0.114 * (c & 255);
}

// Where the outline crosses a short span across a grid line: the span's
// strongest step of brightness, the picture smoothed over five pixels along
// the line so that the texture of leaves and grass does not count as an
// edge. `along(t)` is the span's t-th pixel; returns the index of the pixel
// after the step, or -1 where the span has no clear edge at all.
template <class At> int strongestStep(At along, int length)
{
    int best = -1;
    double most = 12; // a real edge, not texture
    double last = along(0);
    for (int t = 1; t < length; ++t) {
        const double v = along(t);
        if (std::fabs(v - last) > most)
            most = std::fabs(v - last), best = t;
        last = v;
    }
    return best;
}

} // namespace

// A wood's outline (the undergrowth, the trunks and the crowns over them, as
// the world and its overlay show them together) wanders: along no grid line
// bordering a wood does it run straight on (or within a crown's rim of) the
// line for more than three cells. Each border between a wood cell and a free
// cell is read across, row by row (or column by column): the outline there is
// the strongest edge near the line.
TEST(WorldMap, WoodOutlinesWanderOffTheGridLines)
{
    const Picture world = readPicture("worldMap.bmp"), overlay = readOverlay();
    ASSERT_EQ(world.w, worldPixels);
    // A wood cell: a blocked cell whose tops (its own, and the crowns of its
    // trees standing up to two cells over it) are mostly leaves, green.
    std::vector<bool> woods(size_t(gridRows) * gridColumns, false);
    long woodCells = 0;
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridColumns; ++c) {
            if (heroGrid[r][c] == '0')
                continue;
            long tops = 0, green = 0;
            for (int y = std::max(0, r * 32 - 64); y < r * 32 + 32; ++y)
                for (int x = c * 32; x < c * 32 + 32; ++x)
                    if (const uint32_t p = overlay.at(x, y); p != maskColour) {
                        const int red = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
                        ++tops, green += g > red && g > b;
                    }
            woods[size_t(r) * gridColumns + c] = tops > 0 && green > tops * 4 / 5;
            woodCells += woods[size_t(r) * gridColumns + c];
        }
    auto wood = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < gridRows && c < gridColumns && woods[size_t(r) * gridColumns + c];
    };
    auto freeCell = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < gridRows && c < gridColumns && heroGrid[r][c] == '0';
    };
    // Pixels across the line read each way, pixels along it smoothed each
    // way, and how near the line the outline runs straight along it: a
    // crown's rim poking a pixel or two over a ruler-straight edge does not
    // make it wander.
    constexpr int reach = 8, smear = 2, hug = 3;
    // The longest run of pixels along a line, among those marked in
    // `borders`, that have the outline within `hug` pixels of the line.
    long worstRun = 0, onLine = 0, bordering = 0;
    int worstX = 0, worstY = 0;
    auto trace = [&](bool vertical, int line, const std::vector<bool> &borders) {
        long run = 0;
        for (int t = 0; t < worldPixels; ++t) {
            bool on = false;
            if (borders[size_t(t)] && t >= smear && t + smear < worldPixels) {
                ++bordering;
                auto at = [&](int k) {
                    double sum = 0;
                    for (int s = -smear; s <= smear; ++s)
                        sum += vertical ? luminance(world.at(line - reach + k, t + s))
                                        : luminance(world.at(t + s, line - reach + k));
                    return sum / (2 * smear + 1);
                };
                on = std::abs(strongestStep(at, 2 * reach) - reach) <= hug;
            }
            onLine += on;
            run = on ? run + 1 : 0;
            if (run > worstRun)
                worstRun = run, worstX = vertical ? line : t, worstY = vertical ? t : line;
        }
    };
    // Vertical lines x = 32 k, bordering a wood on one side, from half a cell
    // above its cell (its face rises there) to half a cell below it (its
    // plan reaches there), and open ground on the other: no blocked cell in
    // that column whose face or top could be drawn at that height.
    auto openColumn = [&](int c, int y) {
        for (int r = std::max(0, (y - 70) / 32); r <= std::min(gridRows - 1, (y + 44) / 32); ++r)
            if (!freeCell(r, c))
                return false;
        return true;
    };
    for (int k = 1; k < gridColumns; ++k) {
        std::vector<bool> borders(worldPixels, false);
        for (int r = 0; r < gridRows; ++r)
            for (int y = std::max(0, r * 32 - 16); y < std::min(worldPixels, r * 32 + 48); ++y)
                if ((wood(r, k - 1) && openColumn(k, y)) || (wood(r, k) && openColumn(k - 1, y)))
                    borders[size_t(y)] = true;
        trace(true, k * 32, borders);
    }
    // Horizontal lines y = 32 r, along the north and south edges of the woods.
    for (int k = 1; k < gridRows; ++k) {
        std::vector<bool> borders(worldPixels, false);
        for (int c = 0; c < gridColumns; ++c)
            if ((wood(k - 1, c) && freeCell(k, c)) || (wood(k, c) && freeCell(k - 1, c)))
                for (int x = c * 32; x < c * 32 + 32; ++x)
                    borders[size_t(x)] = true;
        trace(false, k * 32, borders);
    }
    std::printf(
        "%ld wood cells; of %ld pixels of grid line bordering them, %ld have the outline on the line; "
        "longest straight run %ld px, ending at (%d, %d)\n",
        woodCells, bordering, onLine, worstRun, worstX, worstY);
    EXPECT_GT(woodCells, 300);
    EXPECT_LE(worstRun, 96);
}
