// world.cpp - the 3200 x 3200 world picture, painted cell for cell from the two
// walk grids. Cells the hero cannot enter become obstacles with volume (houses,
// stone walls, trees, boulders, the volcanic crags around the dark lord's
// arena); cells only the hero may walk become made ground (paving, paths,
// tilled fields, the sandy southern road); the rest is wild grass and earth.
// Every pixel is a pure function of its position, so rows paint in parallel.

#include <algorithm>
#include <array>
#include <thread>

#include "art.h"
#include "places.h"
#include "world/walk_grids.h"

namespace
{

enum Ground : uint8_t { gGrass, gStreet, gPath, gField, gSand, gAsh };
enum Obstacle : uint8_t { oNone, oHouse, oWall, oForest, oRock, oCrag };

enum TreeKind : uint8_t { tOak, tFir, tBirch };

struct Crown {
    float x, y, r;
    uint32_t seed;
    TreeKind kind = tOak;
};

constexpr int N = gridRows;

// A stretch of plan taken away so that a villager or a jewel stands clear of
// what rises round it: for a villager, a porch cut into the front of a house
// or wall, its back face rising behind him with a door in it; for a jewel, a
// gap in a wall's far side, so that no top is drawn over it.
struct Cut {
    int x0, x1, py0, py1; // plan pixels, inclusive
    bool porch;
    int doorX0, doorX1; // the door behind a villager
};

struct Cells {
    std::vector<Cut> cuts;
    bool blocked[N][N];
    Ground ground[N][N];
    Obstacle kind[N][N];
    int component[N][N];
    int runRow0[N][N], runRow1[N][N], runCol0[N][N], runCol1[N][N];
    std::vector<Crown> crowns[N][N];
    std::vector<float> roofHeight; // village plan pixels: distance to the roof's edge
    std::vector<int> doorColumn;   // per component: the column of a house's door
};

constexpr int villageW = 32 * 32, villageH = 58 * 32;

// Three quarters. What stands taller than a figure (houses, walls, woods) is
// drawn as seen from the south and above: its plan on the ground is its
// blocked cells stretched footExtent pixels south, because the walk probes
// stop the feet one cell short of a blocked cell (a figure walking north stops
// with its feet at the bottom of the free cell under it). A point of height z over
// plan point (x, py) is drawn at (x, py - z): the south face rises from the
// plan's south edge, where the feet stop, and the top (roof, battlements,
// forest floor) is the plan moved up by the face's height. Whatever rises
// higher than a figure standing in front at the stop line (roofs, wall tops,
// tree crowns) is also written to the overlay the game draws over the figures.
constexpr int footExtent = 38;  // the hero's lowest pixel when a blocked cell stops him
constexpr int houseHeight = 44; // face height, pixels: a figure is at most 41
constexpr int wallHeight = 44;
constexpr int hedgeHeight = 14; // the undergrowth under the trees of a wood
constexpr int crownLift = 42;   // a crown's lowest pixel over its trunk's foot
constexpr int tallestThing = 44;

constexpr int cragHeight = 10; // the dark lord's crags are low, but stand where the feet stop too

bool isTall(Obstacle k)
{
    return k == oHouse || k == oWall || k == oForest;
}

bool onPlan(Obstacle k)
{
    return isTall(k) || k == oCrag;
}

int heightOf(Obstacle k)
{
    return k == oForest ? hedgeHeight : k == oHouse ? houseHeight : k == oCrag ? cragHeight : wallHeight;
}

bool inBossBox(int r, int c)
{
    return r >= 73 && r <= 92 && c >= 69 && c <= 94;
}

// The cut that takes plan point (x, py) away, if any.
const Cut *cutAt(const Cells &m, int x, int py)
{
    for (const Cut &k : m.cuts)
        if (x >= k.x0 && x <= k.x1 && py >= k.py0 && py <= k.py1)
            return &k;
    return nullptr;
}

// The cell whose plan holds ground point (x, py), or -1, as the grid's
// columns give it: a tall cell's plan reaches footExtent pixels past its
// south edge.
int gridPlanRow(const Cells &m, int x, int py)
{
    if (x < 0 || py < 0 || x >= N * 32 || py >= N * 32)
        return -1;
    const int c = x / 32;
    for (int r = py / 32; r >= 0 && py < r * 32 + 32 + footExtent; --r)
        if (onPlan(m.kind[r][c]))
            return r;
    return -1;
}

constexpr int woodWander = 7; // how far a wood's side strays from its cells' border, either way

// How far east of the grid line x = b a wood's side runs at plan row py: it
// swings from one side of the line to the other every 20 to 34 pixels,
// 4 to 7 pixels out each time, ragged with leaves, so it never follows the
// line. Into a gap one cell wide the wood only draws back (`inward` gives
// that direction), so that the gap stays as wide as it is walked.
int woodSide(int b, int py, int inward)
{
    const float t = (py + 40 * hashUnit(b, 0, 171)) / (20 + 14 * hashUnit(b, 1, 171));
    const int k = int(std::floor(t));
    const float f = t - k, w = f * f * (3 - 2 * f);
    auto swing = [&](int i) {
        const float a = 4 + 3.5f * hashUnit(b, i, 172);
        return (i & 1) ? a : -a;
    };
    float s = swing(k) + (swing(k + 1) - swing(k)) * w;
    s += 2.f * (hashUnit(b, py / 3, 173) - 0.5f);
    if (inward != 0) // never back on the line where the swing turns
        s = inward * (4 + 0.5f * std::fabs(s));
    return std::clamp(int(std::lround(s)), -woodWander, woodWander);
}

// The cell whose plan holds ground point (x, py), or -1, before the cuts.
// Where a wood's or a cliff's side borders open ground, the border wanders
// off the grid line, and a cliff's north edge draws back from its line
// unevenly; everything else keeps to the grid's cells.
int rawPlanRow(const Cells &m, int x, int py)
{
    if (x < 0 || py < 0 || x >= N * 32 || py >= N * 32)
        return -1;
    auto wanders = [](Obstacle k) { return k == oForest || k == oCrag; };
    int row = -2;
    const int b = (x + 16) / 32 * 32;
    if (b > 0 && b < N * 32 && std::abs(x - b) <= woodWander) {
        const int west = gridPlanRow(m, b - 1, py), east = gridPlanRow(m, b, py);
        const int cw = b / 32 - 1, ce = b / 32, r = py / 32;
        const bool woodWest = west >= 0 && wanders(m.kind[west][cw]) && east < 0 && !m.blocked[r][ce];
        const bool woodEast = east >= 0 && wanders(m.kind[east][ce]) && west < 0 && !m.blocked[r][cw];
        if (woodWest || woodEast) {
            // A gap one cell wide: the free cell's far side is blocked too.
            const int far = woodWest ? ce + 1 : cw - 1;
            const bool gap = far >= 0 && far < N && m.blocked[r][far];
            const int edge = b + woodSide(b, py, !gap ? 0 : woodWest ? -1 : 1);
            row = x < edge ? west : east;
        }
    }
    if (row == -2)
        row = gridPlanRow(m, x, py);
    const int c = x / 32;
    if (row > 0 && m.kind[row][c] == oCrag && !m.blocked[row - 1][c] && !onPlan(m.kind[row - 1][c]) &&
        py - row * 32 < 6.5f * valueNoise(x / 11.f, float(row), 174))
        return -1;
    return row;
}

// The same, with the cuts taken away.
int planRow(const Cells &m, int x, int py)
{
    return cutAt(m, x, py) ? -1 : rawPlanRow(m, x, py);
}

Obstacle planKind(const Cells &m, int x, int py)
{
    const int r = planRow(m, x, py);
    if (r < 0)
        return oNone;
    // Only a wood's or a cliff's wandering side reaches over a column whose
    // own cell is not on the plan: it is the kind beside.
    const int c = x / 32;
    if (onPlan(m.kind[r][c]))
        return m.kind[r][c];
    return c > 0 && onPlan(m.kind[r][c - 1]) ? m.kind[r][c - 1] : m.kind[r][std::min(N - 1, c + 1)];
}

// ---------------------------------------------------------------- layout

// The opaque box of a picture: x0, y0, x1, y1 (inclusive).
std::array<int, 4> opaqueBox(const Image &im)
{
    std::array<int, 4> b{im.w, im.h, -1, -1};
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            if (im.at(x, y) != magenta)
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
}

constexpr int porchBack = 6;  // the back face's foot, pixels behind a villager's feet
constexpr int porchSide = 7;  // room beside him
constexpr int doorHeight = 36; // the door behind him: taller than any villager

// Every villager stands on a porch cut into what he stands in, as deep as
// that reaches south; every jewel has the plan taken away behind it as far
// as a top drawn over it could come from.
void placeCuts(Cells &m)
{
    m.cuts.clear();
    for (int i = 0; i < villagerPlaceCount; ++i) {
        const std::array<int, 4> b = opaqueBox(paintVillager(i));
        const int x = villagerPlaces[i].x, feet = villagerPlaces[i].y + std::min(b[3], standingH - 1);
        Cut k{x + b[0] - porchSide, x + std::min(b[2], standingW - 1) + porchSide, feet - porchBack, feet, true,
              x + b[0] - 2, x + std::min(b[2], standingW - 1) + 2};
        for (int px = k.x0; px <= k.x1; ++px) {
            int py = feet - porchBack;
            while (rawPlanRow(m, px, py) >= 0)
                ++py;
            k.py1 = std::max(k.py1, py - 1);
        }
        m.cuts.push_back(k);
    }
    const std::array<int, 4> j = opaqueBox(paintJewel());
    for (const FixedPlace &p : jewelPlaces) {
        const int x0 = p.x + j[0], x1 = p.x + std::min(j[2], standingW - 1);
        const int y0 = p.y + j[1], y1 = p.y + std::min(j[3], standingH - 1);
        m.cuts.push_back({x0 - 3, x1 + 3, y0, y1 + tallestThing + 3, false, 0, -1});
    }
}

void classify(Cells &m)
{
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            m.blocked[r][c] = heroGrid[r][c] != '0';
    auto blocked = [&](int r, int c) { return r >= 0 && c >= 0 && r < N && c < N && m.blocked[r][c]; };
    // Runs of blocked cells through every blocked cell.
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            if (!m.blocked[r][c])
                continue;
            int a = c, b = c, u = r, d = r;
            while (blocked(r, a - 1))
                --a;
            while (blocked(r, b + 1))
                ++b;
            while (blocked(u - 1, c))
                --u;
            while (blocked(d + 1, c))
                ++d;
            m.runCol0[r][c] = a, m.runCol1[r][c] = b, m.runRow0[r][c] = u, m.runRow1[r][c] = d;
        }
    // Components, for roof colours and the size of rock piles.
    std::vector<int> sizes;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            m.component[r][c] = -1;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            if (!m.blocked[r][c] || m.component[r][c] >= 0)
                continue;
            const int id = int(sizes.size());
            std::vector<std::pair<int, int>> stack{{r, c}};
            m.component[r][c] = id;
            int size = 0;
            while (!stack.empty()) {
                auto [y, x] = stack.back();
                stack.pop_back();
                ++size;
                const int dy[4] = {-1, 1, 0, 0}, dx[4] = {0, 0, -1, 1};
                for (int k = 0; k < 4; ++k)
                    if (blocked(y + dy[k], x + dx[k]) && m.component[y + dy[k]][x + dx[k]] < 0) {
                        m.component[y + dy[k]][x + dx[k]] = id;
                        stack.push_back({y + dy[k], x + dx[k]});
                    }
            }
            sizes.push_back(size);
        }
    // A line of blocked cells one cell wide is a wall.
    auto thinAt = [&](int r, int c) {
        const int h = m.runCol1[r][c] - m.runCol0[r][c] + 1, v = m.runRow1[r][c] - m.runRow0[r][c] + 1;
        return (v == 1 && h >= 3) || (h == 1 && v >= 3);
    };
    // Out in the wild, only where most of the line it lies on is one cell
    // wide: a single cell of a wood's ragged edge is part of the wood, not a
    // stone post standing among its trees.
    auto wallLine = [&](int r, int c) {
        const bool across = m.runCol1[r][c] > m.runCol0[r][c];
        int thinCells = 0, cells = 0;
        if (across)
            for (int x = m.runCol0[r][c]; x <= m.runCol1[r][c]; ++x)
                ++cells, thinCells += thinAt(r, x);
        else
            for (int y = m.runRow0[r][c]; y <= m.runRow1[r][c]; ++y)
                ++cells, thinCells += thinAt(y, c);
        return thinCells * 2 > cells;
    };
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            const bool enemyBlocked = enemyGrid[r][c] != '0';
            if (!m.blocked[r][c]) {
                m.kind[r][c] = oNone;
                if (inBossBox(r, c)) // the arena's floor runs up to the foot of its cliffs
                    m.ground[r][c] = gAsh;
                else if (!enemyBlocked)
                    m.ground[r][c] = gGrass;
                else if (r >= 92)
                    m.ground[r][c] = gSand;
                else if (r <= 55 && c <= 31)
                    m.ground[r][c] = gStreet;
                else if (c >= 65 && r >= 46 && r <= 91 && !(c >= 79 && c <= 84) && !inBossBox(r, c))
                    m.ground[r][c] = gField;
                else
                    m.ground[r][c] = gPath;
                continue;
            }
            const bool thin = thinAt(r, c);
            if (inBossBox(r, c))
                m.kind[r][c] = oCrag;
            else if (r <= 55 && c <= 31)
                m.kind[r][c] = thin ? oWall : oHouse;
            else if ((c >= 32 && c <= 64 && r <= 91) || r == 91 || (thin && wallLine(r, c)))
                m.kind[r][c] = oWall;
            else
                m.kind[r][c] = sizes[m.component[r][c]] <= 6 ? oRock : oForest;
        }
    // Under an obstacle lies the ground most of its free neighbours show.
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            if (!m.blocked[r][c])
                continue;
            int votes[6] = {};
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int y = r + dr, x = c + dc;
                    if (y >= 0 && x >= 0 && y < N && x < N && !m.blocked[y][x])
                        ++votes[m.ground[y][x]];
                }
            int best = gGrass;
            for (int g = 0; g < 6; ++g)
                if (votes[g] > votes[best])
                    best = g;
            m.ground[r][c] = Ground(best);
        }
    placeCuts(m);
    // Each house has one door, in the middle of its southernmost face.
    m.doorColumn.assign(sizes.size(), -1);
    {
        std::vector<int> southRow(sizes.size(), -1), first(sizes.size(), 0), last(sizes.size(), 0);
        for (int r = 0; r + 1 < N; ++r)
            for (int c = 0; c < N; ++c) {
                if (m.kind[r][c] != oHouse || m.blocked[r + 1][c])
                    continue;
                const int id = m.component[r][c];
                if (r > southRow[id])
                    southRow[id] = r, first[id] = c, last[id] = c;
                else if (r == southRow[id])
                    last[id] = c;
            }
        for (size_t id = 0; id < sizes.size(); ++id)
            if (southRow[id] >= 0) {
                int c = (first[id] + last[id]) / 2;
                while (c > first[id] && m.blocked[southRow[id] + 1][c]) // the run may have gaps
                    --c;
                m.doorColumn[id] = c;
            }
    }
    // Roofs: a chamfer distance from every roof pixel of the plan to the
    // nearest pixel that is not roof of the same house gives hipped roofs of
    // any outline.
    auto roofOwner = [&](int x, int y) { return m.component[planRow(m, x, y)][x / 32]; };
    m.roofHeight.assign(size_t(villageW) * villageH, 0);
    for (int y = 0; y < villageH; ++y)
        for (int x = 0; x < villageW; ++x)
            if (planKind(m, x, y) == oHouse)
                m.roofHeight[size_t(y) * villageW + x] = 1e6f;
    auto relax = [&](int x, int y, int dx, int dy, float step) {
        const int nx = x + dx, ny = y + dy;
        float &h = m.roofHeight[size_t(y) * villageW + x];
        const float other =
            (nx < 0 || ny < 0 || nx >= villageW || ny >= villageH ||
             m.roofHeight[size_t(ny) * villageW + nx] <= 0 || roofOwner(nx, ny) != roofOwner(x, y))
                ? 0.f
                : m.roofHeight[size_t(ny) * villageW + nx];
        h = std::min(h, other + step);
    };
    for (int y = 0; y < villageH; ++y)
        for (int x = 0; x < villageW; ++x)
            if (m.roofHeight[size_t(y) * villageW + x] > 0) {
                relax(x, y, -1, 0, 1), relax(x, y, 0, -1, 1);
                relax(x, y, -1, -1, 1.4142f), relax(x, y, 1, -1, 1.4142f);
            }
    for (int y = villageH - 1; y >= 0; --y)
        for (int x = villageW - 1; x >= 0; --x)
            if (m.roofHeight[size_t(y) * villageW + x] > 0) {
                relax(x, y, 1, 0, 1), relax(x, y, 0, 1, 1);
                relax(x, y, 1, 1, 1.4142f), relax(x, y, -1, 1, 1.4142f);
            }
    // Tree crowns and boulders: two per cell, never reaching more than a few
    // pixels over a free neighbour.
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            if (m.kind[r][c] != oForest && m.kind[r][c] != oRock)
                continue;
            const int count = m.kind[r][c] == oForest ? 3 : 4;
            for (int k = 0; k < count; ++k) {
                const uint32_t s = hash3(c, r, 900 + k);
                Crown cr;
                cr.x = c * 32.f + 5 + 22 * hashUnit(c, r, 910 + k);
                cr.y = r * 32.f + 5 + 22 * hashUnit(c, r, 920 + k);
                cr.r = m.kind[r][c] == oForest ? 12 + 7 * hashUnit(c, r, 930 + k)
                                               : 9 + 6 * hashUnit(c, r, 930 + k);
                cr.seed = s;
                if (m.kind[r][c] == oForest) {
                    // Each stretch of country grows its own trees: broad oaks,
                    // dark firs or light small birches, a few of another kind
                    // among them, and its own size of crown.
                    const int zr = r / 18, zc = c / 18;
                    const TreeKind zone = TreeKind(hash3(zc, zr, 950) % 3);
                    cr.kind = hashUnit(c, r, 960 + k) < 0.8f ? zone : TreeKind(hash3(c, r, 970 + k) % 3);
                    const float grow = 0.85f + 0.3f * hashUnit(zc, zr, 951);
                    cr.r = (cr.kind == tOak   ? 12 + 7 * hashUnit(c, r, 930 + k)
                            : cr.kind == tFir ? 9 + 5 * hashUnit(c, r, 930 + k)
                                              : 9 + 4 * hashUnit(c, r, 930 + k)) *
                           grow;
                    // The wood's north row is broad-crowned and full, so that
                    // its crowns cover the forest floor rising behind it.
                    if (r > 0 && !m.blocked[r - 1][c]) {
                        cr.kind = cr.kind == tFir ? tOak : cr.kind;
                        cr.r = 12 + 7 * hashUnit(c, r, 930 + k);
                    }
                }
                float room = 1e9f; // distance to the nearest free cell
                if (m.kind[r][c] == oForest) {
                    // A tree stands on the forest floor, its foot at (x, y); a
                    // front row stands in the plan's stretch south of the
                    // cell. Its crown rises over the trunk and may lean
                    // sideways over a free cell beside the wood, each tree
                    // its own way, though never into the middle of that cell;
                    // beside a gap one cell wide, each draws back its own way.
                    if (r + 1 < N && !isTall(m.kind[r + 1][c]))
                        cr.y += 32;
                    for (int dc = -1; dc <= 1; dc += 2) {
                        const int x = c + dc;
                        if (x < 0 || x >= N || m.blocked[r][x])
                            continue;
                        const bool gap = x + dc >= 0 && x + dc < N && m.blocked[r][x + dc];
                        const float lean = (gap ? -1 : 1) * (2 + 5 * hashUnit(c, r, 940 + k));
                        room = std::min(room, lean - 3 + (dc < 0 ? cr.x - c * 32.f : (c + 1) * 32.f - cr.x));
                    }
                } else
                    for (int dr = -2; dr <= 2; ++dr)
                        for (int dc = -2; dc <= 2; ++dc) {
                            const int y = r + dr, x = c + dc;
                            if (y < 0 || x < 0 || y >= N || x >= N || m.blocked[y][x])
                                continue;
                            const float ex = std::max({x * 32.f - cr.x, 0.f, cr.x - (x * 32.f + 32)});
                            const float ey = std::max({y * 32.f - cr.y, 0.f, cr.y - (y * 32.f + 32)});
                            room = std::min(room, std::hypot(ex, ey));
                        }
                cr.r = std::min(cr.r, room + 3);
                if (cr.r < 5)
                    continue;
                // No tree rises out of a wall or a roof: none whose crown or
                // trunk would be drawn over the top of one standing behind it.
                bool overTop = false;
                if (m.kind[r][c] == oForest) {
                    const float cy = cr.y - crownLift - cr.r;
                    for (int k2 = 0; k2 < 12 && !overTop; ++k2) {
                        const float a = float(k2) * float(M_PI) / 4, f = k2 < 8 ? 0.9f : 0;
                        const float px = cr.x + f * cr.r * std::cos(a);
                        const float py =
                            k2 < 8 ? cy + f * cr.r * std::sin(a) : cy + (cr.y - cy) * (k2 - 8) / 4.f;
                        for (int z = 0; z <= tallestThing && !overTop; z += 4) {
                            const Obstacle o = planKind(m, int(px), int(py) + z);
                            overTop = (o == oWall || o == oHouse) && z >= heightOf(o) - 4;
                        }
                    }
                }
                if (!overTop)
                    m.crowns[r][c].push_back(cr);
            }
        }
}

