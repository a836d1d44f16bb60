// test_combat.cpp - hero statistics, the HUD, the swing and the death
// sequence, contact damage, jewels and the two ends of the game.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "actors/roster.h"
#include "actors/wander.h"
#include "combat/attack.h"
#include "combat/contact.h"
#include "combat/hero_stats.h"
#include "core/music.h"
#include "game/game_loop.h"
#include "unit_fixtures.h"

namespace
{

// Adds nothing to WorldTest, so each statistics test starts from its set-up state; the
// expectations below rely on level 1, a first threshold of 10, a maximum life of 25 and 20 magic.
class StatsTest : public WorldTest
{
};

} // namespace

// heal() spends 2 magic to add a quarter of maxLife, truncates the exact sum toward zero, and
// holds the result at maxLife. With full life, or under 2 magic, it does nothing. For 10/25 the
// sum is 10 + 6.25 = 16.25, giving 16.
TEST_F(StatsTest, Heal)
{
    // The -5/6 case tells two orders apart: truncating the quarter first gives -5 + 1 = -4, while
    // truncating the exact sum -3.5 gives -3. The INT32_MIN case expects INT32_MIN + 536870911.75,
    // truncated toward zero.
    struct Case {
        int32_t life, maxLife, magic;
        int32_t expectLife, expectMagic;
    } cases[] = {
        {10, 25, 2, 16, 0},   // 6.25 truncated
        {20, 25, 5, 25, 3},   // 26 held at the maximum, still costs 2
        {25, 25, 20, 25, 20}, // full life: nothing
        {10, 25, 1, 10, 1},   // not enough magic: nothing
        {10, 25, 0, 10, 0},
        {30, 25, 4, 25, 2}, // above the maximum (a resumed game): down to it, for 2
        {-3, 25, 2, 3, 0},  // 3.25 truncated
        {-5, 6, 2, -3, 0},  // -3.5 truncated toward zero, not down
        {1, 25, 20, 7, 18},
        {INT32_MAX - 1, INT32_MAX, 2, INT32_MAX, 0},
        {INT32_MIN, INT32_MAX, 2, -1610612736, 0}, // no overflow on the way
    };
    // Each case sets all three fields heal reads, so no case depends on the one before it.
    for (const Case &c : cases) {
        heroStats.life = c.life;
        heroStats.maxLife = c.maxLife;
        heroStats.magic = c.magic;
        heal();
        EXPECT_EQ(heroStats.life, c.expectLife) << c.life << "/" << c.maxLife << " magic " << c.magic;
        EXPECT_EQ(heroStats.magic, c.expectMagic) << c.life << "/" << c.maxLife << " magic " << c.magic;
    }
}

// From life 1 each heal adds 6 (7.25 gives 7, then 13, 19 and 25). The fifth heal finds life full
// and costs nothing, so magic ends at 20 - 4 × 2 = 12.
TEST_F(StatsTest, FourHealsRefillFromOne)
{
    heroStats.life = 1;
    const int32_t expected[] = {7, 13, 19, 25, 25};
    for (int32_t e : expected) {
        heal();
        EXPECT_EQ(heroStats.life, e);
    }
    EXPECT_EQ(heroStats.magic, 12);
}

TEST_F(StatsTest, LevelThresholdsFromTheStart)
{
    // The threshold at level L is 5 + 5·L·(L+1)/2: 10, 20, 35, 55 and 80 for levels 1 to 5. At
    // level 6 it is 110, checked after the loop.
    const int32_t thresholds[] = {10, 20, 35, 55, 80};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(heroStats.nextLevelExp, thresholds[i]);
        // One point short must not level up, so a level is gained when experience equals the
        // threshold.
        heroStats.experience = thresholds[i] - 1;
        levelUp();
        EXPECT_EQ(heroStats.level, i + 1) << "one short of the threshold";
        // Life and magic are set low so that the level-up's refill to both maxima shows.
        heroStats.life = -4;
        heroStats.magic = 0;
        heroStats.experience = thresholds[i];
        levelUp();
        EXPECT_EQ(heroStats.level, i + 2);
        EXPECT_EQ(heroStats.life, heroStats.maxLife);
        EXPECT_EQ(heroStats.magic, heroStats.maxMagic);
        EXPECT_EQ(heroStats.experience, thresholds[i]); // never lowered
    }
    EXPECT_EQ(heroStats.nextLevelExp, 5 + 5 * 6 * 7 / 2);
}

