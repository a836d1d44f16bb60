// data_readers.cpp - BMP and WAV readers for the data tests.

#include "data_readers.h"

#include "core/music.h"
#include "sprites/overlay.h"
#include "world/walk_grids.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

uint32_t le32(const unsigned char *p)
{
    // Bytes run least significant first: 36 00 00 00 gives 54.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

std::string dataFolder()
{
    // The environment variable wins over the folder fixed at build time.
    const char *env = std::getenv("JEWELWARD_DATA");
    return env ? env : JEWELWARD_DATA_DIR;
}

std::vector<unsigned char> readBytes(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    // A missing file gives an empty vector, which readPicture and readSound then refuse as too
    // short.
    if (!f)
        return bytes;
    unsigned char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

Picture readPicture(const std::string &name)
{
    Picture p;
    const std::vector<unsigned char> b = readBytes(dataFolder() + "/" + name);
    // Under 54 bytes (a 14-byte file header and a 40-byte info header) this yields 0 bytes per
    // pixel, which the test below refuses. Offset 28 holds bits per pixel and offset 30 the
    // compression.
    const unsigned bytesPerPixel = b.size() < 54 ? 0 : le16(&b[28]) / 8;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        le32(&b[30]) != 0) {
        ADD_FAILURE() << name << " is not a 24- or 32-bit uncompressed BMP";
        return p;
    }
    const uint32_t offset = le32(&b[10]);
    const int w = int32_t(le32(&b[18])), h = int32_t(le32(&b[22]));
    // A negative height marks a top-down BMP, which this reader refuses.
    if (w <= 0 || h <= 0) {
        ADD_FAILURE() << name << " is not stored bottom-up";
        return p;
    }
    // Rows are padded to four bytes: a width of 3 at 24 bits is 9 bytes, stored as 12.
    const size_t row = (size_t(w) * bytesPerPixel + 3) & ~size_t(3);
    if (b.size() < offset + row * h) {
        ADD_FAILURE() << name << " is cut short";
        return p;
    }
    p.w = w, p.h = h;
    p.px.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        // Stored rows run bottom-up, so picture row y comes from stored row h - 1 - y.
        const unsigned char *r = &b[offset + row * size_t(h - 1 - y)];
        for (int x = 0; x < w; ++x, r += bytesPerPixel)
            p.px[size_t(y) * w + x] = uint32_t(r[2]) << 16 | uint32_t(r[1]) << 8 | r[0];
    }
    return p;
}

Sound readSound(const std::string &name)
{
    Sound s;
    const std::vector<unsigned char> b = readBytes(dataFolder() + "/" + name);
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") {
        ADD_FAILURE() << name << " is not a WAV file";
        return s;
    }
    // Offset 12 skips "RIFF", its size and the form type. Each chunk is then a four-letter tag and
    // a 32-bit size.
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string tag(b.begin() + long(at), b.begin() + long(at) + 4);
        const uint32_t size = le32(&b[at + 4]);
        if (tag == "fmt ") {
            // Format 1 is PCM, and offset 22 holds bits per sample.
            if (le16(&b[at + 8]) != 1 || le16(&b[at + 22]) != 16)
                ADD_FAILURE() << name << " is not 16-bit PCM";
            s.channels = le16(&b[at + 10]);
            s.rate = int(le32(&b[at + 12]));
        } else if (tag == "data") {
            // A data size larger than the file holds is cut to the bytes present.
            const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
            s.samples.resize(n);
            for (size_t i = 0; i < n; ++i)
                s.samples[i] = int16_t(le16(&b[at + 8 + 2 * i]));
            return s;
        }
        // Chunks are padded to an even length.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << name << " has no sound data";
    return s;
}

double mixerGain(int volume, int pan, int channel)
{
    return volume / 255.0 * (channel ? pan : 255 - pan) / 255.0 * 2.0 / (1 << voiceVolumeHalvings);
}

void fft(std::vector<std::complex<double>> &a, bool inverse)
{
    const size_t n = a.size();
    // This bit-reversal reordering makes j count with carries from the top bit: for n = 8, 1 swaps
    // with 4 and 3 with 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        // w is the len-th root of unity, conjugated for the inverse. Nothing divides by n.
        const std::complex<double> w = std::polar(1.0, (inverse ? 2 : -2) * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; ++k, t *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v, a[i + k + len / 2] = u - v;
            }
        }
    }
}

Picture readOverlay()
{
    const Picture atlas = readPicture("worldOverlay.bmp");
    Picture full{worldPixels, worldPixels,
                 std::vector<uint32_t>(size_t(worldPixels) * worldPixels, maskColour)};
    // One row of slots is taken by the band of names, so an atlas 50 slots wide with 3 slot rows
    // holds 100 slots.
    const int perRow = atlas.w / overlayCellSize, slots = perRow * (atlas.h / overlayCellSize - 1);
    // Reading stops where a name's 12 pixels would run past the atlas's width.
    for (int k = 0; k < slots && k % 256 * 12 + 12 <= atlas.w; ++k) {
        const int nameX = k % 256 * 12, nameY = k / 256;
        if (atlas.at(nameX, nameY) == maskColour)
            break;
        int index = 0;
        for (int bit = 0; bit < 12; ++bit)
            index = index << 1 | int((atlas.at(nameX + bit, nameY) >> 8 & 255) > 127);
        EXPECT_LT(index, overlayCellsPerSide * overlayCellsPerSide) << "slot " << k;
        // An index past the world would write outside full, so after the failed expectation the
        // reading stops.
        if (index >= overlayCellsPerSide * overlayCellsPerSide)
            break;
        const int sx = k % perRow * overlayCellSize, sy = (1 + k / perRow) * overlayCellSize;
        const int wx = index % overlayCellsPerSide * overlayCellSize,
                  wy = index / overlayCellsPerSide * overlayCellSize;
        for (int y = 0; y < overlayCellSize; ++y)
            for (int x = 0; x < overlayCellSize; ++x)
                full.px[size_t(wy + y) * worldPixels + wx + x] = atlas.at(sx + x, sy + y);
    }
    return full;
}
