// pages.cpp - the title page, the three story pages and the two end pictures.

#include <algorithm>
#include <string>
#include <vector>

#include "pages.h"
#include "text.h"
#include "world/walk_grids.h"

namespace
{

// ---------------------------------------------------------------- pixel scenes
//
// A page's picture is painted as a small scene, every scene pixel a crisp
// k x k block on the page, as if the game's own screen were seen close up:
// its figures are the sprite sheets' own frames, pixel for pixel, standing
// on the ground with a shadow under their feet. Colours come in a few flat
// steps, and where one step gives way to the next the two are dithered.

float bayer(int x, int y)
{
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (float(m[y & 3][x & 3]) + 0.5f) / 16;
}

// The world's way with a surface (its grass is shaded so): flat colour
// steps, but every pixel a touch lighter or darker, and broad patches of
// light and shade over them.
Col grain(Col c, int x, int y, uint32_t seed)
{
    return c * (0.86f + 0.28f * fractal(float(x) / 7.f, float(y) / 7.f, 2, seed)) *
           (0.93f + 0.14f * hashUnit(x, y, seed + 1));
}

// Sky in flat bands from y0 down to y1, each band's last third dithered into the next.
void skyBands(Image &s, int y0, int y1, const std::vector<Col> &bands)
{
    const int steps = int(bands.size()) - 1;
    for (int y = y0; y < y1; ++y) {
        const float t = float(y - y0) / float(std::max(1, y1 - y0 - 1)) * float(steps);
        const int i = std::min(steps - 1, int(t));
        const float into = clamp01((t - float(i) - 0.66f) / 0.34f);
        for (int x = 0; x < s.w; ++x)
            s.set(x, y, bands[size_t(i + (into > bayer(x, y) ? 1 : 0))]);
    }
}

// Single-pixel stars, a few of them bright with a cross of light.
void pixelStars(Image &s, int y1, int count, uint32_t seed)
{
    for (int k = 0; k < count; ++k) {
        const int x = int(hashUnit(k, 1, seed) * float(s.w)), y = int(hashUnit(k, 2, seed) * float(y1));
        const float b = hashUnit(k, 3, seed);
        const Col c = mix(hex(0xFFF4D8), hex(0xC8D8FF), hashUnit(k, 4, seed));
        if (b > 0.9f) {
            for (int d = -1; d <= 1; d += 2)
                s.set(x + d, y, c * 0.6f), s.set(x, y + d, c * 0.6f);
            s.set(x, y, hex(0xFFFFFF));
        } else {
            s.set(x, y, c * (b > 0.5f ? 0.95f : 0.6f));
        }
    }
}

// A hard-edged disc in two tones: its rim a step darker.
void pixelDisc(Image &s, float cx, float cy, float r, Col c)
{
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            if (d <= r)
                s.set(x, y, d > r - 1.2f ? c * 0.88f : c);
        }
}

// A ridge filled down to the bottom: its crest a lit line, slopes that rise
// to the right lit (the light comes from the left), the rest a step darker,
// with a crisp grain of darker pixels. `snow` paints crests above that row.
void pixelRidge(Image &s, float base, float height, float wavelength, Col lit, Col shade, uint32_t seed,
                float snow = -1)
{
    auto crestAt = [&](int x) { return int(base - height * fractal(float(x) / wavelength, 0.5f, 3, seed)); };
    for (int x = 0; x < s.w; ++x) {
        const int crest = crestAt(x);
        const bool sunny = crestAt(x - 2) > crestAt(x + 2);
        for (int y = std::max(0, crest); y < s.h; ++y) {
            const int depth = y - crest;
            Col c = sunny ? lit : shade;
            if (depth == 0)
                c = mix(lit, hex(0xFFFFFF), 0.25f);
            else if (depth > 14)
                c = shade * 0.85f;
            if (snow >= 0 && float(crest) < snow && depth < 2 + int(3 * hashUnit(x / 2, 0, seed)))
                c = sunny ? hex(0xE8ECF8) : hex(0xA8B0D0);
            if (hashUnit(x, y, seed + 7) < 0.07f)
                c = c * 0.86f;
            s.set(x, y, grain(c, x, y, seed + 8));
        }
    }
}