TEST_F(StatsTest, OneLevelPerCall)
{
    // 100 experience clears several thresholds, but each call raises only one level and moves the
    // threshold one step: 20 after the first call, then 35 and 55 after two more.
    heroStats.experience = 100;
    levelUp();
    EXPECT_EQ(heroStats.level, 2);
    EXPECT_EQ(heroStats.nextLevelExp, 20);
    levelUp();
    levelUp();
    EXPECT_EQ(heroStats.level, 4);
    EXPECT_EQ(heroStats.nextLevelExp, 55);
}

TEST_F(StatsTest, LevelsAtTheLimitsSaturate)
{
    // Levelling from INT32_MAX leaves the level there and holds the next threshold at INT32_MAX
    // rather than wrapping.
    heroStats.level = INT32_MAX;
    heroStats.nextLevelExp = INT32_MAX - 5;
    heroStats.experience = INT32_MAX;
    levelUp();
    EXPECT_EQ(heroStats.level, INT32_MAX);
    EXPECT_EQ(heroStats.nextLevelExp, INT32_MAX);
}

// A swing takes 3 life at levels 1 and 2, 4 at levels 3 and 4, and 5 at level 5, one more every
// two levels. Life may go below zero freely, but the result is held within the 32-bit range at
// both ends, even for an extreme level.
TEST_F(StatsTest, BossDamageGrowsWithTheLevel)
{
    struct Case {
        int32_t life, level, expected;
    } cases[] = {
        {200, 1, 197},
        {200, 2, 197},
        {200, 3, 196},
        {200, 4, 196},
        {200, 5, 195},
        {2, 1, 0},
        {1, 1, -1},
        {-1, 1, -3},
        {0, 2, -3},
        {INT32_MIN, 1, INT32_MIN},
        {INT32_MIN, INT32_MAX, INT32_MIN},
        {INT32_MAX, INT32_MIN, INT32_MAX},
        {INT32_MAX, 1, INT32_MAX - 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bossLifeAfterSwing(c.life, c.level), c.expected) << c.life << " at level " << c.level;
}

// --- the HUD ---------------------------------------------------------------

namespace
{

class HudTest : public WorldTest
{
  protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The whole view starts as background, so any pixel nothing draws on reads back as
        // background.
        view = pool.solid(640, 480, background);
    }
    BitmapPool pool;
    BITMAP *view = nullptr;
    const int background = colour(0, 0, 60);
    // These colours match the solid pictures swapped in below, so a pixel read back names the
    // picture covering it.
    const int frameFill = colour(64, 64, 64);
    const int lifeFill = colour(224, 32, 32);
    const int magicFill = colour(32, 64, 224);
    const int jewelFill = colour(64, 224, 255);
    // Each Swap puts a solid picture of known size into the global the HUD draws from: the frames
    // are 130 × 14, the pips 6 × 10 and the jewel 5 × 5.
    Swap<BITMAP *> frame{barFrame, pool.solid(130, 14, colour(64, 64, 64))};
    Swap<BITMAP *> magicFrame{magicBarFrame, pool.solid(130, 14, colour(64, 64, 64))};
    Swap<BITMAP *> life{lifePip, pool.solid(6, 10, colour(224, 32, 32))};
    Swap<BITMAP *> magic{magicPip, pool.solid(6, 10, colour(32, 64, 224))};
    Swap<BITMAP *> jewel{jewelPicture, pool.solid(5, 5, colour(64, 224, 255))};
};

} // namespace

