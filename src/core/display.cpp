// display.cpp - the screen mode, and the whole-factor scaling of the game's
// 640 x 480 picture onto a larger full screen.

#include "core/display.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/platform.h"
#include "core/screen.h"

namespace
{

int scale = 1;                // each game pixel is scale x scale screen pixels
int originX = 0, originY = 0; // screen pixels of the picture's top-left corner
BITMAP *picture = nullptr;    // screenWidth x screenHeight, drawn by the game (scaled mode only)
BITMAP *scaled = nullptr;     // the picture at scale, copied to the screen in one blit (where
                              // the screen's rows cannot be written in place)
// One source row widened, before it is copied factor times.
alignas(16) uint8_t widened[screenWidth * 4 * maxScale];
// Set when the system may have painted over the screen (the player switched
// away and back): the black around the picture is laid again.
volatile int bordersLost = 1;

void onSwitchIn()
{
    bordersLost = 1;
}
END_OF_FUNCTION(onSwitchIn)

template <typename Pixel, int factor> void widenRow(const Pixel *from, Pixel *to, int width)
{
    for (int x = 0; x < width; ++x) {
        const Pixel p = from[x];
        for (int j = 0; j < factor; ++j)
            *to++ = p;
    }
}

template <typename Pixel> void widenRow(const Pixel *from, Pixel *to, int width, int factor)
{
    switch (factor) {
    case 2: return widenRow<Pixel, 2>(from, to, width);
    case 3: return widenRow<Pixel, 3>(from, to, width);
    case 4: return widenRow<Pixel, 4>(from, to, width);
    default:
        for (int x = 0; x < width; ++x)
            for (int j = 0; j < factor; ++j)
                *to++ = from[x];
    }
}

#ifdef __SSE2__
template <int factor> void widenFour(__m128i p, __m128i out[factor])
{
    if constexpr (factor == 2) {
        out[0] = _mm_unpacklo_epi32(p, p);
        out[1] = _mm_unpackhi_epi32(p, p);
    } else if constexpr (factor == 3) {
        out[0] = _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0));
        out[1] = _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1));
        out[2] = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2));
    } else {
        out[0] = _mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0));
        out[1] = _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1));
        out[2] = _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2));
        out[3] = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// Each group of four source pixels widened in registers and written straight
// into all `factor` copies of its row: the large picture is written once and
// never read back. Where the rows are 16-byte aligned the stores bypass the
// cache, which spares reading every line of the large picture in before it
// is overwritten (the display reads it next, not the game).
template <int factor, bool stream> void scaleRows32(BITMAP *from, BITMAP *to, int toX, int toY)
{
    const int groups = from->w / 4;
    for (int y = 0; y < from->h; ++y) {
        const auto *source = reinterpret_cast<const __m128i *>(from->line[y]);
        __m128i *rows[factor];
        for (int r = 0; r < factor; ++r)
            rows[r] = reinterpret_cast<__m128i *>(to->line[toY + y * factor + r] + size_t(toX) * 4);
        for (int g = 0; g < groups; ++g) {
            __m128i out[factor];
            widenFour<factor>(_mm_loadu_si128(source + g), out);
            for (int r = 0; r < factor; ++r)
                for (int k = 0; k < factor; ++k) {
                    if constexpr (stream)
                        _mm_stream_si128(rows[r] + g * factor + k, out[k]);
                    else
                        _mm_storeu_si128(rows[r] + g * factor + k, out[k]);
                }
        }
    }
    if constexpr (stream)
        _mm_sfence();
}

template <int factor> void scaleRows32(BITMAP *from, BITMAP *to, int toX, int toY)
{
    bool aligned = true;
    for (int y = 0; y < from->h * factor; ++y)
        aligned = aligned && (reinterpret_cast<uintptr_t>(to->line[toY + y] + size_t(toX) * 4) % 16 == 0);
    if (aligned)
        scaleRows32<factor, true>(from, to, toX, toY);
    else
        scaleRows32<factor, false>(from, to, toX, toY);
}

// 32-bit pictures at 2, 3 and 4 x, the common case, four pixels at a time
// (every x86-64 has SSE2): the copy is most of the cost of a scaled frame.
bool scaleQuickly(BITMAP *from, BITMAP *to, int factor, int toX, int toY)
{
    if (bitmap_color_depth(from) != 32 || from->w % 4 != 0)
        return false;
    switch (factor) {
    case 2: scaleRows32<2>(from, to, toX, toY); return true;
    case 3: scaleRows32<3>(from, to, toX, toY); return true;
    case 4: scaleRows32<4>(from, to, toX, toY); return true;
    default: return false;
    }
}
#else
bool scaleQuickly(BITMAP *, BITMAP *, int, int, int)
{
    return false;
}
#endif

