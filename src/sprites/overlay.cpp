// overlay.cpp - the overlay's cells, cut from their atlas as RLE sprites.

#include "sprites/overlay.h"

#include <algorithm>

#include "assets/data_check.h"
#include "core/failure.h"

// Holds the overlay's cells as RLE sprites cut from their atlas, whose slots the assertion ties to
// the world's cells one for one, and redraws only the cells that figures touched this tick.
// markOverlayUnder collects cells into the marked flags and markList, and drawOverlay draws the
// listed cells and clears every mark, so marks last one tick and must be made before the draw.
// drawOverlayShowing copies the hero's patch of the frame into kept before the overlay is drawn
// and compares it afterwards: a changed pixel over an opaque pixel of his is covered, and it is
// outlined or half mixed. Until loadOverlay runs, no cell exists, so nothing is marked or drawn.
static_assert(overlayCellSize == atlasSlotSide &&
                  overlayCellsPerSide * overlayCellsPerSide == atlasWorldCells,
              "the atlas's slots are the overlay's cells");

// Indexed [row][column]. A cell the atlas does not name stays null, and both marking and the
// reveal pass skip it.
static RLE_SPRITE *cells[overlayCellsPerSide][overlayCellsPerSide] = {};
static bool loaded = false;
static int cellCount = 0;
constexpr int cellTotal = overlayCellsPerSide * overlayCellsPerSide;
// The flag keeps a cell from entering markList twice, so the list never holds more than cellTotal
// entries however many figures overlap, and drawOverlay visits only listed cells rather than all
// of them.
static bool marked[cellTotal] = {};
static int16_t markList[cellTotal]; // the marked cells, each once
static int markCount = 0;
constexpr int keptSide = 128;  // pixels: the largest figure shown through the overlay
// Made once by loadOverlay at keptSide square. A figure's frame larger than that is drawn without
// the reveal.
static BITMAP *kept = nullptr; // the frame under the figure before the overlay

// A record pixel of the loaded atlas, at whatever colour depth it was read.
static RecordPixel pictureRecordPixel(void *picture, int x, int y)
{
    // Each channel is read at the atlas's own depth, so the band of names decodes the same
    // whatever depth the picture was loaded at.
    BITMAP *atlas = static_cast<BITMAP *>(picture);
    const int depth = bitmap_color_depth(atlas), c = getpixel(atlas, x, y);
    return recordPixelOf(getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c));
}

void loadOverlay()
{
    // A second call returns here, so the sprites are not made again over the first ones.
    if (loaded)
        return;
    BITMAP *atlas = loadCheckedPicture("worldOverlay.bmp");
    BITMAP *cell = create_bitmap(overlayCellSize, overlayCellSize);
    if (!cell)
        failOutOfMemory("an overlay cell");
    // The gate has read these records from the very file: a picture that
    // reads otherwise now is told as the damage it is.
    static AtlasRecords records;
    // A non-empty problem means the band of names does not decode to a whole list, and the game
    // stops naming the data file.
    const std::string problem = readAtlasRecords(atlas->w, atlas->h, pictureRecordPixel, atlas, records);
    if (!problem.empty())
        failDataFile(overlayAtlasName, problem.c_str());
    const int slotsPerRow = atlas->w / overlayCellSize;
    for (int k = 0; k < records.count; ++k) {
        const int index = records.cells[k];
        // Slot rows start one row down because the first 64-pixel row holds the names: with 50
        // slots per row, slot 53 is copied from (192, 128).
        blit(atlas, cell, (k % slotsPerRow) * overlayCellSize, (1 + k / slotsPerRow) * overlayCellSize, 0, 0,
             overlayCellSize, overlayCellSize);
        RLE_SPRITE *&slot = cells[index / overlayCellsPerSide][index % overlayCellsPerSide];
        // get_rle_sprite builds a new sprite from the scratch bitmap, so the one cell bitmap
        // serves every slot and is freed after the loop.
        slot = get_rle_sprite(cell);
        if (!slot)
            failOutOfMemory("an overlay cell");
        ++cellCount;
    }
    destroy_bitmap(cell);
    destroy_bitmap(atlas);
    kept = create_bitmap(keptSide, keptSide);
    if (!kept)
        failOutOfMemory("the hero's place under the overlay");
    loaded = true;
}