// ---------------------------------------------------------------- ground

const Col grassDark = hex(0x468231), grassLight = hex(0x79A844);

// Pebbles and crumbs on bare earth, drawn pixel by pixel: on a jittered
// lattice of 7 x 7 pixel spots some hold a pebble of one to three pixels
// across, lit on its north-west side, its shadow to the south-east; dark
// crumbs and pale grains between.
Col earthDetail(Col c, int x, int y, uint32_t seed)
{
    const int tx = int(std::floor(x / 7.f)), ty = int(std::floor(y / 7.f));
    for (int j = -1; j <= 0; ++j)
        for (int i = -1; i <= 0; ++i) {
            const int cx = tx + i, cy = ty + j;
            if (hashUnit(cx, cy, seed) > 0.22f)
                continue;
            const float px = cx * 7 + 1 + 5 * hashUnit(cx, cy, seed + 1),
                        py = cy * 7 + 1 + 5 * hashUnit(cx, cy, seed + 2);
            const float r = 0.8f + 1.1f * hashUnit(cx, cy, seed + 3);
            const float dx = x + 0.5f - px, dy = y + 0.5f - py;
            static const Col stones[3] = {hex(0xC8BBA0), hex(0xA8A294), hex(0xB89C78)};
            const Col stone = stones[hash3(cx, cy, seed + 4) % 3];
            if (dx * dx + dy * dy < r * r)
                return stone * (dx + dy < -0.6f ? 1.12f : dx + dy > 0.8f ? 0.84f : 1.f);
            const float sx = dx - 1, sy = dy - 1;
            if (sx * sx + sy * sy < r * r)
                c = c * 0.72f; // the pebble's shadow
        }
    const float speck = hashUnit(x, y, seed + 5);
    if (speck < 0.05f)
        return c * 0.7f;
    if (speck > 0.96f)
        return c * 1.15f;
    return c;
}

