// sound_effects.cpp - the effect seam: Allegro's sample calls with a repeat
// limit, a pan from the screen and a volume that follows the music's.

#include "core/sound_effects.h"

#include <algorithm>

#include "core/music.h"
#include "core/screen.h"

// Volumes set by measurement against each track (the data tests hold them
// there): every effect's loudest 100 ms louder than the integrated loudness of
// the music at full volume ducked under it, no peak above that music's peak,
// a busy fight's mix below full scale.
const SoundEffectInfo soundEffects[soundEffectCount] = {
    {"sfx_swing.wav", "swing", 68}, {"sfx_hit.wav", "hit", 75},           {"sfx_boss.wav", "boss", 57},
    {"sfx_hurt.wav", "hurt", 71},   {"sfx_jewel.wav", "jewel", 95},       {"sfx_levelup.wav", "levelup", 85},
    {"sfx_heal.wav", "heal", 78},   {"sfx_gameover.wav", "gameover", 61}, {"sfx_victory.wav", "victory", 85},
    {"sfx_page.wav", "page", 100},  {"sfx_saved.wav", "saved", 85},
};

int32_t effectStarts[soundEffectCount];

static SAMPLE *samples[soundEffectCount];
static bool enabled = true;
static int64_t tickClock = 0;                      // ticks since start-up
static int64_t nextAllowed[soundEffectCount] = {}; // first tick each effect may start again
static int64_t duckUntil = 0;                      // first tick with no effect sounding
static int pendingPan[soundEffectCount];           // pan of an effect to sound next tick; 0: none
static int pendingFrequency[soundEffectCount];     // its frequency (1000: as recorded)
static int pendingLevel[soundEffectCount];         // its level over 256
static int64_t viewX = 0, viewY = 0;               // camera of the last advance, world pixels
constexpr int viewWidth = screenWidth, viewHeight = screenHeight; // pixels

void setSoundEffectSample(SoundEffect effect, SAMPLE *sample)
{
    samples[effect] = sample;
    if (sample)
        sample->priority = effectPriority;
}

void setSoundEffectsEnabled(bool on)
{
    enabled = on;
}

void advanceSoundEffects(int32_t camX, int32_t camY)
{
    tickClock += 1;
    advanceMusic();
    // Effects asked for in the last tick sound now, a tick after the music
    // was asked to fall: the mixer applies the fall about 10 ms late, and a
    // strike or a page has most of its sound in its first 20 ms.
    for (int e = 0; e < soundEffectCount; ++e)
        if (pendingPan[e]) {
            const int volume = soundEffects[e].volume * musicVolumeNow() / musicVolumeFull * pendingLevel[e] / 256;
            if (samples[e])
                play_sample(samples[e], volume, pendingPan[e], pendingFrequency[e], 0);
            pendingPan[e] = 0;
        }
    if (musicDucked() && tickClock >= duckUntil)
        duckMusic(false);
    viewX = camX;
    viewY = camY;
}

int effectPan(int64_t screenX)
{
    const int64_t x = screenX < 0 ? 0 : screenX > viewWidth ? viewWidth : screenX;
    return effectPanLeft + int(x * (effectPanRight - effectPanLeft) / viewWidth);
}

// Ticks from a sample's start to the first tick after its end.
static int64_t soundingTicks(const SAMPLE &s)
{
    constexpr int64_t ticksPerSecond = 100; // the game's tick rate
    return s.freq > 0 ? (int64_t(s.len) * ticksPerSecond + s.freq - 1) / s.freq : 0;
}

// True when the effect may start now; counts it.
static bool admit(SoundEffect effect)
{
    if (!enabled || tickClock < nextAllowed[effect])
        return false;
    nextAllowed[effect] = tickClock + effectRepeatTicks;
    effectStarts[effect] += 1;
    return true;
}

static void start(SoundEffect effect, int pan, EffectVoice voice = EffectVoice{})
{
    if (!admit(effect) || !samples[effect])
        return;
    // A lower voice plays longer: the duck lasts as long.
    const int64_t ticks = soundingTicks(*samples[effect]) * musicFrequencyNormal / std::max(1, voice.frequency);
    duckUntil = std::max(duckUntil, tickClock + 1 + ticks);
    duckMusic(true);
    pendingPan[effect] = pan; // sounds at the next advance (pans are 64..191, never 0)
    pendingFrequency[effect] = voice.frequency;
    pendingLevel[effect] = voice.level;
}

void playEffect(SoundEffect effect)
{
    start(effect, musicPanCentre);
}

void playEffectAt(SoundEffect effect, int64_t worldX)
{
    start(effect, effectPan(worldX - viewX));
}

void playEffectVoiced(SoundEffect effect, int64_t worldX, EffectVoice voice)
{
    start(effect, effectPan(worldX - viewX), voice);
}

void playEffectNow(SoundEffect effect)
{
    if (!admit(effect))
        return;
    pendingPan[effect] = 0;
    if (samples[effect])
        play_sample(samples[effect], soundEffects[effect].volume, musicPanCentre, musicFrequencyNormal, 0);
}

void cancelEffect(SoundEffect effect)
{
    pendingPan[effect] = 0;
}

EffectVoice whooshVoice(uint32_t n)
{
    // Seven pitches and five levels, each walked with a stride prime to its
    // length: neighbouring swings always differ, and the pattern repeats
    // only every 35 swings.
    static constexpr int pitch[7] = {0, 31, -27, 52, -46, 14, -12}; // frequency over 1000, added
    static constexpr int level[5] = {0, -22, 12, -34, -10};         // level over 256, added
    return EffectVoice{musicFrequencyNormal + pitch[n * 3 % 7], 244 + level[n * 2 % 5]};
}

bool inEffectsView(int64_t x, int64_t y, int64_t w, int64_t h)
{
    return x < viewX + viewWidth && x + w > viewX && y < viewY + viewHeight && y + h > viewY;
}

void clearEffectStarts()
{
    for (int32_t &n : effectStarts)
        n = 0;
}