// Meadow from row y0 down: three greens in patches, blades a step lighter,
// a few flowers; each pixel a touch apart from its neighbours, as the world's grass is.
void pixelGrass(Image &s, int y0, Col dark, Col mid, Col light, uint32_t seed, int x0 = 0, int x1 = -1)
{
    if (x1 < 0)
        x1 = s.w;
    for (int y = y0; y < s.h; ++y)
        for (int x = x0; x < x1; ++x) {
            const float n = fractal(float(x) / 14.f, float(y) / 5.f, 2, seed);
            Col c = n < 0.42f ? dark : n < 0.6f ? mid : light;
            const float blade = hashUnit(x, y / 2, seed + 1);
            if (blade < 0.1f)
                c = mix(c, light, 0.6f) * 1.08f;
            else if (blade > 0.93f)
                c = c * 0.8f;
            if (y > y0 + 3 && hashUnit(x / 2, y / 2, seed + 2) < 0.012f) {
                static const Col petals[3] = {hex(0xF4F0E0), hex(0xF2D24A), hex(0xE86A5A)};
                c = petals[hash3(x / 2, y / 2, seed + 3) % 3];
            }
            s.set(x, y, grain(c, x, y, seed + 4));
        }
}

// A round tree: a trunk, and a crown in three steps of green lit from the
// upper left inside a dark outline.
void pixelTree(Image &s, int x, int footY, int r, Col green, uint32_t seed)
{
    for (int y = footY - r; y <= footY; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            s.set(x + dx, y, dx < 0 ? hex(0x6A4828) : dx == 0 ? hex(0x553820) : hex(0x3A2616));
    const float cx = x + 0.5f, cy = float(footY - r - r * 0.8f);
    for (int y = int(cy - r) - 2; y <= int(cy + r) + 2; ++y)
        for (int px = int(cx - r) - 2; px <= int(cx + r) + 2; ++px) {
            const float dx = (px + 0.5f - cx) / r, dy = (y + 0.5f - cy) / r;
            const float wobble = 0.12f * (hashUnit(px / 2, y / 2, seed) - 0.5f);
            const float d = std::hypot(dx, dy) + wobble;
            if (d > 1.12f)
                continue;
            if (d > 1) {
                s.set(px, y, hex(0x142410));
                continue;
            }
            const float lit = -0.6f * dx - 0.7f * dy + 0.3f * hashUnit(px, y, seed + 1);
            s.set(px, y, lit > 0.45f ? green * 1.3f : lit > -0.2f ? green : green * 0.7f);
        }
}

// The opaque box of a sprite: x0, y0, x1, y1 (inclusive).
void opaqueBox(const Image &im, int &x0, int &y0, int &x1, int &y1)
{
    x0 = im.w, y0 = im.h, x1 = -1, y1 = -1;
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            if (im.at(x, y) != magenta)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
}

// One frame of a sheet, cut to its figure.
Image frameOf(const Image &sheet, int cellW, int cellH, int column, int row)
{
    Image cell(cellW, cellH, magenta);
    for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x)
            cell.px[size_t(y) * cellW + x] = sheet.at(column * cellW + x, row * cellH + y);
    int x0, y0, x1, y1;
    opaqueBox(cell, x0, y0, x1, y1);
    Image out(x1 - x0 + 1, y1 - y0 + 1, magenta);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.px[size_t(y - y0) * out.w + x - x0] = cell.at(x, y);
    return out;
}

// A flat shadow: the ground under an ellipse a step darker and a little blue.
void shadow(Image &s, float cx, float cy, float rx, float ry)
{
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1 && x >= 0 && y >= 0 && x < s.w && y < s.h)
                s.set(x, y, s.get(x, y) * hex(0x58587A));
        }
}

// A figure's shading in flat steps, as pixel art shades: each colour's
// brightness rounded to a few levels, its hue kept; the dark outline as it is.
Image inSteps(const Image &figure)
{
    Image out = figure;
    for (uint32_t &p : out.px) {
        if (p == magenta)
            continue;
        const Col c = hex(p);
        const float v = std::max({c.r, c.g, c.b});
        if (v < 48)
            continue;
        const float level = std::max(48.f, std::round(v / 40) * 40);
        p = pack(c * (level / v));
    }
    return out;
}