Col paintGrass(int x, int y)
{
    const float big = fractal(x / 110.f, y / 110.f, 3, 11);
    Col c = mix(grassDark, grassLight, smooth(0.25f, 0.75f, big));
    // Patches of a few shades, not a smooth blur: the shade steps, dithered
    // pixel by pixel where it changes.
    const float mid = fractal(x / 14.f, y / 14.f, 2, 12) + 0.12f * (hashUnit(x, y, 22) - 0.5f);
    c = c * (mid < 0.42f ? 0.9f : mid < 0.58f ? 0.99f : 1.07f);
    // Tufts: on a jittered lattice of 5 x 6 pixel spots, most hold a tuft
    // of one-pixel blades rising from a root in shade, lit at the tips.
    const int tx = int(std::floor(x / 5.f)), ty = int(std::floor(y / 6.f));
    float blade = 1;
    for (int j = 0; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = tx + i, cy = ty + j;
            if (hashUnit(cx, cy, 23) < 0.25f)
                continue;
            const int rx = cx * 5 + int(5 * hashUnit(cx, cy, 24)),
                      ry = cy * 6 + int(6 * hashUnit(cx, cy, 25));
            const int h = 2 + int(3 * hashUnit(cx, cy, 26));
            const int lean = int(3 * hashUnit(cx, cy, 27)) - 1; // the side blades' lean
            const int dx = x - rx, up = ry - y;
            if (dx == 0 && up >= 0 && up < h)
                blade = std::max(blade, up == h - 1 ? 1.3f : 1.18f);
            else if ((dx == -1 || dx == 1) && up >= 1 && up < h - 1 + (dx == lean))
                blade = std::max(blade, 1.12f);
            else if (dx == 0 && up == -1 && blade == 1)
                blade = 0.82f; // the root's shade
        }
    c = c * blade;
    // Bare earth in wide soft patches.
    const float earth = fractal(x / 170.f + 40, y / 170.f, 3, 14);
    const float e = smooth(0.625f, 0.645f, earth + 0.08f * (mid - 0.5f) + 0.03f * hashUnit(x / 2, y / 2, 18));
    if (e > 0) {
        // Crisp grains and crumbs of earth, as sharp as the figures.
        Col dirt = mix(hex(0x86683F), hex(0xAC8E62), hashUnit(x / 2, y / 2, 15));
        dirt = earthDetail(dirt * (0.9f + 0.16f * hashUnit(x, y, 21)), x, y, 16);
        c = mix(c, dirt, e);
    }
    // Flowers, a few per patch of meadow.
    const int fx = x / 9, fy = y / 9;
    const float f = hashUnit(fx, fy, 17);
    if (e < 0.2f && f < 0.035f + 0.05f * smooth(0.55f, 0.8f, big)) {
        const float cx = fx * 9 + 2 + 5 * hashUnit(fx, fy, 18), cy = fy * 9 + 2 + 5 * hashUnit(fx, fy, 19);
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        if (d < 1.9f) {
            static const Col petals[4] = {hex(0xF4F0E0), hex(0xF2D24A), hex(0xE86A5A), hex(0xA9B8F0)};
            c = d < 0.8f ? hex(0xE8B020) : petals[hash3(fx, fy, 20) % 4];
        }
    }
    return c;
}

