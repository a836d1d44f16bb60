// feedback.cpp - strike flashes and kill bursts: fixed slots, counted per
// tick, drawn from the counts.

#include "combat/feedback.h"

#include <cstdio>

#include "combat/hurt_flash.h"
#include "core/message_box.h"
#include "core/sound_effects.h"
#include "sprites/overlay.h"

StrikeFlash strikeFlashes[feedbackSlots];
KillBurst killBursts[feedbackSlots];
KillBurst jewelSparkles[jewelSparkleSlots];
int32_t levelNoticeLeft = 0, levelNoticeLevel = 0;
static bool fightOver = false;

namespace
{

// Sparks fly out along ten fixed directions (x and y over 256), so a burst
// looks the same every time and needs no random number.
constexpr int sparkCount = 10;
constexpr int sparkDir[sparkCount][2] = {{256, 0},  {207, 150},   {79, 243},   {-79, 243}, {-207, 150},
                                         {-256, 0}, {-207, -150}, {-79, -243}, {79, -243}, {207, -150}};
constexpr int burstStartRadius = 10; // pixels from the centre at the first tick
constexpr int burstSpread = 2;       // pixels further out each tick

// The slot to fill: the one already given to `actor`, else a free one, else
// the one nearest its end.
template <typename Slot, int n, typename Same> Slot &slotFor(Slot (&slots)[n], Same same)
{
    Slot *pick = &slots[0];
    for (Slot &s : slots) {
        if (same(s))
            return s;
        if (s.left < pick->left)
            pick = &s;
    }
    return *pick;
}

void drawBurst(const KillBurst &b, int32_t camX, int32_t camY, BITMAP *dest)
{
    const int64_t age = killBurstTicks - b.left;
    const int64_t radius = burstStartRadius + burstSpread * age;
    const int64_t cx = b.x - camX, cy = b.y - camY;
    if (cx + radius < 0 || cy + radius < 0 || cx - radius >= dest->w || cy - radius >= dest->h)
        return;
    const int32_t side = int32_t(2 * radius + 8); // the sparks' reach, their size included
    markOverlayUnder(b.x - radius - 4, b.y - radius - 4, side, side); // what stands in front hides it
    // Fading: the sparks are mixed into the frame less and less.
    set_trans_blender(0, 0, 0, 255 * b.left / killBurstTicks);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    const int spark = age < 10 ? 3 : age < 20 ? 2 : 1;
    if (age < 8)
        circle(dest, int(cx), int(cy), int(radius * 2 / 3), makecol(255, 244, 200));
    for (const auto &d : sparkDir) {
        const int64_t sx = cx + d[0] * radius / 256, sy = cy + d[1] * radius / 256;
        circlefill(dest, int(sx), int(sy), spark, makecol(255, 214, 96));
        putpixel(dest, int(sx), int(sy), makecol(255, 255, 230));
    }
    solid_mode();
}

// A four-pointed star that turns and twinkles: long rays across, short ones
// on the diagonals, from the sparkle's age alone.
void drawSparkle(const KillBurst &b, int32_t camX, int32_t camY, BITMAP *dest)
{
    const int64_t age = jewelSparkleTicks - b.left;
    const int64_t cx = b.x - camX, cy = b.y - camY;
    const int64_t reach = 6 + (age < 15 ? age : 30 - age / 2 > 6 ? 30 - age / 2 : 6);
    if (cx + reach < 0 || cy + reach < 0 || cx - reach >= dest->w || cy - reach >= dest->h)
        return;
    markOverlayUnder(b.x - reach, b.y - reach, int32_t(2 * reach + 1), int32_t(2 * reach + 1));
    set_trans_blender(0, 0, 0, 255 * b.left / jewelSparkleTicks);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    const int x = int(cx), y = int(cy), r = int(reach), d = int(reach / 2);
    const int light = makecol(255, 255, 255), tint = makecol(150, 230, 255);
    const bool across = age / 4 % 2 == 0; // the long rays turn every 4 ticks
    if (across) {
        line(dest, x - r, y, x + r, y, light), line(dest, x, y - r, x, y + r, light);
        line(dest, x - d, y - d, x + d, y + d, tint), line(dest, x - d, y + d, x + d, y - d, tint);
    } else {
        line(dest, x - r, y - r, x + r, y + r, light), line(dest, x - r, y + r, x + r, y - r, light);
        line(dest, x - d, y, x + d, y, tint), line(dest, x, y - d, x, y + d, tint);
    }
    circlefill(dest, x, y, 2, light);
    for (int k = 0; k < 4; ++k) { // motes drifting up from where it lay
        const int mx = x + (k - 2) * 7 + 3, my = y - int(age) * (k % 2 + 1) / 2 - 4 * k;
        putpixel(dest, mx, my, tint), putpixel(dest, mx + 1, my, light);
    }
    solid_mode();
}

} // namespace