// Three-byte pixels have no integer type: each is copied byte by byte.
void widenPackedRow(const uint8_t *from, uint8_t *to, int width, int factor)
{
    for (int x = 0; x < width; ++x, from += 3)
        for (int j = 0; j < factor; ++j, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
}

// The scaled pictures for this factor, or false (no memory: the caller
// stays at 1:1).
bool makeScaledPictures(int factor)
{
    picture = create_bitmap(screenWidth, screenHeight);
    scaled = screenRowsInMemory() ? nullptr : create_bitmap(screenWidth * factor, screenHeight * factor);
    if (picture && (scaled || screenRowsInMemory())) {
        clear_bitmap(picture);
        return true;
    }
    destroy_bitmap(picture);
    destroy_bitmap(scaled);
    picture = scaled = nullptr;
    return false;
}

bool setMode(int card, int width, int height)
{
    return set_gfx_mode(card, width, height, 0, 0) == 0;
}

} // namespace

int wholeScaleFor(int displayWidth, int displayHeight)
{
    return std::max(1, std::min({displayWidth / screenWidth, displayHeight / screenHeight, maxScale}));
}

void scalePicture(BITMAP *from, BITMAP *to, int factor, int toX, int toY)
{
    if (scaleQuickly(from, to, factor, toX, toY))
        return;
    const int width = from->w, bytes = (bitmap_color_depth(from) + 7) / 8;
    const size_t rowBytes = size_t(width) * size_t(factor) * size_t(bytes);
    for (int y = 0; y < from->h; ++y) {
        const void *source = from->line[y];
        switch (bytes) {
        case 1: widenRow(static_cast<const uint8_t *>(source), widened, width, factor); break;
        case 2:
            widenRow(static_cast<const uint16_t *>(source), reinterpret_cast<uint16_t *>(widened), width,
                     factor);
            break;
        case 3: widenPackedRow(static_cast<const uint8_t *>(source), widened, width, factor); break;
        default:
            widenRow(static_cast<const uint32_t *>(source), reinterpret_cast<uint32_t *>(widened), width,
                     factor);
        }
        for (int r = 0; r < factor; ++r)
            std::memcpy(to->line[toY + y * factor + r] + size_t(toX) * size_t(bytes), widened, rowBytes);
    }
}

bool openDisplay()
{
    int displayWidth = 0, displayHeight = 0;
    const bool sizeKnown = get_desktop_resolution(&displayWidth, &displayHeight) == 0;
    // The 640 x 480 mode first, wherever the display offers it.
    const bool fullScreen = displayListsMode(screenWidth, screenHeight) &&
                            setMode(GFX_AUTODETECT_FULLSCREEN, screenWidth, screenHeight);
    const int factor = sizeKnown ? wholeScaleFor(displayWidth, displayHeight) : 1;
    // A real 640 x 480 mode (a monitor that scales it) stays as it is, and so
    // does a display too small to hold the picture twice.
    if ((fullScreen && !fullScreenLeftModeAlone()) || factor < 2)
        return fullScreen || setMode(GFX_AUTODETECT_WINDOWED, screenWidth, screenHeight);

    // The display's own size needs no mode switch, so covering it works where
    // the small mode was refused.
    readyDisplayCover();
    if (setMode(displayCoverCard(), displayWidth, displayHeight)) {
        const int fits = wholeScaleFor(SCREEN_W, SCREEN_H);
        if (fits >= 2 && makeScaledPictures(fits)) {
            coverDisplay(SCREEN_W, SCREEN_H);
            scale = fits;
            originX = (SCREEN_W - screenWidth * fits) / 2;
            originY = (SCREEN_H - screenHeight * fits) / 2;
            LOCK_VARIABLE(bordersLost);
            LOCK_FUNCTION(onSwitchIn);
            set_display_switch_callback(SWITCH_IN, onSwitchIn);
            return true;
        }
    }
    // Back to the picture at 1:1, as the mode came or in a window.
    if (fullScreen && setMode(GFX_AUTODETECT_FULLSCREEN, screenWidth, screenHeight))
        return true;
    return setMode(GFX_AUTODETECT_WINDOWED, screenWidth, screenHeight);
}

BITMAP *gamePicture()
{
    return scale == 1 ? screen : picture;
}

void showGamePicture()
{
    if (scale == 1)
        return;
    if (bordersLost) {
        bordersLost = 0;
        clear_to_color(screen, makecol(0, 0, 0));
    }
    const int width = screenWidth * scale, height = screenHeight * scale;
    if (screenRowsInMemory()) {
        // Widened straight into the screen's rows: one copy of the large
        // picture fewer, then sent to the display at once.
        scalePicture(picture, screen, scale, originX, originY);
        screenRowsWritten(originX, originY, width, height);
        return;
    }
    scalePicture(picture, scaled, scale);
    blit(scaled, screen, 0, 0, originX, originY, width, height);
}

int displayScale()
{
    return scale;
}

void screenToGame(int &x, int &y)
{
    // Below the picture's corner stays below 0, outside it.
    x = x >= originX ? (x - originX) / scale : -1;
    y = y >= originY ? (y - originY) / scale : -1;
}