Col paintStreet(int x, int y)
{
    // Cobbles: the nearest of a jittered lattice of stone centres owns the
    // pixel; where two stones meet lies a dark joint.
    const float cell = 10;
    const int gx = int(std::floor(x / cell)), gy = int(std::floor(y / cell));
    float f1 = 1e9f, f2 = 1e9f, ox = 0, oy = 0;
    int owner = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = gx + i, cy = gy + j;
            const float px = (cx + 0.2f + 0.6f * hashUnit(cx, cy, 34)) * cell;
            const float py = (cy + 0.2f + 0.6f * hashUnit(cx, cy, 35)) * cell;
            const float d = std::hypot(x + 0.5f - px, y + 0.5f - py);
            if (d < f1) {
                f2 = f1, f1 = d, ox = x + 0.5f - px, oy = y + 0.5f - py;
                owner = int(hash3(cx, cy, 36) & 0xFFFF);
            } else if (d < f2) {
                f2 = d;
            }
        }
    // Soft contrast: stones a narrow band of shades, joints only a little
    // darker and worn at the edges, so figures on the street stand out.
    const float v = float(owner % 1000) / 1000.f;
    Col stone = mix(hex(0xB8A684), hex(0xCCBC98), v);
    stone = stone * (0.95f + 0.08f * valueNoise(x / 2.5f, y / 2.5f, 32));
    stone = stone * (1.02f - 0.01f * (ox + oy)); // domed, lit from the top left
    const Col joint = hex(0x9A8868);
    const Col c = mix(joint, stone, smooth(0.2f, 2.6f, f2 - f1));
    return c * (0.96f + 0.06f * fractal(x / 60.f, y / 60.f, 2, 33));
}

Col paintPath(int x, int y)
{
    Col c = mix(hex(0xA98B60), hex(0xC9AE80), fractal(x / 20.f, y / 20.f, 3, 41));
    c = c * (0.9f + 0.1f * hashUnit(x / 2, y / 2, 42) + 0.08f * hashUnit(x, y, 45));
    return earthDetail(c, x, y, 43);
}

// One plot's rows of crops at (u, v), u along the furrows, v across them.
Col paintCrop(int kind, float u, float v, float spacing, int x, int y, uint32_t seed)
{
    const float t = v / spacing;
    const float ridge = 0.5f + 0.5f * std::cos(t * 2 * float(M_PI));
    Col soil = mix(hex(0x7A5634), hex(0xA88052), ridge);
    soil = soil * (0.9f + 0.12f * hashUnit(x / 2, y / 2, 52) + 0.08f * hashUnit(x, y, 54));
    const int row = int(std::floor(t));
    const float across = (t - row - 0.5f) * spacing; // pixels from the ridge's middle
    switch (kind) {
    case 0:
    case 1: { // young shoots along every ridge
        const int cx = int(std::floor(u / 6.f));
        const float lx = u / 6.f - cx - 0.5f;
        const float leaf = 1 - std::hypot(lx * 1.4f, across / spacing * 3.2f);
        const float grow = 0.45f + 0.5f * hashUnit(cx, row, seed);
        if (leaf > 1 - grow * 0.75f)
            return mix(hex(0x5E9A34), hex(0x9CC850), clamp01(0.5f - lx - across / spacing));
        return soil;
    }
    case 2: { // ripe grain standing in rows, ears catching the light
        if (std::fabs(across) > spacing * 0.38f)
            return soil * 0.85f;
        Col grain = mix(hex(0xC09A48), hex(0xE2C66E), hashUnit(int(u), row, seed));
        if (hashUnit(int(u) / 2, int(v), seed + 1) < 0.2f)
            grain = grain * 1.12f;
        return grain * (across < 0 ? 1.05f : 0.92f);
    }
    case 3: { // cabbages: round heads on the ridges
        const int cx = int(std::floor(u / 9.f));
        const float lx = u - (cx + 0.5f) * 9, d = std::hypot(lx, across);
        const float rad = 2.6f + 1.2f * hashUnit(cx, row, seed);
        if (d < rad)
            return mix(hex(0x5A8E3A), hex(0x9CC46A), clamp01(0.55f - (lx + across) / (2 * rad))) *
                   (0.95f + 0.1f * hashUnit(x, y, seed + 2));
        return soil;
    }
    default: // ploughed and resting: bare furrows, clods on the ridges
        if (hashUnit(int(u) / 2, row * 7 + int(across), seed + 3) < 0.08f)
            return soil * 1.15f;
        return soil * (0.9f + 0.1f * ridge);
    }
}

// The east fields: plots of different crops in bands, their furrows east-west
// or north-south, hedges, fences or grass margins between them.
Col paintField(int x, int y)
{
    // Plot borders wander a little, as walked out by hand.
    const float wx = x + 10 * (fractal(x / 70.f, y / 70.f, 2, 55) - 0.5f);
    const float wy = y + 10 * (fractal(x / 70.f + 31, y / 70.f, 2, 56) - 0.5f);
    const float bandH = 150;
    const int band = int(std::floor(wy / bandH));
    const float plotW = 120 + 110 * hashUnit(band, 0, 57), shift = 200 * hashUnit(band, 1, 57);
    const int plot = int(std::floor((wx + shift) / plotW));
    const float toEdgeV = std::min(wy - band * bandH, (band + 1) * bandH - wy);
    const float left = wx + shift - plot * plotW, right = (plot + 1) * plotW - (wx + shift);
    const float toEdgeU = std::min(left, right);
    // What stands on the plot's border: each band's north border is one kind
    // all along, each plot's west border its own.
    const bool northBorder = toEdgeV <= toEdgeU;
    const int border = northBorder ? int(hash3(wy - band * bandH < bandH / 2 ? band : band + 1, 0, 58) % 3)
                                   : int(hash3(left < right ? plot : plot + 1, band, 59) % 3);
    const float toEdge = std::min(toEdgeV, toEdgeU);
    const float bush = 2.5f + 2 * valueNoise(x / 3.f, y / 3.f, 65); // a hedge's ragged width
    if (border == 0 && toEdge < bush) {                             // a hedge, lit from the north-west
        Col leaf = mix(hex(0x4E8A2E), hex(0x86B848), hashUnit(x / 2, y / 2, 60));
        const float speck = hashUnit(x, y, 61);
        leaf = leaf * (speck < 0.15f ? 1.15f : speck > 0.9f ? 0.88f : 1.f);
        const bool shadeSide = northBorder ? wy - band * bandH < bandH / 2 : left < right;
        return leaf * (toEdge > bush - 1 && shadeSide ? 0.8f : 1.f);
    }
    if (border == 1 && toEdge < 2.5f) { // a fence: a rail between posts
        const float along = northBorder ? wx : wy;
        const bool post = std::fmod(along + 1000, 14.f) < 2;
        if (post || toEdge < 1)
            return (post ? hex(0x7A5834) : hex(0xA88050)) * (0.9f + 0.15f * hashUnit(x, y, 62));
    }
    if (toEdge < 5)
        return paintGrass(x, y); // a margin of grass along the border
    const uint32_t seed = hash3(plot, band, 63);
    const int kind = int(seed % 5);
    const bool northSouth = (seed >> 8) % 3 == 0;
    const float spacing = 6 + 4 * hashUnit(plot, band, 64);
    const float wobble = 0.6f * spacing * (valueNoise(x / 50.f, y / 50.f, 51) - 0.5f);
    return northSouth ? paintCrop(kind, wy, wx + wobble, spacing, x, y, seed)
                      : paintCrop(kind, wx, wy + wobble, spacing, x, y, seed);
}