void clearFeedback()
{
    for (StrikeFlash &f : strikeFlashes)
        f = StrikeFlash{};
    for (KillBurst &b : killBursts)
        b = KillBurst{};
    for (KillBurst &j : jewelSparkles)
        j = KillBurst{};
    hurtFlashLeft = healGlowLeft = levelGlowLeft = 0;
    levelNoticeLeft = 0;
    fightOver = false;
}

void endFightFeedback()
{
    clearFeedback();
    fightOver = true;
    // The swing that ended the game is heard no more than the ones after it.
    static constexpr SoundEffect fightSounds[] = {sfxSwing, sfxHit, sfxBoss, sfxHurt};
    for (SoundEffect e : fightSounds)
        cancelEffect(e);
}

bool fightFeedbackOn()
{
    return !fightOver;
}

void startStrikeFlash(const Character &enemy)
{
    if (fightOver)
        return;
    StrikeFlash &f = slotFor(strikeFlashes, [&](const StrikeFlash &s) { return s.actor == &enemy; });
    f.actor = &enemy;
    f.left = strikeFlashTicks;
}

void startKillBurst(const Character &enemy)
{
    if (fightOver)
        return;
    KillBurst &b = slotFor(killBursts, [](const KillBurst &) { return false; });
    b.x = int64_t(enemy.x) + enemy.width / 2;
    b.y = int64_t(enemy.y) + enemy.height / 2;
    b.left = killBurstTicks;
}

void startJewelSparkle(const Character &jewel)
{
    KillBurst &j = slotFor(jewelSparkles, [](const KillBurst &) { return false; });
    j.x = int64_t(jewel.x) + jewel.width / 2;
    j.y = int64_t(jewel.y) + jewel.height / 2;
    j.left = jewelSparkleTicks;
}

void startLevelNotice(int32_t level)
{
    levelNoticeLeft = levelNoticeTicks;
    levelNoticeLevel = level;
}

int32_t strikeFlashLeft(const Character &actor)
{
    for (const StrikeFlash &f : strikeFlashes)
        if (f.actor == &actor && f.left > 0)
            return f.left;
    return 0;
}

void advanceFeedback()
{
    advanceHurtFlash();
    for (StrikeFlash &f : strikeFlashes)
        if (f.left > 0 && --f.left == 0)
            f.actor = nullptr;
    for (KillBurst &b : killBursts)
        if (b.left > 0)
            b.left -= 1;
    for (KillBurst &j : jewelSparkles)
        if (j.left > 0)
            j.left -= 1;
    if (levelNoticeLeft > 0)
        levelNoticeLeft -= 1;
}

void drawFeedback(int32_t camX, int32_t camY, BITMAP *dest)
{
    for (const StrikeFlash &f : strikeFlashes) {
        if (f.left <= 0 || !f.actor)
            continue;
        int sx = 0, sy = 0;
        if (BITMAP *picture = f.actor->frameInView(dest, camX, camY, sx, sy)) {
            set_trans_blender(255, 255, 255, 0);
            draw_lit_sprite(dest, picture, sx, sy, strikeFlashStrength);
        }
    }
    for (const KillBurst &b : killBursts)
        if (b.left > 0)
            drawBurst(b, camX, camY, dest);
    for (const KillBurst &j : jewelSparkles)
        if (j.left > 0)
            drawSparkle(j, camX, camY, dest);
}

void drawHeroFeedback(const Character &hero, int32_t camX, int32_t camY, BITMAP *dest)
{
    if (levelNoticeLeft <= 0)
        return;
    // "LEVEL n" rises a little over his head, outlined so any ground reads it.
    char text[24];
    std::snprintf(text, sizeof text, "LEVEL %ld", long(levelNoticeLevel));
    const int64_t rise = (levelNoticeTicks - levelNoticeLeft) / 10;
    const int64_t cx = int64_t(hero.x) + hero.width / 2 - camX, top = int64_t(hero.y) - camY - 22 - rise;
    if (cx < -200 || cx > dest->w + 200 || top < -40 || top > dest->h)
        return;
    for (int d = 0; d < 4; ++d)
        drawTextScaled(dest, text, int(cx) + (d == 0) - (d == 1), int(top) + (d == 2) - (d == 3), 2,
                       makecol(60, 36, 0));
    drawTextScaled(dest, text, int(cx), int(top), 2, makecol(255, 222, 80));
}