void markOverlayUnder(int64_t x, int64_t y, int32_t w, int32_t h)
{
    // An empty or negative size covers no pixel.
    if (w <= 0 || h <= 0)
        return;
    const int64_t side = overlayCellsPerSide, last = side - 1;
    // Negative places clamp to the first column or row. A place past the world starts beyond
    // `last`, so the loops run zero times. For x = 100, y = -10, w = 32, h = 48, right is 131 and
    // bottom 37: columns 1 to 2, row 0 only.
    const int64_t column0 = x < 0 ? 0 : x / overlayCellSize, row0 = y < 0 ? 0 : y / overlayCellSize;
    const int64_t right = x + w - 1, bottom = y + h - 1;
    // The rectangle lies wholly left of or above the world.
    if (right < 0 || bottom < 0)
        return;
    const int64_t column1 = std::min(last, right / overlayCellSize),
                  row1 = std::min(last, bottom / overlayCellSize);
    for (int64_t row = row0; row <= row1; ++row)
        for (int64_t column = column0; column <= column1; ++column) {
            // At most 49 * 50 + 49 = 2499, which fits markList's int16_t.
            const int index = int(row * side + column);
            // Cells without a sprite are never marked, so drawOverlay need not test for null.
            if (!marked[index] && cells[row][column]) {
                marked[index] = true;
                markList[markCount++] = int16_t(index);
            }
        }
}

void drawOverlay(BITMAP *dest, int32_t camX, int32_t camY)
{
    // In 64 bits: a saved camera at the 32-bit limits is simply off the world.
    const int64_t left = int64_t(camX), top = int64_t(camY);
    // Each flag is cleared as its cell is drawn, and markCount is reset after the loop, so the
    // next tick's marking starts from nothing.
    for (int i = 0; i < markCount; ++i) {
        const int index = markList[i];
        marked[index] = false;
        // Cell 51 is column 1, row 1, at world (64, 64). With the camera at (40, 70) it lands at
        // (24, -6).
        const int64_t sx = int64_t(index % overlayCellsPerSide) * overlayCellSize - left;
        const int64_t sy = int64_t(index / overlayCellsPerSide) * overlayCellSize - top;
        // The cell is drawn only when its 64-pixel square overlaps dest, and the 64-bit place is
        // narrowed to int only after this test.
        if (sx < dest->w && sy < dest->h && sx > -overlayCellSize && sy > -overlayCellSize)
            draw_rle_sprite(dest, cells[index / overlayCellsPerSide][index % overlayCellsPerSide], int(sx),
                            int(sy));
    }
    markCount = 0;
}

// True when a marked cell lies under the world rectangle.
static bool markedUnder(int64_t x, int64_t y, int32_t w, int32_t h)
{
    // Unlike markOverlayUnder, this rejects first a rectangle that starts past the world's right
    // or bottom edge (beyond pixel 3199).
    const int64_t last = overlayCellsPerSide - 1;
    const int64_t right = x + w - 1, bottom = y + h - 1;
    if (right < 0 || bottom < 0 || x > last * overlayCellSize + overlayCellSize - 1 ||
        y > last * overlayCellSize + overlayCellSize - 1)
        return false;
    const int64_t column0 = std::max<int64_t>(0, x / overlayCellSize),
                  row0 = std::max<int64_t>(0, y / overlayCellSize);
    const int64_t column1 = std::min(last, right / overlayCellSize),
                  row1 = std::min(last, bottom / overlayCellSize);
    for (int64_t row = row0; row <= row1; ++row)
        for (int64_t column = column0; column <= column1; ++column)
            if (marked[row * overlayCellsPerSide + column])
                return true;
    return false;
}

// The 32-bit pass: the common case, a tight loop over the rows in view.
static void revealCovered32(BITMAP *dest, BITMAP *before, BITMAP *figure, int sx, int sy, int outline, int u0,
                            int u1, int v0, int v1)
{
    // Pixels are compared as whole words, so a pixel is the figure's unless it equals the mask
    // colour exactly.
    const uint32_t mask = uint32_t(bitmap_mask_color(figure)), edgeColour = uint32_t(outline);
    const int w = figure->w, h = figure->h;
    for (int v = v0; v < v1; ++v) {
        const uint32_t *f = reinterpret_cast<const uint32_t *>(figure->line[v]);
        // At the figure's top and bottom rows up or down is null, which makes every pixel there an
        // edge.
        const uint32_t *up = v > 0 ? reinterpret_cast<const uint32_t *>(figure->line[v - 1]) : nullptr;
        const uint32_t *down = v + 1 < h ? reinterpret_cast<const uint32_t *>(figure->line[v + 1]) : nullptr;
        const uint32_t *was = reinterpret_cast<const uint32_t *>(before->line[v]);
        // The dest row is offset by sx, so one u indexes the figure, the kept copy and dest alike.
        // The caller has already clipped u and v to dest.
        uint32_t *now = reinterpret_cast<uint32_t *>(dest->line[sy + v]) + sx;
        for (int u = u0; u < u1; ++u) {
            if (f[u] == mask || now[u] == was[u])
                continue; // not his, or nothing of the overlay over him here
            const bool edge = u == 0 || u + 1 == w || !up || !down || f[u - 1] == mask || f[u + 1] == mask ||
                              up[u] == mask || down[u] == mask;
            // Dropping each byte's low bit before halving keeps a channel from carrying into the
            // next: 0xFF0000 mixed with 0x000000 gives 0x7F0000. The top byte is dropped.
            now[u] = edge ? edgeColour : ((now[u] & 0xFEFEFEu) >> 1) + ((was[u] & 0xFEFEFEu) >> 1);
        }
    }
}