Col paintSand(int x, int y)
{
    Col c = mix(hex(0xCDB27E), hex(0xE6D2A0), fractal(x / 40.f, y / 40.f, 3, 61));
    const float ripple = std::sin((y + 6 * fractal(x / 30.f, y / 30.f, 2, 62)) / 3.2f);
    c = c * (0.96f + 0.05f * ripple);
    c = c * (0.95f + 0.08f * valueNoise(x / 1.5f, y / 1.5f, 63));
    if (hashUnit(x / 3, y / 3, 64) < 0.02f)
        c = mix(c, hex(0x9C8868), 0.5f);
    return c;
}

// The two nearest of a jittered lattice of points: the distance from (x, y)
// to the line between their regions, and the two points' cells.
struct Split {
    float edge;
    int id1, id2;
};

Split nearestSplit(float x, float y, float cell, uint32_t seed)
{
    const int gx = int(std::floor(x / cell)), gy = int(std::floor(y / cell));
    float d1 = 1e9f, d2 = 1e9f, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int id1 = 0, id2 = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = gx + i, cy = gy + j;
            const float px = (cx + 0.1f + 0.8f * hashUnit(cx, cy, seed)) * cell;
            const float py = (cy + 0.1f + 0.8f * hashUnit(cx, cy, seed + 1)) * cell;
            const float d = (x - px) * (x - px) + (y - py) * (y - py);
            const int id = cx * 4099 + cy;
            if (d < d1) {
                d2 = d1, x2 = x1, y2 = y1, id2 = id1;
                d1 = d, x1 = px, y1 = py, id1 = id;
            } else if (d < d2) {
                d2 = d, x2 = px, y2 = py, id2 = id;
            }
        }
    const float ex = x2 - x1, ey = y2 - y1, len = std::max(1e-4f, std::hypot(ex, ey));
    const float edge = ((x - (x1 + x2) / 2) * ex + (y - (y1 + y2) / 2) * ey) / len;
    return {std::fabs(edge), id1, id2};
}

// How dark a crack of the network at this scale makes the pixel: only some
// borders between plates crack, and each fades out along its length, so the
// cracks end, fork and branch instead of closing into loops.
float crackShade(float x, float y, float cell, float width, float share, uint32_t seed)
{
    const Split s = nearestSplit(x, y, cell, seed);
    const int a = std::min(s.id1, s.id2), b = std::max(s.id1, s.id2);
    if (hashUnit(a, b, seed + 2) >= share)
        return 0;
    const float along = smooth(0.32f, 0.5f, valueNoise(x / (cell * 0.45f), y / (cell * 0.45f), seed + 3));
    const float w = width * along;
    return w <= 0.05f ? 0 : 1 - smooth(w - 0.4f, w + 0.7f, s.edge);
}

Col paintAsh(int x, int y)
{
    // Dry, cracked earth: sun-baked plates, each a shade apart, split by
    // short jagged cracks and finer hairlines between them.
    Col c = mix(hex(0x8E6A3E), hex(0xB08650), fractal(x / 30.f, y / 30.f, 3, 71));
    c = c * (0.92f + 0.12f * valueNoise(x / 2.f, y / 2.f, 72));
    // A coarse and a fine warp make the cracks' edges jagged.
    const float wx = x + 0.5f + 9 * (fractal(x / 24.f, y / 24.f, 2, 73) - 0.5f) +
                     3 * (valueNoise(x / 3.5f, y / 3.5f, 74) - 0.5f);
    const float wy = y + 0.5f + 9 * (fractal(x / 24.f + 17, y / 24.f, 2, 75) - 0.5f) +
                     3 * (valueNoise(x / 3.5f + 9, y / 3.5f, 76) - 0.5f);
    const Split plate = nearestSplit(wx, wy, 46, 77);
    c = c * (0.95f + 0.08f * hashUnit(plate.id1, 0, 78));
    const float big = crackShade(wx, wy, 46, 1.5f, 0.62f, 80);
    const float fine = crackShade(wx, wy, 17, 0.7f, 0.28f, 90);
    const float lip = big > 0 ? 0 : crackShade(wx - 1.2f, wy - 1.2f, 46, 1.5f, 0.62f, 80);
    c = c * (1 + 0.12f * lip); // the crack's far lip catches the light
    c = mix(c, c * 0.62f, 0.55f * fine);
    return mix(c, hex(0x3A2614), 0.85f * big);
}

Col paintGround(Ground g, int x, int y)
{
    switch (g) {
    case gStreet: return paintStreet(x, y);
    case gPath: return paintPath(x, y);
    case gField: return paintField(x, y);
    case gSand: return paintSand(x, y);
    case gAsh: return paintAsh(x, y);
    default: return paintGrass(x, y);
    }
}

// ---------------------------------------------------------------- obstacles

float boxDistance(float x, float y, int r, int c)
{
    const float ex = std::max({c * 32.f - x, 0.f, x - (c * 32.f + 32)});
    const float ey = std::max({r * 32.f - y, 0.f, y - (r * 32.f + 32)});
    return std::hypot(ex, ey);
}

struct Near {
    float dist; // to the nearest cell of the other state (blocked vs free); 32 if none close
    int r, c;   // that cell, or the pixel's own cell
};

// Distance from pixel (x, y) of cell (r, c) to the nearest cell whose blocked
// state differs from `blockedSelf`.
Near nearestOther(const Cells &m, float x, float y, int r, int c, bool blockedSelf)
{
    Near n{32, r, c};
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const int rr = std::clamp(r + dr, 0, N - 1), cc = std::clamp(c + dc, 0, N - 1);
            if (m.blocked[rr][cc] == blockedSelf)
                continue;
            const float d = boxDistance(x, y, rr, cc);
            if (d < n.dist)
                n = {d, rr, cc};
        }
    return n;
}

// The south face of a house at height z over its foot (0 at the ground), at
// x of cell column c whose house component is `comp`.
Col paintHouseFace(const Cells &m, int x, int z, int r, int c)
{
    const int lx = x - c * 32;
    const bool door = m.doorColumn[m.component[r][c]] == c;
    Col wall = hex(0xE2D2AE) * (0.92f + 0.1f * hashUnit(x / 2, z / 2, 91));
    const bool post = lx < 2 || lx >= 30 || (lx >= 15 && lx < 17 && !door);
    if (post || z < 3 || (z >= 24 && z < 26) || z >= houseHeight - 3)
        wall = hex(0x5A3E28) * (0.9f + 0.15f * hashUnit(x, z / 3, 96)); // timber, sill and plinth
    if (z < 2)
        wall = hex(0x6C6A64); // the stone footing
    if (door) {
        if (lx >= 9 && lx < 23 && z >= 2 && z < 28) {
            wall = hex(0x3A2614); // the frame
            if (lx >= 11 && lx < 21 && z < 26) {
                wall = hex(0x7A4E2A) * (0.85f + 0.25f * float((lx - 11) % 3 == 0 ? 0 : 1));
                if (lx == 18 && z >= 12 && z < 14)
                    wall = hex(0xE8C860); // the latch
            }
        }
    } else if (z >= 12 && z < 22) {
        for (int wx : {4, 20})
            if (lx >= wx && lx < wx + 9) {
                wall = hex(0x3A2614);
                if (lx > wx && lx < wx + 8 && z > 12 && z < 21)
                    wall = (lx == wx + 4 || z == 16) ? hex(0x5A3E28)
                                                     : hex(0x42587A) * (0.85f + 0.03f * z - 0.3f);
            }
    }
    // In the shade of the eaves at the top; the face looks south, half lit.
    return wall * (0.82f - 0.22f * smooth(houseHeight - 10, houseHeight, float(z)));
}

