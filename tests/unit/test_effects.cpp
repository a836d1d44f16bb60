// test_effects.cpp - which event starts which sound effect, the repeat limit,
// the pan, the switch the replay tool uses; the music's level while an effect
// sounds, on the library's own mixer; what a fight shows (the hurt flash, an
// enemy's strike flash, a kill's burst), counted per tick and drawn from the
// counts; and the victory theme after the fanfare.

#include <gtest/gtest.h>

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "actors/roster.h"
#include "combat/attack.h"
#include "combat/contact.h"
#include "combat/feedback.h"
#include "combat/hero_stats.h"
#include "combat/hurt_flash.h"
#include "core/music.h"
#include "core/sound_effects.h"
#include "hand_mixer.h"
#include "sprites/overlay.h"
#include "unit_fixtures.h"

namespace
{

class EffectsTest : public PlayTest
{
  protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        setSoundEffectsEnabled(true);
        settle();
        hurtFlashLeft = 0;
    }
    void TearDown() override
    {
        setSoundEffectsEnabled(true);
        hurtFlashLeft = 0;
        PlayTest::TearDown();
    }
    // Past every effect's repeat limit, the view at the world's corner.
    void settle()
    {
        for (int i = 0; i < effectRepeatTicks; ++i)
            advanceSoundEffects(0, 0);
        clearEffectStarts();
    }
    static void place(Character &c, int32_t x, int32_t y)
    {
        c.x = x, c.y = y, c.width = 96, c.height = 96, c.alive = true, c.dying = false;
    }
};

// The starts an action makes, one count per effect in enum order.
struct EventCase {
    const char *what;
    std::function<void(ShellState &)> act;
    int starts[soundEffectCount]; // swing hit boss hurt jewel levelup heal gameover victory page saved
};

} // namespace