// The life frame spans x 490 to 619 and y 15 to 28; the magic frame begins at y 31. Pip i sits at
// x 492 + 5i, two pixels inside its frame. Pips are 6 wide but 5 apart, so each overlaps the next
// by a column, and pip 2 covers x 502 to 507.
TEST_F(HudTest, PipsSitFivePixelsApartInsideTheFrames)
{
    heroStats.life = 3;
    heroStats.magic = 25;
    drawLifeBar(view);
    drawMagicBar(view);
    EXPECT_EQ(getpixel(view, 490, 15), frameFill);
    EXPECT_EQ(getpixel(view, 489, 15), background);
    EXPECT_EQ(getpixel(view, 619, 28), frameFill);
    EXPECT_EQ(getpixel(view, 491, 17), frameFill);
    EXPECT_EQ(getpixel(view, 492, 17), lifeFill); // pip 0
    EXPECT_EQ(getpixel(view, 507, 26), lifeFill); // pip 2 ends at 502 + 5
    EXPECT_EQ(getpixel(view, 508, 17), frameFill);
    EXPECT_EQ(getpixel(view, 492, 16), frameFill);
    EXPECT_EQ(getpixel(view, 492, 27), frameFill);
    EXPECT_EQ(getpixel(view, 490, 31), frameFill);
    EXPECT_EQ(getpixel(view, 492, 33), magicFill);
    EXPECT_EQ(getpixel(view, 617, 42), magicFill); // the 25th pip fills the frame
    EXPECT_EQ(getpixel(view, 618, 33), frameFill);
}

TEST_F(HudTest, NoLifeDrawsOnlyTheFrame)
{
    // Zero and negative counts draw no pip, so the first pip's place still shows the frame.
    for (int32_t value : {0, -5, INT32_MIN}) {
        clear_to_color(view, background);
        heroStats.life = value;
        heroStats.magic = value;
        drawLifeBar(view);
        drawMagicBar(view);
        EXPECT_EQ(getpixel(view, 492, 17), frameFill) << value;
        EXPECT_EQ(getpixel(view, 492, 33), frameFill) << value;
    }
}

TEST_F(HudTest, AHugeLifeIsClippedAtTheEdge)
{
    // Counts far beyond the frame keep drawing pips out to the view's last column, x 639. Row 30,
    // between the two bars, stays untouched.
    heroStats.life = 2'000'000'000;
    heroStats.magic = INT32_MAX;
    drawLifeBar(view);
    drawMagicBar(view);
    EXPECT_EQ(getpixel(view, 620, 17), lifeFill); // past the frame's end
    EXPECT_EQ(getpixel(view, 639, 26), lifeFill);
    EXPECT_EQ(getpixel(view, 639, 42), magicFill);
    EXPECT_EQ(getpixel(view, 639, 30), background);
}

TEST_F(HudTest, JewelIconsAreScaledTo20AndSpaced25)
{
    // Icon i is the 5 × 5 jewel stretched to 20 × 20 at x 490 + 25i, on rows 45 to 64. Each check
    // probes its far corner and the pixels just right of it and just below it. Only icons below
    // count are drawn.
    for (int32_t count = 0; count <= 3; ++count) {
        SCOPED_TRACE(count);
        clear_to_color(view, background);
        heroStats.jewelCount = count;
        drawJewelIcons(view);
        for (int i = 0; i < 3; ++i) {
            const int x = 490 + 25 * i;
            const int expected = i < count ? jewelFill : background;
            EXPECT_EQ(getpixel(view, x, 45), expected);
            EXPECT_EQ(getpixel(view, x + 19, 64), expected);
            EXPECT_EQ(getpixel(view, x + 20, 55), background);
            EXPECT_EQ(getpixel(view, x + 10, 65), background);
        }
    }
    heroStats.jewelCount = INT32_MAX; // a damaged count is clipped, not looped over
    drawJewelIcons(view);
    // Icon 5 lands at x 615, beyond the three icons a game holds, and its 20 columns still fit
    // inside 640.
    EXPECT_EQ(getpixel(view, 615, 45), jewelFill);
}