// The roof at plan point (x, py) of cell (r, c).
Col paintRoof(const Cells &m, int x, int py, int r, int c)
{
    static const Col roofs[4] = {hex(0xB04A34), hex(0x566482), hex(0x8E3A30), hex(0x4A5E78)};
    const int comp = m.component[r][c];
    const Col base = roofs[hash3(comp, 0, 93) % 4];
    auto height = [&](int px, int qy) {
        px = std::clamp(px, 0, villageW - 1), qy = std::clamp(qy, 0, villageH - 1);
        return m.roofHeight[size_t(qy) * villageW + px];
    };
    const float h = height(x, py);
    const float gx = (height(x + 1, py) - height(x - 1, py)) / 2,
                gy = (height(x, py + 1) - height(x, py - 1)) / 2;
    // The slope's normal, lit from the north-west and above.
    const float nx = -gx * 0.9f, ny = -gy * 0.9f, nz = 1;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float lit = (-0.55f * nx - 0.6f * ny + 0.58f * nz) / len;
    const int course = int(h / 4.5f);
    const float along = std::fabs(gy) >= std::fabs(gx) ? float(x) : float(py);
    const int tile = int(std::floor((along + course * 4) / 8));
    Col c2 = base * (0.88f + 0.24f * hashUnit(tile, course, comp + 94));
    c2 = c2 * (0.45f + 0.85f * lit);
    if (std::fmod(h, 4.5f) < 1.0f)
        c2 = c2 * 0.72f; // each course's lower edge
    else if (std::fmod(along + course * 4, 8.f) < 1)
        c2 = c2 * 0.85f; // joints between tiles
    if (std::hypot(gx, gy) < 0.55f && h > 3)
        c2 = base * 1.15f; // ridges and hips
    c2 = c2 * (0.95f + 0.08f * hashUnit(x / 2, py / 2, 95));
    if (h < 1.5f)
        c2 = c2 * 0.5f; // dark eaves line
    return c2;
}

// The south face of a stone wall at height z.
Col paintWallFace(int x, int z, int r)
{
    const int course = z / 5;
    const int brick = int(std::floor((x + course * 6) / 12.f));
    Col s = hex(0x6E6E7C) * (0.85f + 0.3f * hashUnit(brick, course + r * 16, 101));
    if (z % 5 == 4 || (x + course * 6) % 12 == 0)
        s = hex(0x3E3E48);
    if (z >= wallHeight - 6) { // the parapet's merlons, and the sky-lit gaps between them
        s = s * 1.08f;
        if ((x / 7) % 2 == 1 && z >= wallHeight - 3)
            s = hex(0x4A4A56);
    }
    return s * (0.92f - 0.18f * smooth(0, wallHeight, float(wallHeight - z)));
}

// The top of a wall at plan point (x, py): a walkway of flagstones, each
// its own size, shape and shade, between battlements along every edge of
// the plan.
Col paintWallTop(const Cells &m, int x, int py)
{
    // Flagstones: the regions of a jittered lattice of points, joints of
    // dark mortar between them, their rims worn and lit from the north-west.
    const float fx = x + 0.5f + 3 * (valueNoise(x / 9.f, py / 9.f, 106) - 0.5f);
    const float fy = py + 0.5f + 3 * (valueNoise(x / 9.f + 7, py / 9.f, 107) - 0.5f);
    const Split stone = nearestSplit(fx, fy, 15, 108);
    const float tone = hashUnit(stone.id1, 1, 109);
    Col s = mix(hex(0x8A8A92), hex(0xB8B6BC), tone);
    s = mix(s, hex(0xA4A2A0), 0.35f * hashUnit(stone.id1, 2, 109)); // some stones warmer
    s = s * (0.93f + 0.09f * hashUnit(x / 2, py / 2, 103) + 0.04f * hashUnit(x, py, 110));
    const Split lit = nearestSplit(fx + 1, fy + 1, 15, 108);
    if (stone.edge < 0.9f)
        s = hex(0x44444E) * (0.9f + 0.2f * hashUnit(x, py, 111));
    else if (stone.edge < 1.9f)
        s = s * (lit.id1 == stone.id1 ? 0.84f : 1.1f);
    // Distance to the plan's edge, up to 7 pixels each way.
    int edge = 7;
    bool southEdge = false;
    for (int d = 1; d < 7; ++d) {
        const bool n = planKind(m, x, py - d) != oWall, so = planKind(m, x, py + d) != oWall;
        const bool w = planKind(m, x - d, py) != oWall, e = planKind(m, x + d, py) != oWall;
        if (n || so || w || e) {
            edge = d;
            southEdge = so;
            break;
        }
    }
    if (edge < 7) {
        // Battlements: a parapet 5 pixels thick, merlons of dressed stone
        // (the south edge's in step with those on the south face) and
        // crenels between them down to the parapet's floor; the merlons
        // throw a shadow on the walkway's nearest flagstones.
        const int along = southEdge                                                                    ? x
                          : (planKind(m, x - edge, py) != oWall || planKind(m, x + edge, py) != oWall) ? py
                                                                                                       : x;
        const bool merlon = (along / 7) % 2 == 0;
        if (edge >= 6) {
            if (merlon)
                s = s * 0.72f;
        } else if (merlon) {
            s = hex(0xB8BAC4) * (0.9f + 0.12f * hashUnit(along / 7, 0, 105) + 0.05f * hashUnit(x, py, 112));
            if (along % 7 == 0 || edge == 5)
                s = s * 0.7f; // the joint between merlons, their inner face
            else if (edge == 1)
                s = s * 1.08f; // the outer rim in the light
        } else {
            s = hex(0x6C6E7A) * (0.9f + 0.12f * hashUnit(x / 2, py / 2, 113));
            if (edge == 1)
                s = s * 0.8f;
        }
    }
    const float moss = fractal(x / 25.f, py / 25.f, 3, 104);
    const float mossy =
        smooth(0.66f, 0.78f, moss) * (stone.edge < 1.9f ? 1.f : 0.6f); // moss keeps to the joints
    return mix(s, hex(0x5E7A3A), 0.4f * mossy);
}

// The undergrowth of a wood: its south face at height z < hedgeHeight, its
// top (the forest floor in shade) at z == hedgeHeight.
Col paintHedge(int x, int py, int z)
{
    const float leaves = hashUnit(x / 2, (py - z) / 2, 143);
    const float clump = fractal(x / 6.f, py / 6.f, 2, 144);
    Col c = mix(hex(0x1E3A1A), hex(0x3E6A2A), 0.35f * clump + 0.4f * leaves);
    if (z < hedgeHeight)
        c = c * (0.7f + 0.3f * float(z) / hedgeHeight); // darker toward the ground
    return c;
}

Col shadeCrown(const Crown &cr, int x, int y, bool rock)
{
    const float dx = (x + 0.5f - cr.x) / cr.r, dy = (y + 0.5f - cr.y) / (rock ? cr.r * 0.85f : cr.r);
    const float d2 = dx * dx + dy * dy;
    const float nz = std::sqrt(std::max(0.f, 1 - d2));
    const float lit = std::max(0.f, (-0.5f * dx - 0.55f * dy + 0.67f * nz));
    if (rock) {
        static const Col greys[3] = {hex(0x8E8880), hex(0x7C7A7E), hex(0x968A78)};
        Col base = greys[cr.seed % 3];
        float k = 0.45f + 0.75f * lit + 0.35f * std::pow(lit, 12.f);
        const float crack = std::fabs(fractal(x / 7.f, y / 7.f, 2, cr.seed & 1023) - 0.5f);
        if (crack < 0.03f)
            k *= 0.6f;
        k *= 0.9f + 0.15f * valueNoise(x / 2.f, y / 2.f, 111);
        if (d2 > 0.8f)
            k *= 0.65f;
        return base * k;
    }
    static const Col greens[4] = {hex(0x3C7A30), hex(0x2E6A3A), hex(0x4A7E28), hex(0x356E2A)};
    Col base = greens[cr.seed % 4];
    const float leaves = fractal(x / 3.5f + cr.seed % 97, y / 3.5f, 2, 112);
    float k = 0.36f + 0.56f * lit + 0.4f * (leaves - 0.5f);
    if (d2 > 0.82f)
        k *= 0.62f; // a dark rim reads as a crown
    return base * k;
}