void drawOverlayShowing(BITMAP *dest, int32_t camX, int32_t camY, const Character &figure)
{
    int sx = 0, sy = 0;
    BITMAP *picture = figure.frameInView(dest, camX, camY, sx, sy);
    // markedUnder must run before drawOverlay, which clears the marks.
    const bool covered = picture && kept && picture->w <= keptSide && picture->h <= keptSide &&
                         markedUnder(figure.x, figure.y, picture->w, picture->h);
    if (covered)
        blit(dest, kept, sx, sy, 0, 0, picture->w, picture->h);
    drawOverlay(dest, camX, camY);
    if (!covered)
        return;
    const int outline = makecol(255, 238, 150);
    // Other depths, a dest outside memory or a figure at another depth take the generic pass,
    // which goes through getpixel.
    if (bitmap_color_depth(dest) != 32 || !is_memory_bitmap(dest) || bitmap_color_depth(picture) != 32) {
        revealCovered(dest, kept, picture, sx, sy, outline);
        return;
    }
    // Only where a cell of the overlay lies over him: most of him is often clear.
    const int64_t x0 = figure.x, y0 = figure.y;
    // The figure-relative ranges are clipped to dest's clip rectangle.
    const int u0 = std::max(0, dest->cl - sx), u1 = std::min(picture->w, dest->cr - sx);
    const int v0 = std::max(0, dest->ct - sy), v1 = std::min(picture->h, dest->cb - sy);
    for (int64_t row = std::max<int64_t>(0, y0 / overlayCellSize);
         row <= std::min<int64_t>(overlayCellsPerSide - 1, (y0 + picture->h - 1) / overlayCellSize); ++row)
        for (int64_t column = std::max<int64_t>(0, x0 / overlayCellSize);
             column <= std::min<int64_t>(overlayCellsPerSide - 1, (x0 + picture->w - 1) / overlayCellSize);
             ++column) {
            // A cell without a sprite puts nothing over him, so its part of him gets no pass.
            if (!cells[row][column])
                continue;
            // cu and cv are where the cell starts relative to the figure. With x0 = 100, column 2
            // starts at u = 28, so the pass covers u from 28 to 91 within the clip.
            const int64_t cu = column * overlayCellSize - x0, cv = row * overlayCellSize - y0;
            revealCovered32(dest, kept, picture, sx, sy, outline, int(std::max<int64_t>(u0, cu)),
                            int(std::min<int64_t>(u1, cu + overlayCellSize)), int(std::max<int64_t>(v0, cv)),
                            int(std::min<int64_t>(v1, cv + overlayCellSize)));
        }
}

void revealCovered(BITMAP *dest, BITMAP *before, BITMAP *figure, int sx, int sy, int outline)
{
    const int mask = bitmap_mask_color(figure);
    // The smaller of each pair keeps reads inside both the figure and before.
    const int w = std::min(figure->w, before->w), h = std::min(figure->h, before->h);
    const int u0 = std::max(0, dest->cl - sx), u1 = std::min(w, dest->cr - sx);
    const int v0 = std::max(0, dest->ct - sy), v1 = std::min(h, dest->cb - sy);
    const int depth = bitmap_color_depth(dest);
    // The word pass walks the figure's full rows, so it needs all three at 32 bits, dest in memory
    // and before no smaller than the figure.
    if (depth == 32 && bitmap_color_depth(figure) == 32 && bitmap_color_depth(before) == 32 &&
        is_memory_bitmap(dest) && w == figure->w && h == figure->h) {
        revealCovered32(dest, before, figure, sx, sy, outline, u0, u1, v0, v1);
        return;
    }
    auto opaque = [&](int u, int v) {
        // Anything outside the picture counts as transparent, so the picture's border pixels are
        // edges.
        return u >= 0 && v >= 0 && u < w && v < h && getpixel(figure, u, v) != mask;
    };
    for (int v = v0; v < v1; ++v)
        for (int u = u0; u < u1; ++u) {
            if (!opaque(u, v))
                continue;
            const int was = getpixel(before, u, v), now = getpixel(dest, sx + u, sy + v);
            if (now == was)
                continue; // nothing of the overlay over him here
            const bool edge =
                !opaque(u - 1, v) || !opaque(u + 1, v) || !opaque(u, v - 1) || !opaque(u, v + 1);
            putpixel(dest, sx + u, sy + v,
                     edge ? outline
                          : makecol_depth(depth, (getr_depth(depth, now) + getr_depth(depth, was)) / 2,
                                          (getg_depth(depth, now) + getg_depth(depth, was)) / 2,
                                          (getb_depth(depth, now) + getb_depth(depth, was)) / 2));
        }
}

int overlayCellCount()
{
    // This counts one per sprite made, so it equals the number of cells the atlas names.
    return cellCount;
}