// The experience line reads in full while it fits the panel, and a saved
// figure of thousands of millions is shortened instead of running off the
// screen's edge.
TEST_F(HudTest, TheExperienceLineStaysInsideThePanel)
{
    const int ink = colour(255, 236, 170);
    BITMAP *expected = pool.solid(640, 480, background);
    // Full figures are kept while the whole line fits in the panel. Otherwise both figures are
    // shortened with K, M or G and cut rather than rounded: 999999 becomes 999K and 123456789
    // becomes 123M.
    const struct {
        int32_t experience, next;
        const char *text;
    } cases[] = {
        {77, 160, "XP 77/160"},
        {21474, 21474836, "XP 21474/21474836"},
        {INT32_MAX, INT32_MAX, "XP 2.1G/2.1G"},
        {INT32_MIN, 1500000, "XP -2.1G/1.5M"},
        {-7, 123456789, "XP -7/123456789"},
        {-1000000000, 123456789, "XP -1.0G/123M"},
        {999999, 1000000000, "XP 999K/1.0G"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // An extreme level makes whatever is printed for it wide. The panel check covers all of
        // rows 70 to 89, while the exact comparison starts at row 80.
        heroStats.level = INT32_MIN;
        heroStats.experience = c.experience;
        heroStats.nextLevelExp = c.next;
        clear_to_color(view, background);
        drawLevelAndExperience(view);
        clear_to_color(expected, background);
        textout_ex(expected, font, c.text, 490, 80, ink, -1);
        // inkOutside counts text-coloured pixels left of x 484 or right of x 631. differing counts
        // pixels on rows 80 to 89 that differ from the string drawn directly at (490, 80).
        int inkOutside = 0, differing = 0;
        for (int y = 70; y < 90; ++y)
            for (int x = 0; x < 640; ++x) {
                const int pixel = getpixel(view, x, y);
                inkOutside += pixel == ink && (x < 484 || x > 631);
                differing += y >= 80 && pixel != getpixel(expected, x, y);
            }
        EXPECT_EQ(inkOutside, 0);
        EXPECT_EQ(differing, 0);
    }
}

// The HUD kept as a picture between frames shows exactly what drawing its
// parts shows, through a run of figures where some change and some do not.
TEST_F(HudTest, TheKeptHudShowsWhatItsPartsDraw)
{
    BITMAP *expected = pool.solid(640, 480, background);
    const struct {
        int32_t life, magic, jewels, level, experience, next;
    } runs[] = {
        {25, 20, 0, 1, 0, 10}, {25, 20, 0, 1, 0, 10},         {18, 20, 0, 1, 0, 10},
        {18, 18, 1, 1, 4, 10}, {40, 33, 3, 4, 77, 160},       {40, 33, 3, 4, 77, 160},
        {0, 0, 0, 1, 0, 0},    {INT32_MAX, -3, 9, -1, -7, 5}, {25, 20, 2, 2, 12, 30},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(::testing::Message()
                     << "life " << r.life << ", magic " << r.magic << ", jewels " << r.jewels);
        heroStats.life = r.life;
        heroStats.magic = r.magic;
        heroStats.jewelCount = r.jewels;
        heroStats.level = r.level;
        heroStats.experience = r.experience;
        heroStats.nextLevelExp = r.next;
        // The panel is drawn first, so the bars, icons and text lie over it as they do in drawHud.
        clear_to_color(expected, background);
        drawHudPanel(expected);
        drawLifeBar(expected);
        drawMagicBar(expected);
        drawJewelIcons(expected);
        drawLevelAndExperience(expected);
        clear_to_color(view, background);
        drawHud(view);
        // Only the HUD's rows 0 to 119 are compared. The post-increment makes the condition true
        // only for the first mismatch, whose place goes into the message.
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 640; ++x)
                if (getpixel(view, x, y) != getpixel(expected, x, y) && differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
    }
}

TEST_F(HudTest, SetUpCutsTheBarPictures)
{
    // Nulling the four globals first means each non-null value afterwards was made by setUpHud.
    Swap<BITMAP *> noFrame(barFrame, nullptr), noLife(lifePip, nullptr), noMagic(magicPip, nullptr);
    Swap<BITMAP *> noMagicFrame(magicBarFrame, nullptr);
    setUpHud();
    ASSERT_NE(barFrame, nullptr);
    ASSERT_NE(magicBarFrame, nullptr);
    EXPECT_EQ(magicBarFrame->w, 130);
    EXPECT_EQ(magicBarFrame->h, 14);
    // Each frame ends just after its bar's last pip: the life bar's 25th
    // (x 122..127 from the frame's corner), the magic bar's 20th (97..102).
    const auto lastColumn = [](BITMAP *frame) {
        // Gives the rightmost column holding any non-transparent pixel, or -1 if the frame is
        // fully transparent.
        int last = -1;
        for (int x = 0; x < frame->w; ++x)
            for (int y = 0; y < frame->h; ++y)
                if (getpixel(frame, x, y) != maskColour)
                    last = x;
        return last;
    };
    // The life frame must reach column 127. The magic frame must reach column 102 but stop before
    // 107, where a 21st pip would end.
    EXPECT_GE(lastColumn(barFrame), 2 + 5 * 24 + 5);
    EXPECT_GE(lastColumn(magicBarFrame), 2 + 5 * 19 + 5);
    EXPECT_LT(lastColumn(magicBarFrame), 2 + 5 * 20 + 5);
    ASSERT_NE(lifePip, nullptr);
    ASSERT_NE(magicPip, nullptr);
    EXPECT_EQ(barFrame->w, 130);
    EXPECT_EQ(barFrame->h, 14);
    EXPECT_EQ(lifePip->w, 6);
    EXPECT_EQ(lifePip->h, 10);
    EXPECT_EQ(magicPip->w, 6);
    EXPECT_EQ(magicPip->h, 10);
    // The two pips differ at their centres, and the life pip's centre is not transparent.
    EXPECT_NE(getpixel(lifePip, 3, 5), getpixel(magicPip, 3, 5));
    EXPECT_NE(getpixel(lifePip, 3, 5), maskColour);
    // setUpHud's pictures belong to no pool, so the test frees them itself.
    destroy_bitmap(barFrame);
    destroy_bitmap(magicBarFrame);
    destroy_bitmap(lifePip);
    destroy_bitmap(magicPip);
}

// --- the swing -------------------------------------------------------------

TEST(HitRect, EachFacingReachesItsWay)
{
    struct Case {
        int32_t facing;
        Rect expected; // top, bottom, left, right
    } cases[] = {
        {faceRight, {200, 296, 100, 248}},   {faceUp, {148, 296, 100, 196}},
        {faceUpRight, {164, 296, 100, 232}}, {faceUpLeft, {164, 296, 64, 196}},
        {faceDown, {200, 348, 100, 196}},    {faceDownRight, {200, 332, 100, 232}},
        {faceDownLeft, {200, 332, 64, 196}}, {faceLeft, {200, 296, 48, 196}},
        {8, {200, 296, 100, 196}},           {-1, {200, 296, 100, 196}},
    };
    // With the hero at (100, 200) and 96 × 96, a straight facing reaches 52 pixels past its side.
    // A diagonal reaches 36 each way. Facings 8 and -1 give just the hero's own box.
    for (const Case &c : cases) {
        const Rect r = hitRect(c.facing, 100, 200, 96, 96);
        EXPECT_EQ(r.top, c.expected.top) << c.facing;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.facing;
        EXPECT_EQ(r.left, c.expected.left) << c.facing;
        EXPECT_EQ(r.right, c.expected.right) << c.facing;
    }
    // The far corner is compared as int64: INT32_MAX + 132 shows the rectangle is computed beyond
    // the 32-bit range without wrapping.
    const Rect far = hitRect(faceDownRight, INT32_MAX, INT32_MAX, 96, 96);
    EXPECT_EQ(far.right, int64_t(INT32_MAX) + 96 + 36);
    EXPECT_EQ(far.bottom, int64_t(INT32_MAX) + 96 + 36);
}

TEST(HitRect, PointInRectIsStrict)
{
    // Containment is strict on all four sides, so a point on any edge, or anything in an empty
    // range, is outside.
    EXPECT_TRUE(pointInRect(5, 5, 0, 10, 0, 10));
    EXPECT_TRUE(pointInRect(1, 9, 0, 10, 0, 10));
    EXPECT_FALSE(pointInRect(0, 5, 0, 10, 0, 10));
    EXPECT_FALSE(pointInRect(10, 5, 0, 10, 0, 10));
    EXPECT_FALSE(pointInRect(5, 0, 0, 10, 0, 10));
    EXPECT_FALSE(pointInRect(5, 10, 0, 10, 0, 10));
    EXPECT_FALSE(pointInRect(5, 5, 0, 10, 5, 5)); // an empty rectangle
}

namespace
{

class AttackTest : public WorldTest
{
  protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Every enemy starts dead, so only those placed by centreAt take part.
        for (Character &c : lizards)
            c.alive = false;
        for (Character &c : ogres)
            c.alive = false;
    }
    // An enemy of the given size whose centre is (cx, cy).
    static void centreAt(Character &c, int32_t cx, int32_t cy, int32_t w, int32_t h)
    {
        c.alive = true;
        c.dying = false;
        c.width = w;
        c.height = h;
        // Halving is integer: 90 / 2 = 45, so a centre at x 240 gives x 195.
        c.x = cx - w / 2;
        c.y = cy - h / 2;
        // A stepCounter of 5 and tick of 9 act as markers: a strike resets both to 0, and an
        // untouched enemy keeps them.
        c.stepCounter = 5;
        c.tick = 9;
    }
};

} // namespace