Col paintCrag(int x, int y, float inside)
{
    const float h = fractal(x / 38.f, y / 38.f, 4, 121);
    const float hx = fractal((x + 2) / 38.f, y / 38.f, 4, 121),
                hy = fractal(x / 38.f, (y + 2) / 38.f, 4, 121);
    const float slope = clamp01(0.5f + 14 * (h - hx) + 14 * (h - hy));
    Col rock = mix(hex(0x2A2226), hex(0x5E5052), slope);
    rock = rock * (0.85f + 0.3f * valueNoise(x / 2.5f, y / 2.5f, 122));
    const float crack = std::fabs(fractal(x / 64.f, y / 64.f, 3, 123) - 0.5f);
    if (crack < 0.06f) {
        const float glow = 1 - crack / 0.06f;
        rock = mix(rock, hex(0xB8340C), 0.7f * glow * glow);
        if (crack < 0.014f)
            rock = mix(hex(0xFF7A10), hex(0xFFE070), 1 - crack / 0.014f);
    }
    if (inside < 3)
        rock = rock * 0.6f;
    return rock;
}

// The south face of a cliff round the arena at height z over its foot:
// layers of rock in steps, each its own shade, split by upright fissures,
// darker toward the foot, its lip in the light.
Col paintCliffFace(int x, int py, int z)
{
    Col rock = paintCrag(x, py - z, 10);
    const int layer = (z + int(4 * valueNoise(x / 13.f, py / 40.f, 175))) / 3;
    rock = rock * (0.8f + 0.25f * hashUnit(layer, x / 9, 176));
    if ((z + int(4 * valueNoise(x / 13.f, py / 40.f, 175))) % 3 == 0)
        rock = rock * 0.75f; // the seam under each layer
    if (valueNoise(x / 3.f, float(layer), 177) < 0.12f)
        rock = rock * 0.55f; // a fissure
    rock = rock * (0.5f + 0.05f * z);
    if (z == cragHeight - 1)
        rock = rock * 1.35f; // the lip
    return rock;
}

// The top of a cliff: its rim lit where it breaks off to the north or the
// west, in shade where it breaks off to the east.
Col paintCliffTop(const Cells &m, int x, int py)
{
    Col rock = paintCrag(x, py, 10);
    for (int d = 1; d <= 3; ++d) {
        if (planKind(m, x, py - d) != oCrag || planKind(m, x - d, py) != oCrag)
            return rock * (d == 1 ? 1.4f : d == 2 ? 1.2f : 1.08f);
        if (planKind(m, x + d, py) != oCrag)
            return rock * (d == 1 ? 0.6f : 0.8f);
    }
    return rock;
}

// An open door in the back face of a porch, a villager standing in it: a
// timber frame round the dark inside, a lintel over it.
Col paintDoor(const Cut &k, int x, int z)
{
    const bool frame = x <= k.doorX0 + 1 || x >= k.doorX1 - 1 || z >= doorHeight - 3;
    if (frame)
        return hex(0x6A4424) * (0.85f + 0.2f * hashUnit(x, z, 151));
    Col inside = hex(0x2A1E16) * (0.8f + 0.25f * float(z) / doorHeight);
    return inside * (0.92f + 0.1f * hashUnit(x / 2, z / 2, 152));
}

// The porch's floor: dressed slabs, its front a step of the same stone, the
// sides in the shade of the walls beside it.
Col paintPorch(const Cut &k, int x, int y, bool riser)
{
    const int row = int(std::floor(y / 9.f));
    const int slab = int(std::floor((x + (row & 1) * 6) / 12.f));
    Col s = mix(hex(0xB4AC9C), hex(0xCCC4B2), hashUnit(slab, row, 153));
    s = s * (0.94f + 0.08f * hashUnit(x / 2, y / 2, 154));
    if ((x + (row & 1) * 6) % 12 == 0 || y % 9 == 0)
        s = s * 0.78f;
    if (riser)
        s = hex(0x7A746C) * (0.85f + 0.15f * hashUnit(x, y, 155));
    if (x - k.x0 < 3 || k.x1 - x < 3)
        s = s * 0.7f;
    return s;
}

// How wide a fir's crown is each side of its trunk at row y: a cone of
// ragged tiers from its lowest branches, crownLift over its foot, to its tip
// 2.6 times its radius higher.
float firHalfWidth(const Crown &cr, int y)
{
    const float base = cr.y - crownLift, up = base - (y + 0.5f), height = 2.6f * cr.r;
    if (up < 0 || up > height)
        return 0;
    const float tier = std::fmod(up, cr.r * 0.7f) / (cr.r * 0.7f);
    return cr.r * (1 - up / height) * (0.75f + 0.25f * (1 - tier));
}

struct Look {
    Col c;
    bool over = false; // also drawn over the figures
};

struct Painter {
    const Cells &m;