// A patch of bare trodden earth, ragged at its edge, its far rim lit.
void earthPatch(Image &s, float cx, float cy, float rx, float ry, uint32_t seed)
{
    for (int y = int(cy - ry) - 2; y <= int(cy + ry) + 2; ++y)
        for (int x = int(cx - rx) - 2; x <= int(cx + rx) + 2; ++x) {
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            const float d = std::hypot(dx, dy) + 0.25f * (hashUnit(x / 2, y, seed) - 0.5f);
            if (d > 1)
                continue;
            Col c = hashUnit(x / 2, y, seed + 1) < 0.5f ? hex(0x8A6A40) : hex(0x9C7A4C);
            if (d > 0.8f && dy < 0)
                c = hex(0xB89A68); // the far rim catches the light
            else if (d > 0.85f)
                c = hex(0x6E5232);
            if (hashUnit(x, y, seed + 2) < 0.05f)
                c = hex(0xC8BBA0); // pebbles
            s.set(x, y, grain(c, x, y, seed + 3));
        }
}

// Stands a figure on the scene: the middle of its feet (the opaque pixels of
// its lowest rows) at footX, its lowest pixel on row groundY, a shadow under it.
void standFigure(Image &s, const Image &figure, int footX, int groundY)
{
    const int rows = std::max(3, figure.h / 8);
    int sum = 0, count = 0, left = figure.w, right = -1;
    for (int y = figure.h - rows; y < figure.h; ++y)
        for (int x = 0; x < figure.w; ++x)
            if (figure.at(x, y) != magenta)
                sum += x, ++count, left = std::min(left, x), right = std::max(right, x);
    const int cx = count ? sum / count : figure.w / 2;
    const float rx = std::max(4.f, 0.75f * float(right - left + 1));
    shadow(s, float(footX) + 0.5f, float(groundY) - 0.5f, rx, std::max(2.f, rx * 0.32f));
    s.pasteMasked(inSteps(figure), footX - cx, groundY - figure.h + 1);
}

// The game's jewel at half its size, for a scene's small sky: each 2 x 2
// of its pixels becomes one, solid where most of the four are.
Image halfJewel(const Image &jewel)
{
    Image out(jewel.w / 2 + 2, jewel.h / 2 + 2, magenta); // a pixel of room round it for the outline
    for (int y = 0; y < jewel.h / 2; ++y)
        for (int x = 0; x < jewel.w / 2; ++x) {
            Col sum;
            int solid = 0;
            for (int d = 0; d < 4; ++d) {
                const uint32_t p = jewel.at(2 * x + d % 2, 2 * y + d / 2);
                if (p != magenta)
                    sum = sum + hex(p), ++solid;
            }
            if (solid >= 2)
                out.set(x + 1, y + 1, sum * (1.f / float(solid)));
        }
    // Halving thins the outline away: ring the gem again.
    Image ringed = out;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            if (out.at(x, y) != magenta)
                continue;
            for (int d = 0; d < 4; ++d) {
                const int nx = x + (d == 0) - (d == 1), ny = y + (d == 2) - (d == 3);
                if (nx >= 0 && ny >= 0 && nx < out.w && ny < out.h && out.at(nx, ny) != magenta) {
                    ringed.set(x, y, hex(0x0A1A40));
                    break;
                }
            }
        }
    return ringed;
}

// Copies the scene onto the page, each scene pixel a k x k block, into the
// page's w x h box at (x0, y0).
void blowUp(Image &page, const Image &scene, int k, int x0, int y0, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page.px[size_t(y0 + y) * page.w + x0 + x] = scene.at(x / k, y / k);
}

// ---------------------------------------------------------------- page furniture

void frame(Image &im, int x0, int y0, int x1, int y1, Col gold)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int d = std::min(std::min(x - x0, x1 - 1 - x), std::min(y - y0, y1 - 1 - y));
            if (d == 0 || d == 5)
                im.set(x, y, hex(0x140C06));
            else if (d < 5)
                im.set(x, y, gold * (d == 1 ? 1.15f : d == 4 ? 0.7f : 0.95f));
        }
}

void panel(Image &im, int x0, int y0, int x1, int y1, Col fill, float alpha)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            im.blend(x, y, fill, alpha);
}

// A crisp rule three pixels high: a lit row, the colour, a shaded row.
void rule(Image &im, int x0, int x1, int y, Col c)
{
    for (int x = x0; x <= x1; ++x) {
        im.set(x, y, mix(c, hex(0xFFFFFF), 0.3f));
        im.set(x, y + 1, c);
        im.set(x, y + 2, c * 0.6f);
    }
}