TEST_F(AttackTest, ASwingStrikesEveryAliveEnemyInsideAndNoOther)
{
    // Hero at (100, 200), 96 x 96, facing right: inside is 100 < x < 248, 200 < y < 296.
    centreAt(lizards[0], 240, 250, 90, 100);
    centreAt(lizards[7], 101, 201, 90, 100);
    centreAt(ogres[3], 247, 295, 96, 96);
    centreAt(lizards[1], 248, 250, 90, 100); // on the right edge
    centreAt(lizards[2], 150, 200, 90, 100); // on the top edge
    centreAt(ogres[4], 100, 250, 96, 96);    // on the left edge
    centreAt(ogres[5], 150, 296, 96, 96);    // on the bottom edge
    centreAt(lizards[3], 60, 250, 90, 100);  // behind the hero
    centreAt(lizards[4], 150, 250, 90, 100);
    lizards[4].alive = false; // already dying: not struck again
    lizards[4].dying = true;
    // The test judges each enemy by its centre. lizards[7] at (101, 201) is just inside; edge
    // centres such as x 248 or y 200 are spared.
    resolveAttack(faceRight, 100, 200, 96, 96);
    for (Character *struck : {&lizards[0], &lizards[7], &ogres[3]}) {
        EXPECT_FALSE(struck->alive);
        EXPECT_TRUE(struck->dying);
        EXPECT_EQ(struck->stepCounter, 0);
        EXPECT_EQ(struck->tick, 0);
    }
    for (Character *spared : {&lizards[1], &lizards[2], &ogres[4], &ogres[5], &lizards[3]}) {
        EXPECT_TRUE(spared->alive);
        EXPECT_FALSE(spared->dying);
        EXPECT_EQ(spared->stepCounter, 5);
    }
    EXPECT_EQ(lizards[4].stepCounter, 5);
    EXPECT_EQ(lizards[4].tick, 9);
}