TEST_F(EffectsTest, EachEventStartsItsEffect)
{
    const EventCase cases[] = {
        {"a swing at nothing",
         [](ShellState &) { resolveAttack(faceRight, 100, 100, 96, 96); },
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a swing striking two lizards: one strike sound instead of the whoosh",
         [](ShellState &) {
             place(lizards[0], 150, 100), place(lizards[1], 160, 110);
             resolveAttack(faceRight, 100, 100, 96, 96);
         },
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a swing with the dark lord in view: his sound alone",
         [](ShellState &) {
             place(boss, 400, 300);
             resolveAttack(faceLeft, 100, 100, 96, 96);
         },
         {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"a swing striking a lizard with the dark lord in view: his sound alone",
         [](ShellState &) {
             place(boss, 400, 300), place(lizards[0], 150, 100);
             resolveAttack(faceRight, 100, 100, 96, 96);
         },
         {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"a swing with the dark lord beaten, in view",
         [](ShellState &) {
             place(boss, 400, 300), bossLife = 0;
             resolveAttack(faceLeft, 100, 100, 96, 96);
         },
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a swing with the dark lord out of view (he loses life silently)",
         [](ShellState &) {
             place(boss, 640, 100);
             resolveAttack(faceLeft, 100, 100, 96, 96);
         },
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a lizard's touch",
         [](ShellState &) {
             place(lizards[0], 100, 100);
             applyContact(148, 148);
         },
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"a touch when life is already negative costs nothing and is silent",
         [](ShellState &) {
             place(lizards[0], 100, 100), heroStats.life = -1;
             applyContact(148, 148);
         },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a jewel taken",
         [](ShellState &) {
             place(jewels[0], 500, 500);
             pickUpJewels(510, 510);
         },
         {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"a heal that restores life",
         [](ShellState &) { heroStats.life = 10, heal(); },
         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"a heal at full life", [](ShellState &) { heal(); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a level gained",
         [](ShellState &) { heroStats.experience = 10, levelUp(); },
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"experience short of a level",
         [](ShellState &) { heroStats.experience = 9, levelUp(); },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the game lost, its reaction repeated for 30 ticks: one sound",
         [](ShellState &s) {
             for (int i = 0; i < 30; ++i) {
                 advanceSoundEffects(0, 0);
                 gameOverReaction(s);
             }
         },
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        // Once an end picture stands, the fight is heard no more; the end's own sound is.
        {"a swing once the game is lost, the dark lord in view",
         [](ShellState &s) {
             place(boss, 400, 300);
             gameOverReaction(s);
             resolveAttack(faceLeft, 100, 100, 96, 96);
         },
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"a swing striking a lizard once the game is won",
         [](ShellState &s) {
             heroStats.jewelCount = 3, bossLife = 0;
             victoryReaction(s);
             place(lizards[0], 150, 100);
             resolveAttack(faceRight, 100, 100, 96, 96);
         },
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"a lizard's touch once the game is won",
         [](ShellState &s) {
             heroStats.jewelCount = 3, bossLife = 0;
             victoryReaction(s);
             place(lizards[0], 100, 100);
             applyContact(148, 148);
         },
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"a level gained by a death ending after the game is lost",
         [](ShellState &s) {
             gameOverReaction(s);
             heroStats.experience = 10, levelUp();
         },
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const EventCase &c : cases) {
        resetWorld();
        parkEnemies();
        settle();
        state.backdropName = "worldMap.bmp"; // no end picture stands yet
        c.act(state);
        for (int e = 0; e < soundEffectCount; ++e)
            EXPECT_EQ(effectStarts[e], c.starts[e]) << c.what << ": " << soundEffects[e].name;
    }
}

TEST_F(EffectsTest, OneEffectRestartsAtMostEveryTenTicksAndOffMeansSilent)
{
    for (int tick = 0; tick < 30; ++tick) {
        advanceSoundEffects(0, 0);
        playEffect(sfxHurt);
        playEffect(sfxHurt); // twice in one tick: still one start
        if (tick % 2 == 0)
            playEffectAt(sfxHeal, 320);
    }
    EXPECT_EQ(effectStarts[sfxHurt], 3);  // ticks 0, 10 and 20
    EXPECT_EQ(effectStarts[sfxHeal], 3);  // ticks 0, 10 and 20
    EXPECT_EQ(effectStarts[sfxSwing], 0); // the limit is per effect
    settle();
    setSoundEffectsEnabled(false);
    resolveAttack(faceRight, 100, 100, 96, 96);
    playEffect(sfxPage);
    for (int n : effectStarts)
        EXPECT_EQ(n, 0);
}

// The music is ducked from the tick an effect is asked for (it sounds from the
// next) to the first tick after its end (a 0.25 s effect: 26 ticks); a longer
// effect started under it holds it down to its own end; an effect that sounds nothing (no sample, effects
// off) never ducks it.
TEST_F(EffectsTest, TheMusicIsDuckedWhileAnEffectSounds)
{
    SAMPLE *quarter = create_sample(16, 0, 32000, 8000); // 0.25 s
    SAMPLE *half = create_sample(16, 0, 32000, 16000);   // 0.5 s
    setSoundEffectSample(sfxHit, quarter);
    setSoundEffectSample(sfxHeal, half);
    // Ticks until the music is up again, counted from now (at most `limit`).
    auto ticksDucked = [](int limit) {
        int n = 0;
        while (musicDucked() && n < limit)
            advanceSoundEffects(0, 0), ++n;
        return n;
    };
    ASSERT_FALSE(musicDucked());
    playEffect(sfxHit);
    EXPECT_EQ(ticksDucked(1000), 26);

    settle();
    playEffect(sfxHit);
    for (int i = 0; i < 10; ++i)
        advanceSoundEffects(0, 0);
    playEffectAt(sfxHeal, 100);
    EXPECT_EQ(ticksDucked(1000), 51); // the heal's end, 61 ticks after the hit

    settle();
    playEffect(sfxSwing); // no sample loaded
    EXPECT_FALSE(musicDucked());
    setSoundEffectsEnabled(false);
    playEffect(sfxHit);
    EXPECT_FALSE(musicDucked());

    setSoundEffectSample(sfxHit, nullptr);
    setSoundEffectSample(sfxHeal, nullptr);
    destroy_sample(quarter);
    destroy_sample(half);
}

namespace
{

// A tick of the game's at the hand mixer's rate: 10 ms.
constexpr int mixRate = 32000, tickFrames = mixRate / 100;

// The voice playing `sample` (-1: none, or it has ended).
int voiceOf(const SAMPLE *sample)
{
    for (int v = 0; v < VIRTUAL_VOICES; ++v)
        if (voice_check(v) == sample)
            return v;
    return -1;
}

} // namespace

// What the player hears of the duck, read from the mixer's voices tick by
// tick: the music plays at the volume the game asks for (full, 255, or 128
// after a zone change) until an effect is asked for; when the effect begins to
// sound the music is already falling, it lies at half its volume (6 dB down)
// before the effect ends and stays there while the effect sounds; after the
// effect's end it rises back to exactly the volume asked, never above. A
// track started while an effect sounds (a zone change in a fight) comes in
// at no more than half its volume. The volumes the game asks for stay its
// own, whatever the duck: the music's (the log, musicVolumeNow) as
// played, and an effect's its table volume times the music's asked volume
// over 255 (at full music, its table volume), not the ducked one.
TEST_F(EffectsTest, TheMusicVoicePlaysAtHalfItsVolumeWhileAnEffectSounds)
{
    HandMixer mixer(mixRate, tickFrames);
    ASSERT_TRUE(mixer.installed()) << allegro_error;
    SAMPLE *effect = create_sample(16, 0, 32000, 8000); // 0.25 s
    ASSERT_NE(effect, nullptr);
    setSoundEffectSample(sfxHit, effect);
    SAMPLE *track = state.homeTrack;
    // A tick as the game runs it: the mixer plays the last tick's output
    // while the loop sleeps, then the next tick begins with the effects'
    // advance (before its play asks for anything).
    auto tick = [&] {
        mixer.mixBlock();
        advanceSoundEffects(0, 0);
    };
    auto freed = [&](SAMPLE *stopped) {
        for (int i = 0; i < 100 && voiceOf(stopped) >= 0; ++i)
            tick();
        return voiceOf(stopped) < 0;
    };
    // The game's music volumes, 255 where play begins or resumes and 128
    // after a zone change, as the game itself asks for them: its own zone
    // change starts the new track at 128, and its voice plays at that,
    // centred.
    playMusic(state.homeTrack, 255, musicPanCentre, musicFrequencyNormal, 1);
    state.musicZone = zoneHome;
    state.hero.x = 2000, state.hero.y = 1568, state.cameraX = 1000, state.cameraY = 1000;
    clearMusicLog();
    key[KEY_RIGHT] = 1;
    runTick();
    releaseAllKeys();
    ASSERT_EQ(state.musicZone, zoneEast);
    ASSERT_EQ(musicLogLength, 2);
    EXPECT_EQ(musicLog[1].track, state.eastTrack);
    EXPECT_EQ(musicLog[1].volume, 128);
    for (int i = 0; i < 50; ++i) // the new track's rise beside the old one's fall
        tick();
    ASSERT_GE(voiceOf(state.eastTrack), 0);
    EXPECT_EQ(voice_get_volume(voiceOf(state.eastTrack)), 128);
    EXPECT_EQ(voice_get_pan(voiceOf(state.eastTrack)), 128);
    EXPECT_TRUE(freed(state.homeTrack)) << "the stopped track's voice was never freed";
    stopMusic(state.eastTrack);
    ASSERT_TRUE(freed(state.eastTrack)) << "the stopped track's voice was never freed";

    const struct {
        const char *what;
        int volume;
        bool startedUnder;
    } cases[] = {
        {"a track at full volume", 255, false},
        {"a track at half volume, after a zone change", 128, false},
        {"a track started at full volume while the effect sounds", 255, true},
        {"a track started at half volume while the effect sounds", 128, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int half = c.volume / 2;
        for (int i = 0; i < 100 && musicDucked(); ++i)
            tick();
        ASSERT_FALSE(musicDucked());
        if (!c.startedUnder) {
            playMusic(track, c.volume, musicPanCentre, musicFrequencyNormal, 1);
            for (int i = 0; i < 50; ++i) // past any rise from a start in mid-music
                tick();
            ASSERT_GE(voiceOf(track), 0);
            EXPECT_EQ(voice_get_volume(voiceOf(track)), c.volume) << "before the effect";
        }
        // The music voice's volume and whether the effect's voice plays, from
        // the moment the effect is asked for, then after each tick.
        std::vector<int> level;
        std::vector<bool> sounding;
        auto look = [&] {
            const int music = voiceOf(track), sfx = voiceOf(effect);
            ASSERT_GE(music, 0) << level.size();
            if (sfx >= 0 && (sounding.empty() || !sounding.back())) {
                EXPECT_EQ(voice_get_volume(sfx), soundEffects[sfxHit].volume * c.volume / 255)
                    << "the effect's volume";
            }
            level.push_back(voice_get_volume(music));
            sounding.push_back(sfx >= 0);
            EXPECT_EQ(musicVolumeNow(), c.volume) << level.size();
            ASSERT_GT(musicLogLength, 0);
            EXPECT_EQ(musicLog[musicLogLength - 1].volume, c.volume) << level.size();
        };
        playEffect(sfxHit);
        if (c.startedUnder)
            playMusic(track, c.volume, musicPanCentre, musicFrequencyNormal, 1);
        look();
        for (int t = 0; t < 100 && !HasFatalFailure(); ++t) {
            tick();
            look();
        }
        ASSERT_FALSE(HasFatalFailure());
        const auto first = std::find(sounding.begin(), sounding.end(), true);
        ASSERT_NE(first, sounding.end()) << "the effect never sounded";
        const size_t begin = size_t(first - sounding.begin());
        const size_t end = size_t(std::find(first, sounding.end(), false) - sounding.begin());
        ASSERT_LT(end, sounding.size()) << "the effect never ended";
        EXPECT_LT(level[begin], c.volume) << "the music had not begun to fall when the effect sounded";
        for (size_t t = begin; t < end; ++t) {
            EXPECT_LE(level[t], c.startedUnder ? half : level[begin])
                << "rose while the effect sounds, tick " << t;
            EXPECT_GE(level[t], c.startedUnder ? 0 : half) << "fell below half, tick " << t;
        }
        EXPECT_EQ(level[end - 1], half) << "the music's level as the effect ends";
        size_t restored = end;
        while (restored < level.size() && level[restored] != c.volume)
            ++restored;
        EXPECT_LT(restored, end + 40) << "not back to its volume 0.4 s after the effect";
        for (size_t t = end; t < level.size(); ++t) {
            EXPECT_GE(level[t], level[t - 1]) << "fell again after the effect, tick " << t;
            EXPECT_LE(level[t], c.volume) << "louder than asked, tick " << t;
        }
        stopMusic(track);
        ASSERT_TRUE(freed(track)) << "the stopped track's voice was never freed";
    }
    setSoundEffectSample(sfxHit, nullptr);
    destroy_sample(effect);
}

TEST(EffectPan, FollowsTheScreenXWithinTheEdges)
{
    const struct {
        int64_t screenX;
        int pan;
    } cases[] = {{-5000, effectPanLeft},
                 {0, effectPanLeft},
                 {320, 127},
                 {640, effectPanRight},
                 {1 << 30, effectPanRight}};
    for (const auto &c : cases)
        EXPECT_EQ(effectPan(c.screenX), c.pan) << c.screenX;
}

// A wound turns the hero red for hurtFlashTicks ticks, then he is drawn as
// his frame is again. The ticks count the flash down, never the drawing: a
// frame drawn twice in one tick looks the same and leaves the count alone.
TEST_F(EffectsTest, TheHurtFlashTintsTheHeroForTwelveTicks)
{
    Character hero;
    giveDistinctFrames(hero, pool, 16, 16);
    hero.x = 20, hero.y = 20, hero.width = 16, hero.height = 16;
    hero.facing = faceUpRight, hero.frame = 3; // a frame colour with green and blue in it
    const int plain = walkColour(hero.facing, hero.frame);
    place(lizards[0], 0, 0);
    applyContact(48, 48);
    ASSERT_EQ(hurtFlashLeft, hurtFlashTicks);
    for (int tick = 0; tick < hurtFlashTicks + 8; ++tick) {
        BITMAP *frame = pool.solid(64, 64, 0);
        const int32_t before = hurtFlashLeft;
        drawHero(hero, frame, 0, 0);
        const int got = getpixel(frame, 28, 28);
        drawHero(hero, frame, 0, 0);
        EXPECT_EQ(getpixel(frame, 28, 28), got) << tick << ": the second draw differs";
        EXPECT_EQ(hurtFlashLeft, before) << tick << ": drawing used up the flash";
        if (tick < hurtFlashTicks) {
            EXPECT_GT(getr32(got), getr32(plain)) << tick;
            EXPECT_LT(getg32(got) + getb32(got), getg32(plain) + getb32(plain)) << tick;
            EXPECT_EQ(getpixel(frame, 2, 2), 0) << "only the figure is tinted";
        } else {
            EXPECT_EQ(got, plain) << tick;
        }
        advanceFeedback();
    }
    EXPECT_EQ(hurtFlashLeft, 0);
    // The flash is a picture only: the hero's frame and place are as they were.
    EXPECT_EQ(hero.frame, 3);
    EXPECT_EQ(hero.facing, faceUpRight);
    EXPECT_EQ(hero.x, 20);
    EXPECT_EQ(hero.y, 20);
}

// Whom a swing lights: every enemy it strikes, and the dark lord when it
// hurts him in view (as his sound does); for strikeFlashTicks ticks each.
TEST_F(EffectsTest, ASwingLightsWhatItStrikesForAFewTicks)
{
    const struct {
        const char *what;
        int32_t bossX, bossLife;
        bool lizardLit, bossLit;
    } cases[] = {
        {"a lizard in reach, the dark lord in view", 400, 200, true, true},
        {"the dark lord out of view", 700, 200, true, false},
        {"the dark lord already beaten", 400, 0, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetWorld();
        parkEnemies();
        place(lizards[0], 150, 100), place(lizards[1], 400, 100); // the second out of reach
        place(boss, c.bossX, 300), bossLife = c.bossLife;
        resolveAttack(faceRight, 100, 100, 96, 96);
        for (int tick = 0; tick < strikeFlashTicks + 2; ++tick) {
            const int32_t left = tick < strikeFlashTicks ? strikeFlashTicks - tick : 0;
            EXPECT_EQ(strikeFlashLeft(lizards[0]), c.lizardLit ? left : 0) << tick;
            EXPECT_EQ(strikeFlashLeft(boss), c.bossLit ? left : 0) << tick;
            EXPECT_EQ(strikeFlashLeft(lizards[1]), 0) << tick;
            advanceFeedback();
        }
    }
}

// The flash is drawn over the enemy's own frame, lighter, and only there;
// once its ticks are over the frame shows as it is.
TEST_F(EffectsTest, AStruckEnemyIsDrawnLighterWhileItsFlashLasts)
{
    Character &lizard = lizards[0];
    giveDistinctFrames(lizard, pool, 16, 16);
    lizard.x = 120, lizard.y = 40, lizard.width = 16, lizard.height = 16, lizard.alive = true;
    lizard.facing = faceDown, lizard.frame = 2;
    const int plain = walkColour(lizard.facing, lizard.frame);
    startStrikeFlash(lizard);
    for (int tick = 0; tick < strikeFlashTicks + 2; ++tick) {
        BITMAP *frame = pool.solid(200, 100, 0);
        lizard.draw(frame, 100, 0);
        drawFeedback(100, 0, frame);
        const int got = getpixel(frame, 28, 48);
        if (tick < strikeFlashTicks) {
            EXPECT_GT(getr32(got) + getg32(got) + getb32(got), getr32(plain) + getg32(plain) + getb32(plain))
                << tick;
            EXPECT_EQ(getpixel(frame, 10, 48), 0) << "only the figure is lit";
        } else {
            EXPECT_EQ(got, plain) << tick;
        }
        advanceFeedback();
    }
}

// A kill (the death sequence ending in view) leaves a burst at the enemy's
// centre that spreads and fades over killBurstTicks ticks, then nothing.
TEST_F(EffectsTest, AKillLeavesABurstThatSpreadsAndFades)
{
    Character &ogre = ogres[0];
    giveDistinctFrames(ogre, pool, 96, 96);
    place(ogre, 200, 100);
    ogre.alive = false, ogre.dying = true, ogre.stepCounter = 24; // the last death step
    BITMAP *frame = pool.solid(640, 480, 0);
    updateDying(0, 0, frame);
    ASSERT_FALSE(ogre.dying);
    ASSERT_EQ(killBursts[0].left, killBurstTicks);
    EXPECT_EQ(killBursts[0].x, 248);
    EXPECT_EQ(killBursts[0].y, 148);
    // Brightest lit pixel and farthest reach from the centre, per tick.
    int firstBright = 0, firstReach = 0;
    for (int tick = 0; tick < killBurstTicks + 2; ++tick) {
        BITMAP *f = pool.solid(640, 480, 0);
        drawFeedback(0, 0, f);
        int bright = 0, reach = 0;
        for (int y = 48; y < 248; ++y)
            for (int x = 148; x < 348; ++x) {
                const int p = getpixel(f, x, y);
                if (p == 0)
                    continue;
                bright = std::max(bright, getr32(p) + getg32(p) + getb32(p));
                reach = std::max({reach, std::abs(x - 248), std::abs(y - 148)});
            }
        EXPECT_EQ(getpixel(f, 0, 0), 0) << tick;
        if (tick == 0)
            firstBright = bright, firstReach = reach;
        if (tick >= killBurstTicks) {
            EXPECT_EQ(bright, 0) << tick << ": the burst outlived its ticks";
        } else if (tick == killBurstTicks - 1) {
            EXPECT_GT(bright, 0);
            EXPECT_LT(bright, firstBright / 4) << "the burst does not fade";
            EXPECT_GT(reach, firstReach + killBurstTicks) << "the burst does not spread";
        }
        advanceFeedback();
    }
    // Drawing a burst drew nothing of play: the ogre is as the death left it.
    EXPECT_FALSE(ogre.alive);
    EXPECT_EQ(heroStats.experience, ogreExperience);
}

// More flashes than slots: a new one takes the place of the one nearest its
// end; the same enemy struck again restarts its own flash in its own slot.
TEST_F(EffectsTest, FlashesTakeTheOldestSlotAndRestartTheirOwn)
{
    for (int i = 0; i < feedbackSlots; ++i)
        startStrikeFlash(lizards[i]);
    advanceFeedback();
    startStrikeFlash(lizards[0]); // its own slot again: every other flash stays
    EXPECT_EQ(strikeFlashLeft(lizards[0]), strikeFlashTicks);
    for (int i = 1; i < feedbackSlots; ++i)
        EXPECT_EQ(strikeFlashLeft(lizards[i]), strikeFlashTicks - 1) << i;
    startStrikeFlash(ogres[0]); // no slot free: one of the older flashes gives way
    EXPECT_EQ(strikeFlashLeft(ogres[0]), strikeFlashTicks);
    EXPECT_EQ(strikeFlashLeft(lizards[0]), strikeFlashTicks) << "the freshest flash was taken";
    int lit = 0;
    for (const Character &l : lizards)
        lit += strikeFlashLeft(l) > 0;
    EXPECT_EQ(lit, feedbackSlots - 1);
    for (int i = 0; i < feedbackSlots + 4; ++i)
        startKillBurst(lizards[i % lizardCount]);
    for (const KillBurst &b : killBursts)
        EXPECT_EQ(b.left, killBurstTicks);
}

// Once the victory picture stands, the fanfare has the sound to itself; the
// victory theme starts, looping, victoryThemeDelayTicks later, and only once.
TEST_F(EffectsTest, TheVictoryThemeLoopsOnceTheFanfareHasEnded)
{
    state.musicZone = zoneHome;
    heroStats.jewelCount = 3;
    bossLife = 0;
    runTick();
    ASSERT_STREQ(state.backdropName, "Victory.bmp");
    EXPECT_EQ(effectStarts[sfxVictory], 1);
    for (int tick = 1; tick < victoryThemeDelayTicks; ++tick) {
        runTick();
        ASSERT_TRUE(std::none_of(musicLog, musicLog + musicLogLength, [&](const MusicCall &c) {
            return c.play && c.track == state.victoryTrack;
        })) << tick;
    }
    clearMusicLog();
    runTick();
    bool started = false;
    for (int i = 0; i < musicLogLength; ++i)
        if (musicLog[i].play && musicLog[i].track == state.victoryTrack) {
            EXPECT_FALSE(started) << "started twice";
            started = true;
            EXPECT_EQ(musicLog[i].volume, musicVolumeFull);
            EXPECT_NE(musicLog[i].loop, 0);
        }
    EXPECT_TRUE(started);
    for (int tick = 0; tick < 500; ++tick) {
        clearMusicLog();
        runTick();
        for (int i = 0; i < musicLogLength; ++i)
            ASSERT_FALSE(musicLog[i].play && musicLog[i].track == state.victoryTrack)
                << "restarted at " << tick;
    }
}

namespace
{

// A cell of the real overlay with most of its pixels drawn, its world place
// in (x, y); the overlay loaded from the data. Found by drawing each cell
// alone on black.
bool denseOverlayCell(BitmapPool &pool, int32_t &x, int32_t &y)
{
    loadOverlay();
    for (int32_t row = 0; row < overlayCellsPerSide; ++row)
        for (int32_t column = 0; column < overlayCellsPerSide; ++column) {
            BITMAP *f = pool.solid(overlayCellSize, overlayCellSize, 0);
            markOverlayUnder(column * overlayCellSize, row * overlayCellSize, overlayCellSize,
                             overlayCellSize);
            drawOverlay(f, column * overlayCellSize, row * overlayCellSize);
            int drawn = 0;
            for (int v = 0; v < overlayCellSize; ++v)
                for (int u = 0; u < overlayCellSize; ++u)
                    drawn += getpixel(f, u, v) != 0;
            if (drawn > overlayCellSize * overlayCellSize * 9 / 10 && row > 2 && column > 2) {
                x = column * overlayCellSize, y = row * overlayCellSize;
                return true;
            }
        }
    return false;
}

// The overlay's own pixels at a world rectangle, as it draws them alone.
BITMAP *overlayAlone(BitmapPool &pool, int32_t x, int32_t y, int w, int h)
{
    BITMAP *f = pool.solid(w, h, maskColour);
    markOverlayUnder(x, y, w, h);
    drawOverlay(f, x, y);
    return f;
}

} // namespace

// What hides an enemy hides what is drawn for it: a struck enemy standing
// under a roof or a crown flashes, and a kill bursts, only where the overlay
// leaves it seen; the overlay's pixels stay as they are over both.
TEST_F(EffectsTest, FlashesAndBurstsHideBehindTheOverlay)
{
    TempFolder folder;
    int32_t cx = 0, cy = 0;
    ASSERT_TRUE(denseOverlayCell(pool, cx, cy));
    BITMAP *alone = overlayAlone(pool, cx - 16, cy - 16, 96, 96);
    state.cameraX = cx - 200, state.cameraY = cy - 200;
    state.hero.x = state.cameraX + 500, state.hero.y = state.cameraY + 20; // far from it
    Character &lizard = lizards[0];
    giveDistinctFrames(lizard, pool, 96, 96);
    place(lizard, cx - 16, cy - 16);
    const struct {
        const char *what;
        std::function<void()> start;
    } cases[] = {
        {"a strike flash", [&] { startStrikeFlash(lizard); }},
        {"a kill's burst",
         [&] {
             lizard.alive = false;
             startKillBurst(lizard);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clearFeedback();
        c.start();
        runTick();
        // Within the dense cell: around it the world picture itself would hold
        // the overlay where nothing is drawn (here a plain backdrop).
        int covered = 0;
        for (int v = 16; v < 16 + overlayCellSize; ++v)
            for (int u = 16; u < 16 + overlayCellSize; ++u) {
                const int over = getpixel(alone, u, v);
                if (over == maskColour)
                    continue;
                ++covered;
                ASSERT_EQ(getpixel(dest, 200 - 16 + u, 200 - 16 + v), over) << u << ", " << v;
            }
        EXPECT_GT(covered, overlayCellSize * overlayCellSize * 9 / 10);
    }
}

// Where the overlay hides the hero, the player still sees him: his edge in
// the outline colour and his inside mixed into the overlay; where nothing
// covers him, or where it covers only his transparent pixels, nothing changes.
TEST(RevealCovered, ShowsTheFigureOnlyWhereTheOverlayCoversIt)
{
    startHeadless();
    BitmapPool pool;
    const int outline = colour(255, 238, 150), body = colour(200, 40, 40), ground = colour(20, 60, 20);
    const int roof = colour(100, 100, 220);
    BITMAP *figure = pool.solid(8, 8, maskColour);
    rectfill(figure, 2, 1, 5, 6, body); // a 4 x 6 body inside a transparent border
    BITMAP *frame = pool.solid(20, 20, ground);
    draw_sprite(frame, figure, 6, 6);
    BITMAP *before = pool.solid(8, 8, 0);
    blit(frame, before, 6, 6, 0, 0, 8, 8);
    rectfill(frame, 0, 0, 19, 9, roof); // the overlay covers his top four rows and the ground around
    revealCovered(frame, before, figure, 6, 6, outline);
    const int mixed = makecol32((100 + 200) / 2, (100 + 40) / 2, (220 + 40) / 2);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            const bool in = u >= 2 && u <= 5 && v >= 1 && v <= 6;
            const bool edge = in && (u == 2 || u == 5 || v == 1 || v == 6);
            const int expected = !in         ? (v + 6 <= 9 ? roof : ground)
                                 : v + 6 > 9 ? body
                                 : edge      ? outline
                                             : mixed;
            EXPECT_EQ(getpixel(frame, 6 + u, 6 + v), expected) << u << ", " << v;
        }
    EXPECT_EQ(getpixel(frame, 0, 0), roof);
    // Half off the frame: only what lies on it is looked at.
    BITMAP *small = pool.solid(4, 4, roof);
    revealCovered(small, before, figure, -3, -3, outline);
    EXPECT_EQ(getpixel(small, 0, 0), mixed);   // his (3, 3), inside
    EXPECT_EQ(getpixel(small, 2, 0), outline); // his (5, 3), his edge
    EXPECT_EQ(getpixel(small, 3, 0), roof);    // his (6, 3), transparent
}

// After either end nothing of ours is drawn for the fight: a flash or burst
// under way goes, and no swing, kill or wound starts one; the hero is drawn
// as he is.
TEST_F(EffectsTest, AfterEitherEndTheFightShowsNothingOfOurs)
{
    const struct {
        const char *what;
        std::function<void(ShellState &)> end;
    } ends[] = {
        {"lost", [](ShellState &s) { gameOverReaction(s); }},
        {"won",
         [](ShellState &s) {
             heroStats.jewelCount = 3, bossLife = 0;
             victoryReaction(s);
         }},
    };
    for (const auto &e : ends) {
        SCOPED_TRACE(e.what);
        resetWorld();
        parkEnemies();
        settle();
        giveDistinctFrames(boss, pool, 96, 96);
        place(boss, 400, 300), bossLife = e.what[0] == 'w' ? 0 : 200;
        place(lizards[0], 150, 100), place(lizards[1], 150, 300);
        resolveAttack(faceRight, 100, 100, 96, 96); // under way when the end comes
        startKillBurst(lizards[1]);
        e.end(state);
        for (const StrikeFlash &f : strikeFlashes)
            EXPECT_EQ(f.left, 0);
        for (const KillBurst &b : killBursts)
            EXPECT_EQ(b.left, 0);
        place(lizards[2], 150, 100), lizards[2].alive = e.what[0] == 'w'; // after a loss all are frozen
        place(boss, 400, 300), boss.alive = true;
        resolveAttack(faceRight, 100, 100, 96, 96);
        EXPECT_EQ(strikeFlashLeft(boss), 0);
        EXPECT_EQ(strikeFlashLeft(lizards[2]), 0);
        place(lizards[3], 100, 100);
        applyContact(148, 148);
        EXPECT_EQ(hurtFlashLeft, 0);
        lizards[2].alive = false, lizards[2].dying = true, lizards[2].stepCounter = 24;
        BITMAP *frame = pool.solid(640, 480, 0);
        updateDying(0, 0, frame);
        ASSERT_FALSE(lizards[2].dying);
        BITMAP *before = pool.solid(640, 480, 0);
        blit(frame, before, 0, 0, 0, 0, 640, 480);
        drawFeedback(0, 0, frame);
        for (int y = 0; y < 480; y += 2)
            for (int x = 0; x < 640; x += 2)
                ASSERT_EQ(getpixel(frame, x, y), getpixel(before, x, y)) << x << ", " << y;
    }
}

// What a player must notice is shown on the hero: a level gained tints him
// gold with "LEVEL n" over his head, a heal tints him green, each for a
// while; a jewel taken sparkles where it lay. Nothing else changes his picture.
TEST_F(EffectsTest, LevelsHealsAndJewelsAreShownWhereTheyHappen)
{
    Character hero;
    giveDistinctFrames(hero, pool, 32, 32);
    hero.x = 100, hero.y = 100, hero.width = 32, hero.height = 32;
    const struct {
        const char *what;
        std::function<void()> act;
        bool tinted, notice, sparkle;
    } cases[] = {
        {"nothing", [] {}, false, false, false},
        {"a level gained", [] { heroStats.experience = 10, levelUp(); }, true, true, false},
        {"a heal", [] { heroStats.life = 10, heal(); }, true, false, false},
        {"a jewel taken",
         [] {
             place(jewels[0], 300, 100);
             pickUpJewels(348, 148);
         },
         false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetWorld();
        parkEnemies();
        c.act();
        for (int tick = 0; tick < 3; ++tick) {
            BITMAP *frame = pool.solid(640, 480, 0), *plain = pool.solid(640, 480, 0);
            hero.draw(plain, 0, 0);
            drawHero(hero, frame, 0, 0);
            drawFeedback(0, 0, frame);
            drawHeroFeedback(hero, 0, 0, frame);
            int onHero = 0, overHead = 0, atJewel = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    if (getpixel(frame, x, y) == getpixel(plain, x, y))
                        continue;
                    if (x >= 100 && x < 132 && y >= 100 && y < 132)
                        ++onHero;
                    else if (y < 100 && y > 40 && x > 40 && x < 200)
                        ++overHead;
                    else if (std::abs(x - 348) < 40 && std::abs(y - 148) < 50)
                        ++atJewel;
                    else
                        ADD_FAILURE() << "drawn at " << x << ", " << y;
                }
            EXPECT_EQ(onHero > 32 * 32 / 2, c.tinted) << tick;
            EXPECT_EQ(overHead > 40, c.notice) << tick;
            EXPECT_EQ(atJewel > 10, c.sparkle) << tick;
            advanceFeedback();
        }
    }
    // Each fades away in its own time.
    heroStats.experience = 20, levelUp();
    for (int tick = 0; tick < levelNoticeTicks; ++tick)
        advanceFeedback();
    BITMAP *frame = pool.solid(640, 480, 0), *plain = pool.solid(640, 480, 0);
    hero.draw(plain, 0, 0);
    drawHero(hero, frame, 0, 0);
    drawHeroFeedback(hero, 0, 0, frame);
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3)
            ASSERT_EQ(getpixel(frame, x, y), getpixel(plain, x, y)) << x << ", " << y;
}

// Each whoosh is voiced a little differently, from a counter of our own: no
// two swings in a row alike, every voice within a few per cent of the
// recording, and the random sequence play draws from untouched.
TEST_F(EffectsTest, EachWhooshDiffersAndTheRandomSequenceIsUntouched)
{
    for (uint32_t n = 0; n < 100; ++n) {
        const EffectVoice a = whooshVoice(n), b = whooshVoice(n + 1);
        EXPECT_TRUE(a.frequency != b.frequency && a.level != b.level) << n;
        EXPECT_LE(std::abs(a.frequency - 1000), 60) << n;
        EXPECT_GE(a.level, 200) << n;
        EXPECT_LE(a.level, 256) << n;
    }
    srand(1234);
    const int first = rand(), second = rand();
    srand(1234);
    for (int i = 0; i < 40; ++i) {
        settle();
        resolveAttack(faceRight, 100, 100, 96, 96);
        advanceSoundEffects(0, 0);
    }
    EXPECT_EQ(rand(), first);
    EXPECT_EQ(rand(), second);
}