const TextStyle storyText{3, hex(0xFFF6E0), hex(0xE0C8A0), hex(0x1A0E06), 2, 2};
const TextStyle goldText{3, hex(0xFFE890), hex(0xD89430), hex(0x2A1404), 2, 2};

// The story's lines under its picture; a line starting with '*' is the goal,
// drawn in gold. The page behind them is dark wood in 4-pixel blocks.
Image storyBase(const std::vector<std::string> &lines)
{
    Image wood(160, 120, 0);
    for (int y = 0; y < wood.h; ++y)
        for (int x = 0; x < wood.w; ++x) {
            const float fibre = fractal(float(x) / 10.f, float(y) / 2.5f, 2, 501);
            Col c = fibre < 0.4f ? hex(0x1C120A) : fibre < 0.58f ? hex(0x24180E) : hex(0x2E1E12);
            const int course = y + 3 * (x / 40);
            c = c * (0.85f + 0.3f * hashUnit(x / 40, course / 15, 503)); // each plank its own tone
            if (course % 15 == 0)
                c = hex(0x140C06); // the seams between planks
            wood.set(x, y, grain(c, x, y, 502));
        }
    Image im(640, 480, 0);
    blowUp(im, wood, 4, 0, 0, 640, 480);
    const int step = lines.size() > 4 ? 28 : 32;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool goal = lines[i][0] == '*';
        drawTextCentred(im, 320, 296 + int(i) * step, goal ? lines[i].substr(1) : lines[i],
                        goal ? goldText : storyText);
    }
    drawText(im, 640 - 24 - textWidth("Press ENTER", 2), 452, "Press ENTER",
             TextStyle{2, hex(0xFFE890), hex(0xD89430), hex(0x2A1404), 1, 2});
    return im;
}

} // namespace

Image paintMenuPage(const PageFigures &figures)
{
    // Dusk over the hills, in 4-pixel blocks: the hero stands in the meadow
    // on the right, sword drawn, the three jewels hanging in the sky.
    constexpr int k = 4;
    Image s(640 / k, 480 / k, 0);
    skyBands(s, 0, 84,
             {hex(0x101640), hex(0x1C1E50), hex(0x2E2A5E), hex(0x4A3468), hex(0x74406A), hex(0xB0585A),
              hex(0xE88850)});
    pixelStars(s, 46, 70, 601);
    pixelDisc(s, 140, 70, 11, hex(0xFFE6B0)); // a low sun
    pixelRidge(s, 84, 26, 22, hex(0x5A4E8A), hex(0x3A3468), 602, 64);
    pixelRidge(s, 92, 9, 14, hex(0x2E5A48), hex(0x1E3E34), 603);
    for (int t = 0; t < 14; ++t) // a dark wood along the hills, the far trees smaller
        pixelTree(s, 88 + t * 5 + int(4 * hashUnit(t, 0, 604)),
                  92 + (t % 2) * 3 + int(2 * hashUnit(t, 1, 604)), 2 + (t % 2) + int(2 * hashUnit(t, 2, 604)),
                  t % 2 ? hex(0x2A5A40) : hex(0x1E4434), 605 + uint32_t(t));
    pixelGrass(s, 97, hex(0x3A6A28), hex(0x4E8232), hex(0x6A9E3E), 606);
    for (int x = 0; x < s.w; ++x) // the meadow's edge, a lit line under the wood
        s.set(x, 97, hex(0x7AAE48));
    earthPatch(s, 126, 112, 20, 5, 607);
    standFigure(s, frameOf(figures.heroAttack, 96, 96, 12, 4), 126, 113);
    const Image gem = inSteps(halfJewel(figures.jewel));
    s.pasteMasked(gem, 98, 28);
    s.pasteMasked(gem, 140, 34);
    s.pasteMasked(gem, 108, 52);
    Image im(640, 480, 0);
    blowUp(im, s, k, 0, 0, 640, 480);
    drawTextCentred(im, 320, 28, "JEWELWARD",
                    TextStyle{8, hex(0xFFF0A0), hex(0xE08A20), hex(0x2A1004), 4, 5});
    // What every key does, on the title and in play, and what wins the game.
    const int px0 = 22, py0 = 104, px1 = 364, py1 = 452;
    panel(im, px0, py0, px1, py1, hex(0x0A0810), 0.8f);
    frame(im, px0, py0, px1, py1, hex(0xD0A040));
    const TextStyle head{2, hex(0xFFC8A0), hex(0xE07848), hex(0x2A0C04), 1, 2};
    const TextStyle key{2, hex(0xFFE890), hex(0xD89430), hex(0x2A1404), 1, 2};
    const TextStyle what{2, hex(0xFFFFFF), hex(0xD8D8E8), hex(0x101018), 1, 2};
    struct Row {
        const char *key, *what;
    };
    const Row titleKeys[3] = {{"ENTER", "story, then play"}, {"F2", "continue a save"}, {"ESC", "quit"}};
    const Row playKeys[5] = {{"ARROWS", "walk"},
                             {"ENTER", "swing the sword"},
                             {"R-SHIFT", "heal (2 magic)"},
                             {"F1", "save the game"},
                             {"ESC", "quit"}};
    const int x0 = px0 + 18, x1 = x0 + 8 * 12;
    int y = py0 + 16;
    // A heading, then one row a key: its name, and what it does beside it.
    const auto keySection = [&](const char *heading, const Row *rows, int count) {
        drawText(im, x0, y, heading, head);
        y += 26;
        for (int i = 0; i < count; ++i) {
            drawText(im, x0, y, rows[i].key, key);
            drawText(im, x1, y, rows[i].what, what);
            y += 24;
        }
    };
    keySection("ON THE TITLE", titleKeys, 3);
    y += 8;
    keySection("IN PLAY", playKeys, 5);
    y += 6;
    rule(im, x0, px1 - 18, y - 1, hex(0xD0A040));
    y += 12;
    drawText(im, x0, y, "To win: take all 3 jewels", key);
    drawText(im, x0, y + 24, "and beat the dark lord.", key);
    return im;
}