TEST_F(AttackTest, TheBodyKeepsItsFrameAndFacing)
{
    centreAt(ogres[0], 150, 250, 96, 96);
    ogres[0].frame = 5;
    ogres[0].facing = faceDownLeft;
    resolveAttack(faceRight, 100, 200, 96, 96);
    EXPECT_EQ(ogres[0].frame, 5);
    EXPECT_EQ(ogres[0].facing, faceDownLeft);
}

TEST_F(AttackTest, TheBossLosesLifeOnEverySwingWhereverItIs)
{
    // The boss is placed far from the hit rectangle and is still hurt, so the swing's place does
    // not matter for the boss.
    boss.x = INT32_MAX;
    boss.y = INT32_MIN;
    resolveAttack(faceLeft, 100, 200, 96, 96);
    EXPECT_EQ(bossLife, 197);
    EXPECT_TRUE(boss.alive);
    heroStats.level = 3;
    resolveAttack(faceLeft, 100, 200, 96, 96);
    // At level 3 a swing costs 4, so 197 - 4 = 193.
    EXPECT_EQ(bossLife, 193);
}

TEST_F(AttackTest, EverySwingAtNoLifeRestartsTheBossDeath)
{
    // The boss drops from 1 to -1 and dies. A swing below zero still takes life and, once the
    // dying flag is cleared, restarts the death at step 0 and tick 0. INT32_MIN + 1 - 3 is held at
    // INT32_MIN.
    bossLife = 1;
    resolveAttack(faceUp, 0, 0, 96, 96);
    EXPECT_EQ(bossLife, -1);
    EXPECT_FALSE(boss.alive);
    EXPECT_TRUE(boss.dying);
    boss.dying = false; // its sequence has ended
    boss.stepCounter = 30;
    boss.tick = 12;
    resolveAttack(faceUp, 0, 0, 96, 96);
    EXPECT_EQ(bossLife, -3);
    EXPECT_TRUE(boss.dying);
    EXPECT_EQ(boss.stepCounter, 0);
    EXPECT_EQ(boss.tick, 0);
    bossLife = INT32_MIN + 1;
    resolveAttack(faceUp, 0, 0, 96, 96);
    EXPECT_EQ(bossLife, INT32_MIN);
}