    Col groundAt(int x, int y, int r, int c) const
    {
        const Ground g0 = m.ground[r][c];
        float best = 8;
        Ground g1 = g0;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int rr = std::clamp(r + dr, 0, N - 1), cc = std::clamp(c + dc, 0, N - 1);
                if (m.ground[rr][cc] == g0)
                    continue;
                const float d = boxDistance(x + 0.5f, y + 0.5f, rr, cc);
                if (d < best)
                    best = d, g1 = m.ground[rr][cc];
            }
        const Col own = paintGround(g0, x, y);
        if (g1 == g0)
            return own;
        const float n = fractal(x / 7.f, y / 7.f, 2, 131) - 0.5f;
        const float t = best + (g0 < g1 ? 1 : -1) * n * 9;
        const float w = smooth(-3, 3, t); // 0.5 on the border itself
        return mix(paintGround(g1, x, y), own, w);
    }

    // Calls visit(boulder) for every boulder of the rock cells around cell (r, c).
    template <class Visit> void forNearBoulders(int r, int c, Visit visit) const
    {
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int rr = r + dr, cc = c + dc;
                if (rr < 0 || cc < 0 || rr >= N || cc >= N || m.kind[rr][cc] != oRock)
                    continue;
                for (const Crown &cr : m.crowns[rr][cc])
                    visit(cr);
            }
    }

    // Boulders over this pixel, the front-most (largest y) wins.
    const Crown *boulderAt(int x, int y, int r, int c) const
    {
        const Crown *best = nullptr;
        forNearBoulders(r, c, [&](const Crown &cr) {
            const float dx = x + 0.5f - cr.x, dy = (y + 0.5f - cr.y) / 0.85f;
            if (dx * dx + dy * dy < cr.r * cr.r && (!best || cr.y > best->y))
                best = &cr;
        });
        return best;
    }

    // How much scree lies here: 1 near a boulder, fading out a few pixels further.
    float screeAt(int x, int y, int r, int c) const
    {
        float best = 0;
        forNearBoulders(r, c, [&](const Crown &cr) {
            const float d = std::hypot(x + 0.5f - cr.x, (y + 0.5f - cr.y) / 0.85f) - cr.r;
            best = std::max(best, 1 - smooth(3, 7 + 2 * hashUnit(x / 3, y / 3, 147), d));
        });
        return best;
    }

    // The tree whose crown or trunk covers the pixel, the front-most (the
    // largest foot y) winning; `crown` tells which part.
    const Crown *treeAt(int x, int y, bool &crown) const
    {
        const Crown *best = nullptr;
        const int c = x / 32;
        for (int r = y / 32 - 1; r <= (y + crownLift + 40) / 32; ++r)
            for (int cc = c - 1; cc <= c + 1; ++cc) {
                if (r < 0 || cc < 0 || r >= N || cc >= N || m.kind[r][cc] != oForest)
                    continue;
                for (const Crown &cr : m.crowns[r][cc]) {
                    if (best && cr.y <= best->y)
                        continue;
                    const float cy = cr.y - crownLift - cr.r;
                    const float dx = x + 0.5f - cr.x, dy = y + 0.5f - cy;
                    const bool inCrown = cr.kind == tFir ? firHalfWidth(cr, y) > std::fabs(dx)
                                                         : dx * dx + dy * dy < cr.r * cr.r;
                    const bool inTrunk = std::fabs(dx) < 2.6f && y + 0.5f >= cy && y + 0.5f <= cr.y;
                    if (inCrown || inTrunk)
                        best = &cr, crown = inCrown;
                }
            }
        return best;
    }

    Col paintTree(const Crown &cr, int x, int y, bool crown) const
    {
        if (!crown) {
            const float dx = x + 0.5f - cr.x;
            if (cr.kind == tBirch) { // white bark with dark marks
                Col bark = hex(0xD8D2C4) * (0.7f + 0.35f * clamp01(0.5f - dx / 2.6f));
                return hashUnit(x / 3, y / 2, cr.seed & 1023) < 0.25f ? hex(0x3A3430) : bark;
            }
            Col bark = hex(0x5A3E24) * (0.75f + 0.35f * clamp01(0.5f - dx / 2.6f));
            return bark * (0.9f + 0.2f * hashUnit(x, y / 2, cr.seed & 1023));
        }
        if (cr.kind == tFir) {
            // Tiers of needles, each tier's lower edge in the shade of the
            // one over it, lit from the west.
            const float base = cr.y - crownLift, up = base - (y + 0.5f);
            const float tier = std::fmod(up, cr.r * 0.7f) / (cr.r * 0.7f);
            const float half = firHalfWidth(cr, y), dx = (x + 0.5f - cr.x) / std::max(1.f, half);
            static const Col firs[3] = {hex(0x2A5E36), hex(0x24523A), hex(0x30663A)};
            float k =
                0.55f + 0.4f * clamp01(0.5f - 0.6f * dx) + 0.25f * (hashUnit(x, y, cr.seed & 1023) - 0.5f);
            if (tier < 0.22f)
                k *= 0.65f;
            if (std::fabs(dx) > 0.82f)
                k *= 0.7f;
            return firs[cr.seed % 3] * k;
        }
        Crown lifted = cr;
        lifted.y = cr.y - crownLift - cr.r;
        Col leaf = shadeCrown(lifted, x, y, false);
        if (cr.kind == tBirch) // lighter, yellower leaves, as vivid as young leaves are
            leaf = Col{leaf.r * 1.25f, leaf.g * 1.45f, leaf.b * 0.2f};
        return leaf;
    }

    // What stands taller than a figure, if anything covers the pixel.
    bool tallLook(int x, int y, Look &out) const
    {
        Obstacle k = oNone;
        int z = tallestThing, py = 0;
        for (; z >= 0; --z) {
            k = planKind(m, x, y + z);
            if (k != oNone && z <= heightOf(k))
                break;
        }
        py = y + z;
        bool crown = false;
        const Crown *tree = treeAt(x, y, crown);
        if (tree && (z < 0 || tree->y >= py)) {
            out = {paintTree(*tree, x, y, crown), crown};
            return true;
        }
        if (z < 0)
            return false;
        const int r = planRow(m, x, py), c = x / 32;
        if (z < doorHeight && (k == oHouse || k == oWall))
            if (const Cut *cut = cutAt(m, x, py + 1);
                cut && cut->porch && x >= cut->doorX0 && x <= cut->doorX1) {
                out = {paintDoor(*cut, x, z)};
                return true;
            }
        switch (k) {
        case oHouse:
            out = z == houseHeight ? Look{paintRoof(m, x, py, r, c), true}
                                   : Look{paintHouseFace(m, x, z, r, c)};
            return true;
        case oWall:
            out = z == wallHeight ? Look{paintWallTop(m, x, py), true} : Look{paintWallFace(x, z, r)};
            return true;
        case oCrag: out = {z == cragHeight ? paintCliffTop(m, x, py) : paintCliffFace(x, py, z)}; return true;
        default: out = {paintHedge(x, py, z)}; return true;
        }
    }

    // Whether something stands on the ground here, for the shadows it throws.
    bool solidAt(int x, int y) const
    {
        if (x < 0 || y < 0)
            return false;
        if (planKind(m, x, y) != oNone)
            return true;
        const int r = y / 32, c = x / 32;
        if (boulderAt(x, y, r, c))
            return true;
        return false; // crags are low, and a pile of boulders is only its boulders
    }

    Look pixel(int x, int y) const
    {
        Look tall;
        if (tallLook(x, y, tall))
            return tall;
        const int r = y / 32, c = x / 32;
        if (const Cut *cut = cutAt(m, x, y); cut && cut->porch && rawPlanRow(m, x, y) >= 0)
            return {paintPorch(*cut, x, y, rawPlanRow(m, x, y + 5) < 0)};
        const bool blocked = m.blocked[r][c];
        const Near n = nearestOther(m, x + 0.5f, y + 0.5f, r, c, blocked);
        // Boulders first: they may reach over their cell a little.
        const Crown *cr = (blocked || n.dist < 8) ? boulderAt(x, y, r, c) : nullptr;
        if (cr)
            return {shadeCrown(*cr, x, y, true)};
        // Around the boulders of a pile lies scree, as far as they reach, never a square.
        if (const float s = screeAt(x, y, r, c); s > 0) {
            Col g = mix(hex(0x6E665C), hex(0x9A9284), hashUnit(x / 2, y / 2, 145));
            if (hashUnit(x / 3, y / 3, 146) < 0.12f)
                g = hex(0x58524A);
            return {mix(groundAt(x, y, r, c) * 0.85f, g, s)};
        }
        if (blocked && m.kind[r][c] == oCrag && n.dist >= woodWander + 1)
            return {paintCrag(x, y, n.dist)};
        // Open ground (also between the boulders of a pile), with the shadows
        // things throw to the south-east.
        // Where a wood draws back from its cells' border, the ground of the
        // open cell beside it runs on under the trees.
        const bool woodEdge =
            blocked && (m.kind[r][c] == oForest || m.kind[r][c] == oCrag) && n.dist < woodWander + 1;
        Col g = woodEdge ? groundAt(x, y, n.r, n.c) : groundAt(x, y, r, c);
        float shade = 1;
        if (!blocked && n.dist < 12 && m.kind[n.r][n.c] != oRock)
            shade -= 0.1f * (1 - n.dist / 12);
        if (solidAt(x - 5, y - 7) && !solidAt(x, y))
            shade -= 0.2f;
        return {g * shade};
    }
};

} // namespace

WorldPictures paintWorld()
{
    static Cells cells; // large: kept off the stack
    classify(cells);
    WorldPictures out;
    Image &im = out.world;
    im = Image(worldPixels, worldPixels, 0);
    out.overlay = Image(worldPixels, worldPixels, magenta);
    const Painter painter{cells};
    auto band = [&](int part, int parts) {
        for (int y = part; y < im.h; y += parts)
            for (int x = 0; x < im.w; ++x) {
                const Look l = painter.pixel(x, y);
                uint32_t c = pack(l.c);
                if (c == magenta)
                    c ^= 0x000100; // never the transparent colour
                im.px[size_t(y) * im.w + x] = c;
                if (l.over)
                    out.overlay.px[size_t(y) * im.w + x] = c;
            }
    };
    const unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < hw; ++i)
        workers.emplace_back(band, int(i), int(hw));
    band(0, int(hw));
    for (std::thread &t : workers)
        t.join();
    return out;
}

Image overlayAtlas(const Image &full)
{
    std::vector<int> used;
    for (int cy = 0; cy < overlayCells; ++cy)
        for (int cx = 0; cx < overlayCells; ++cx) {
            bool any = false;
            for (int y = cy * overlayCell; y < (cy + 1) * overlayCell && !any; ++y)
                for (int x = cx * overlayCell; x < (cx + 1) * overlayCell && !any; ++x)
                    any = full.at(x, y) != magenta;
            if (any)
                used.push_back(cy * overlayCells + cx);
        }
    const int slotRows = (int(used.size()) + overlayCells - 1) / overlayCells;
    Image atlas(overlayCells * overlayCell, overlayCell * (1 + slotRows), magenta);
    for (size_t k = 0; k < used.size(); ++k) {
        for (int bit = 0; bit < 12; ++bit)
            atlas.px[(k / 256) * size_t(atlas.w) + k % 256 * 12 + bit] =
                (used[k] >> (11 - bit) & 1) ? 0xFFFFFF : 0;
        const int sx = int(k % overlayCells) * overlayCell, sy = overlayCell * (1 + int(k / overlayCells));
        const int wx = used[k] % overlayCells * overlayCell, wy = used[k] / overlayCells * overlayCell;
        for (int y = 0; y < overlayCell; ++y)
            for (int x = 0; x < overlayCell; ++x)
                atlas.px[size_t(sy + y) * atlas.w + sx + x] = full.at(wx + x, wy + y);
    }
    return atlas;
}
