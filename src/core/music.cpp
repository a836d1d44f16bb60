// music.cpp - the music seam: Allegro's sample calls plus a short call log.

#include "core/music.h"

MusicCall musicLog[musicLogSize];
int musicLogLength = 0;
static int volumeNow = musicVolumeFull;
static SAMPLE *trackNow = nullptr; // the track playing now (null: none)
static int voiceNow = -1;          // its voice in the mixer (negative: none)
static bool ducked = false;

// Moves the playing track's voice to a volume over `ms` milliseconds.
static void rampTo(int volume, int ms)
{
    if (trackNow && voiceNow >= 0 && voice_check(voiceNow) == trackNow)
        voice_ramp_volume(voiceNow, ms, volume);
}

static void record(bool play, SAMPLE *track, int volume, int loop)
{
    if (musicLogLength == musicLogSize) { // keep the newest calls
        for (int i = 1; i < musicLogSize; ++i)
            musicLog[i - 1] = musicLog[i];
        musicLogLength -= 1;
    }
    musicLog[musicLogLength++] = MusicCall{play, track, volume, loop};
}

// A stopped track's voice fades over musicStopMs before it is let go: a cut
// in mid-waveform is a click. Each is freed a few ticks later.
struct Fading {
    int voice = -1;                // negative: the slot is free
    const SAMPLE *track = nullptr; // what it plays: a voice taken since is not ours to free
    int ticksLeft = 0;             // advances until it is freed
};
constexpr int fadingSlots = 4;
static Fading fading[fadingSlots];

static void release(Fading &f)
{
    if (f.voice >= 0 && voice_check(f.voice) == f.track)
        deallocate_voice(f.voice);
    f = Fading{};
}

static void fadeOut(int voice, const SAMPLE *track)
{
    voice_ramp_volume(voice, musicStopMs, 0);
    Fading *slot = &fading[0];
    for (Fading &f : fading)
        if (f.voice < 0 || f.ticksLeft < slot->ticksLeft)
            slot = &f;
    release(*slot); // free, or the oldest fade, long ended
    *slot = Fading{voice, track, musicFreeTicks};
}

static bool fadingNow(const SAMPLE *track)
{
    for (const Fading &f : fading)
        if (f.voice >= 0 && f.track == track)
            return true;
    return false;
}

static bool anyFading()
{
    for (const Fading &f : fading)
        if (f.voice >= 0)
            return true;
    return false;
}

void advanceMusic()
{
    // Freed once its fall has reached silence: ticks alone can run ahead of
    // the mixer's clock on a late machine (the pacer catches up), and a voice
    // freed mid-fall is the cut the fall is there to avoid. A voice that
    // another sound has taken since is let go after the ticks as before.
    for (Fading &f : fading)
        if (f.voice >= 0 && --f.ticksLeft <= 0 &&
            (voice_check(f.voice) != f.track || voice_get_volume(f.voice) == 0 ||
             f.ticksLeft < -musicFreeTicks * 10))
            release(f);
}

void playMusic(SAMPLE *track, int volume, int pan, int frequency, int loop)
{
    record(true, track, volume, loop);
    volumeNow = volume;
    voiceNow = -1;
    if (track) {
        // As play_sample, on a voice of our own. A start in mid-music (the
        // track before it still falling) rises from silence beside the fall,
        // so neither is a jump; a start in silence (the title's, the victory
        // theme's after its fanfare) plays at once, as its track begins.
        const bool midMusic = trackNow != nullptr || anyFading();
        const int target = ducked ? volume >> musicDuckHalvings : volume;
        track->priority = musicPriority;
        voiceNow = allocate_voice(track);
        if (voiceNow >= 0) {
            voice_set_volume(voiceNow, midMusic ? 0 : target);
            voice_set_pan(voiceNow, pan);
            voice_set_frequency(voiceNow, track->freq * frequency / 1000);
            voice_set_playmode(voiceNow, loop ? PLAYMODE_LOOP : PLAYMODE_PLAY);
            voice_start(voiceNow);
            if (midMusic)
                voice_ramp_volume(voiceNow, musicStartMs, target);
        }
    }
    trackNow = track;
}

void stopMusic(SAMPLE *track)
{
    record(false, track, 0, 0);
    volumeNow = musicVolumeFull;
    if (track && track == trackNow && voiceNow >= 0 && voice_check(voiceNow) == track)
        fadeOut(voiceNow, track);
    else if (track && !fadingNow(track)) // a stop repeated while it fades lets it fade
        stop_sample(track);
    if (track == trackNow)
        trackNow = nullptr, voiceNow = -1;
}

void duckMusic(bool down)
{
    if (down == ducked)
        return;
    ducked = down;
    if (down)
        rampTo(volumeNow >> musicDuckHalvings, musicDuckFallMs);
    else
        rampTo(volumeNow, musicDuckRiseMs);
}

bool musicDucked()
{
    return ducked;
}

void clearMusicLog()
{
    musicLogLength = 0;
}

int musicVolumeNow()
{
    return volumeNow;
}