// A block of stone in the scene: lit on its left face, shaded on its right,
// a lighter top row and a dark outline, courses of joints across it.
void stoneBlock(Image &s, int x0, int y0, int x1, int y1, uint32_t seed)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            Col c = x - x0 < (x1 - x0) / 3 ? hex(0xB4B0BC) : hex(0x8E8A9A);
            if (x1 - x < 3)
                c = hex(0x686478);
            if (y == y0 + 1)
                c = hex(0xD2CEDA);
            if ((y - y0) % 6 == 0 && y > y0 + 1)
                c = c * 0.72f; // a joint between courses
            if (x == x0 || x == x1 || y == y0 || y == y1)
                c = hex(0x1A1620);
            s.set(x, y, grain(c, x, y, seed));
        }
}

Image paintStoryPage(int which, const PageFigures &figures)
{
    static const std::vector<std::string> text[3] = {
        {"Long ago three jewels kept", "the land of Jewelward safe.", "One dark night they were",
         "stolen and scattered wide."},
        {"Since then lizards and ogres", "roam the fields and woods.", "Find the jewels, and grow",
         "strong with every fight."},
        {"In the south-east arena waits", "the dark lord. He feels every", "swing of your sword, however",
         "far away he stands!", "*Take all 3 jewels, beat him!"},
    };
    Image im = storyBase(text[which - 1]);
    // The picture, framed at the top of the page: a scene in blocks of k.
    constexpr int picX = 46, picY = 34, picW = 548, picH = 240;
    const int k = which == 1 ? 2 : 3; // the jewels' night has the finer blocks: the jewels are small
    Image s((picW + k - 1) / k, (picH + k - 1) / k, 0);
    if (which == 1) {
        // Night at the altar: the three jewels fly from it, scattering.
        skyBands(s, 0, 92, {hex(0x0C1030), hex(0x141A40), hex(0x1E244E), hex(0x2A2E5A), hex(0x383866)});
        pixelStars(s, 80, 110, 611);
        pixelDisc(s, 236, 22, 9, hex(0xE8E4D0)); // the moon
        pixelDisc(s, 240, 19, 8, hex(0x1E244E)); // a thin one
        pixelRidge(s, 92, 16, 26, hex(0x2C3E48), hex(0x1C2A34), 612);
        pixelGrass(s, 98, hex(0x1A3020), hex(0x22402A), hex(0x2E5034), 613);
        const int ax = 137, groundY = 112;
        shadow(s, ax + 2.5f, groundY - 0.5f, 30, 5);
        stoneBlock(s, ax - 22, groundY - 8, ax + 22, groundY, 614); // the plinth
        stoneBlock(s, ax - 12, groundY - 30, ax + 12, groundY - 8, 615);
        stoneBlock(s, ax - 20, groundY - 36, ax + 20, groundY - 30, 616); // the top, three sockets empty
        for (int j = -1; j <= 1; ++j)
            for (int x = -2; x <= 2; ++x)
                s.set(ax + j * 10 + x, groundY - 34, hex(0x1A1620));
        const int gx[3] = {40, 121, 206}, gy[3] = {22, 4, 28};
        for (int g = 0; g < 3; ++g) {
            // A trail of sparks from the socket to the jewel, bowed upward.
            for (int d = 0; d < 90; ++d) {
                const float t = float(d) / 90;
                const float x = float(ax + (g - 1) * 10) + (float(gx[g] + 16 - ax - (g - 1) * 10)) * t;
                const float y = float(groundY - 36) + float(gy[g] + 16 - groundY + 36) * t -
                                24 * std::sin(t * float(M_PI));
                if (d % 2 == 0)
                    s.set(int(x), int(y),
                          t > 0.6f   ? hex(0xC8F0FF)
                          : t > 0.3f ? hex(0x6AB0F0)
                                     : hex(0x3070C0));
                if (d % 18 == 9 && t > 0.4f)
                    for (int e = -1; e <= 1; e += 2)
                        s.set(int(x) + e, int(y), hex(0x3070C0)), s.set(int(x), int(y) + e, hex(0x3070C0));
            }
            s.pasteMasked(figures.jewel, gx[g], gy[g]);
        }
    } else if (which == 2) {
        // The fields by the woods by day: a lizard and an ogre face each other.
        skyBands(s, 0, 44, {hex(0x5A90D8), hex(0x70A8E0), hex(0x8CC0EA), hex(0xB0D6F2)});
        for (int c = 0; c < 4; ++c) { // clouds
            const int cx = 20 + c * 48 + int(10 * hashUnit(c, 0, 620)), cy = 7 + int(8 * hashUnit(c, 1, 620));
            pixelDisc(s, float(cx), float(cy), 4, hex(0xF4F8FC));
            pixelDisc(s, float(cx + 5), float(cy - 1), 5, hex(0xFFFFFF));
            pixelDisc(s, float(cx + 10), float(cy + 1), 3.5f, hex(0xE8F0F8));
        }
        pixelRidge(s, 36, 10, 20, hex(0x6A9A78), hex(0x4E7E64), 621);
        pixelRidge(s, 44, 6, 30, hex(0x5E9A3C), hex(0x467E2E), 622);
        for (int t = 0; t < 8; ++t) // the wood's edge
            pixelTree(s, 4 + t * 24 + int(8 * hashUnit(t, 0, 623)), 46 + int(3 * hashUnit(t, 1, 623)),
                      5 + int(3 * hashUnit(t, 2, 623)), t % 2 ? hex(0x2E6A2A) : hex(0x3A7A2E),
                      624 + uint32_t(t));
        pixelGrass(s, 48, hex(0x3E7A2A), hex(0x4E8E34), hex(0x6AA842), 625);
        for (int x = 0; x < s.w; ++x) // the field's edge, lit
            s.set(x, 48, hex(0x7AB64E));
        earthPatch(s, 52, 73, 16, 4, 626);
        earthPatch(s, 128, 71, 18, 4.5f, 627);
        standFigure(s, frameOf(figures.lizards, 90, 100, 2, 5), 52, 74);
        standFigure(s, frameOf(figures.ogres, 96, 96, 1, 6), 128, 72);
    } else {
        // The dark lord's arena: crags, ash and burning cracks, his blade aflame.
        skyBands(s, 0, 42, {hex(0x1A0404), hex(0x2E0A06), hex(0x4A1408), hex(0x6E200A), hex(0x8A2A0A)});
        for (int e = 0; e < 40; ++e) // embers rising from the cracks
            s.set(int(hashUnit(e, 0, 635) * float(s.w)), int(hashUnit(e, 1, 635) * 40),
                  e % 3 ? hex(0xE05A10) : hex(0xFFD060));
        pixelRidge(s, 42, 20, 12, hex(0x3A2424), hex(0x241414), 631);
        for (int y = 46; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const float crack = std::fabs(fractal(float(x) / 12.f, float(y) / 6.f, 3, 632) - 0.5f);
                Col c = hashUnit(x / 3, y / 2, 633) < 0.5f ? hex(0x3A2E2E) : hex(0x463636);
                // Cooled rock where he stands, its rim lit by the fire round it.
                const float dais = std::hypot((x + 0.5f - 92) / 24, (y + 0.5f - 72) / 6.5f);
                if (dais < 1)
                    c = dais > 0.84f                     ? hex(0x7A5A50)
                        : hashUnit(x / 2, y, 636) < 0.5f ? hex(0x4E4242)
                                                         : hex(0x5A4C4A);
                else if (crack < 0.016f)
                    c = hex(0xFFD060);
                else if (crack < 0.032f)
                    c = hex(0xE05A10);
                else if (crack < 0.048f)
                    c = hex(0x6A2410);
                s.set(x, y, grain(c, x, y, 634));
            }
        for (int x = 0; x < s.w; ++x) // the arena's rim
            s.set(x, 46, hex(0x5E4A4A));
        standFigure(s, frameOf(figures.bossAttack, 96, 96, 12, 4), 92, 73);
    }
    blowUp(im, s, k, picX, picY, picW, picH);
    frame(im, picX - 6, picY - 6, picX + picW + 6, picY + picH + 6, hex(0xC89A40));
    return im;
}