// --- the death sequence ----------------------------------------------------

namespace
{

class DyingTest : public AttackTest
{
  protected:
    void SetUp() override
    {
        AttackTest::SetUp();
        view = pool.solid(640, 480, background);
        boss.alive = false;
    }
    void dress(Character &c, int fill)
    {
        BITMAP *picture = pool.solid(c.width, c.height, fill);
        // Every walk frame of every facing points at one solid picture of the actor's size, so
        // whichever frame the death shows reads as this fill.
        for (auto &row : c.walkFrames)
            for (BITMAP *&b : row)
                b = picture;
    }
    // One tick in the game's order: the swing (tick 1), wandering, the death step.
    int tickAndLook(bool swing, int32_t camX, int px, int py)
    {
        // From (0, 100) facing right, the swing reaches 0 < x < 148 and 100 < y < 196, which
        // covers centres such as (140, 150).
        if (swing)
            resolveAttack(faceRight, 0, 100, 96, 96);
        wanderEnemies(3200, 3200);
        clear_to_color(view, background);
        updateDying(camX, 0, view);
        return getpixel(view, px, py);
    }
    BitmapPool pool;
    BITMAP *view = nullptr;
    const int background = colour(0, 0, 70);
    const int bodyFill = colour(150, 90, 20);
    const int slashFill = colour(255, 255, 255);
    Swap<BITMAP *> slashSwap{slash, pool.solid(4, 4, colour(255, 255, 255))};
};

} // namespace

TEST_F(DyingTest, SlashWindowsAndAwards)
{
    struct Case {
        const char *name;
        bool ogre;
        int slashFrom, slashTo; // ticks, inclusive
        int32_t award;
    } cases[] = {{"lizard", false, 11, 17, 2}, {"ogre", true, 11, 24, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls rebuild the world and this fixture, so the ogre case starts with every enemy
        // cleared and a fresh view.
        resetWorld();
        SetUp();
        Character &enemy = c.ogre ? ogres[0] : lizards[0];
        centreAt(enemy, 140, 150, c.ogre ? 96 : 90, c.ogre ? 96 : 100);
        dress(enemy, bodyFill);
        for (int t = 1; t <= 30; ++t) {
            const int seen = tickAndLook(t == 1, 0, 140, 150);
            // A lizard shows its body on ticks 1 to 10, the slash on 11 to 17, then its body to
            // 24. An ogre shows the slash from 11 to 24. Both are gone from tick 25 on, and they
            // pay 2 or 4 experience at tick 24, when dying ends.
            const int expected = t > 24                               ? background
                                 : t >= c.slashFrom && t <= c.slashTo ? slashFill
                                                                      : bodyFill;
            EXPECT_EQ(seen, expected) << "tick " << t;
            EXPECT_EQ(heroStats.experience, t >= 24 ? c.award : 0) << "tick " << t;
            EXPECT_EQ(enemy.dying, t < 24) << "tick " << t;
        }
        // Neither award reaches the first threshold of 10.
        EXPECT_EQ(heroStats.level, 1);
    }
}

TEST_F(DyingTest, TwoAwardsInOneTickCanGiveTwoLevels)
{
    // Level 1 holds through tick 23 despite 18 ≥ 10, so levelling happens only with an award. At
    // tick 24, 18 + 2 = 20 gives level 2 (threshold now 20), and 20 + 2 = 22 gives level 3
    // (threshold 35).
    heroStats.experience = 18; // a resumed game: already past the first threshold
    centreAt(lizards[0], 120, 150, 90, 100);
    centreAt(lizards[1], 130, 160, 90, 100);
    dress(lizards[0], bodyFill);
    dress(lizards[1], bodyFill);
    for (int t = 1; t <= 23; ++t)
        tickAndLook(t == 1, 0, 0, 0);
    EXPECT_EQ(heroStats.level, 1);
    tickAndLook(false, 0, 0, 0);
    EXPECT_EQ(heroStats.experience, 22);
    EXPECT_EQ(heroStats.level, 3);
    EXPECT_EQ(heroStats.nextLevelExp, 35);
}

TEST_F(DyingTest, AnActorOutOfViewWaitsAndEndsWhenSeen)
{
    // The two bodies overlap on x 95 to 147. Each probe below lies where only one of them is.
    centreAt(lizards[0], 140, 150, 90, 100); // x 95 to 184
    centreAt(ogres[0], 100, 150, 96, 96);    // x 52 to 147
    dress(lizards[0], bodyFill);
    dress(ogres[0], bodyFill);
    tickAndLook(true, 0, 0, 0);
    for (int t = 2; t <= 60; ++t)
        tickAndLook(false, 2000, 0, 0); // the view is elsewhere
    EXPECT_TRUE(lizards[0].dying);
    EXPECT_TRUE(ogres[0].dying);
    EXPECT_EQ(heroStats.experience, 0);
    clear_to_color(view, background);
    wanderEnemies(3200, 3200);
    updateDying(0, 0, view);
    EXPECT_FALSE(lizards[0].dying);
    EXPECT_FALSE(ogres[0].dying);
    EXPECT_EQ(heroStats.experience, 2 + 4);
    EXPECT_EQ(getpixel(view, 170, 150), bodyFill); // the lizard once, without the slash
    EXPECT_EQ(getpixel(view, 60, 150), slashFill); // the ogre once, with it
    clear_to_color(view, background);
    updateDying(0, 0, view);
    EXPECT_EQ(getpixel(view, 170, 150), background);
    EXPECT_EQ(heroStats.experience, 6); // awarded once
}

TEST_F(DyingTest, TheBossDiesWithoutExperience)
{
    boss.width = 96;
    boss.height = 96;
    boss.x = 300;
    boss.y = 100;
    dress(boss, bodyFill);
    bossLife = 2;
    for (int t = 1; t <= 30; ++t) {
        // Point (348, 148) is the boss's centre, outside the swing's reach. It is hit anyway, and
        // 2 - 3 = -1 kills it. It shows the slash on ticks 11 to 24, like an ogre, but pays no
        // experience.
        const int seen = tickAndLook(t == 1, 0, 348, 148);
        if (t >= 11 && t <= 24) {
            EXPECT_EQ(seen, slashFill) << t;
        }
    }
    EXPECT_FALSE(boss.dying);
    EXPECT_EQ(heroStats.experience, 0);
}