Image paintEndPicture(bool victory)
{
    Image tile(endTileW, endTileH, 0);
    const Col top = victory ? hex(0x183A7A) : hex(0x2A0606), bottom = victory ? hex(0x0A1838) : hex(0x0A0202);
    std::vector<Col> bands;
    for (int i = 0; i < 6; ++i)
        bands.push_back(mix(top, bottom, float(i) / 5));
    skyBands(tile, 0, endTileH, bands);
    // A pattern that repeats with the tile: rays or embers.
    for (int y = 0; y < endTileH; ++y)
        for (int x = 0; x < endTileW; ++x) {
            const float a = std::atan2(y - endTileH / 2.f, x - endTileW / 2.f);
            const float ray = 0.5f + 0.5f * std::cos(a * 12);
            const int step = ray > 0.7f ? 2 : ray > 0.3f ? 1 : 0; // three flat steps, no soft ramp
            tile.set(x, y, tile.get(x, y) * (0.85f + 0.15f * float(step)));
        }
    // The message on a solid banner: figures frozen or wandering over one
    // copy leave the others whole, and none of the pattern shows through.
    const int bx = endBoxX, by = endBoxY, bw = endBoxW, bh = endBoxH;
    panel(tile, bx, by, bx + bw, by + bh, victory ? hex(0x081028) : hex(0x140404), 1.f);
    frame(tile, bx, by, bx + bw, by + bh, victory ? hex(0xF0C040) : hex(0xD03020));
    frame(tile, bx + 8, by + 8, bx + bw - 8, by + bh - 8, victory ? hex(0x8A6A20) : hex(0x701810));
    const char *headline = victory ? "VICTORY" : "GAME OVER";
    const TextStyle big = victory ? TextStyle{5, hex(0xFFF4B0), hex(0xE89A20), hex(0x2A1004), 3, 4}
                                  : TextStyle{5, hex(0xFF7060), hex(0xC81010), hex(0x1A0202), 3, 4};
    drawTextCentred(tile, bx + bw / 2, by + 30, headline, big);
    const TextStyle line{2, hex(0xFFFFFF), hex(0xD8D8E8), hex(0x101018), 1, 2};
    if (victory) {
        const Image gem = paintJewel(); // pixel for pixel, as the game shows it
        for (int k = 0; k < 3; ++k)
            tile.pasteMasked(gem, bx + bw / 2 - 52 + 36 * k, by + 78);
        drawTextCentred(tile, bx + bw / 2, by + 116, "The land is free!", line);
    } else {
        drawTextCentred(tile, bx + bw / 2, by + 84, "You have fallen.", line);
        drawTextCentred(tile, bx + bw / 2, by + 106, "The land stays dark.", line);
    }
    rule(tile, bx + 50, bx + bw - 50, by + 139, victory ? hex(0xF0C040) : hex(0xD03020));
    drawTextCentred(tile, bx + bw / 2, by + 154, "ESC to quit",
                    TextStyle{3, hex(0xFFE890), hex(0xD89430), hex(0x2A1404), 2, 2});
    Image im(worldPixels, worldPixels, 0);
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            im.px[size_t(y) * im.w + x] = tile.at(x % endTileW, y % endTileH);
    return im;
}
