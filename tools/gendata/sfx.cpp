// sfx.cpp - the eleven sound effects: voiced on the music's own instruments
// (short scores rendered by the same synthesizer and SoundFont) wherever one
// fits, the sword's whoosh and the page's paper flick synthesised here from
// filtered noise. 16-bit PCM mono at 32,000 Hz, each normalised to a peak of
// -1.5 dBFS. The noise comes from a fixed-seed xorshift generator, so the
// same bytes come out on every run.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "art.h"
#include "score.h"
#include "sfx.h"

namespace
{

constexpr int rate = 32000;     // Hz, the music's rate
constexpr double peakDb = -1.5; // every effect's loudest sample, dBFS
constexpr double twoPi = 6.283185307179586;

using Wave = std::vector<double>;

int frames(double seconds)
{
    return int(std::lround(seconds * rate));
}

// Deterministic white noise in [-1, 1).
struct Noise {
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed) {}
    double next()
    {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return double(s) / 2147483648.0 - 1.0;
    }
};

// A state-variable filter (Chamberlin form, two passes per sample for
// stability at high cut-offs): low, band and high outputs.
struct Svf {
    double low = 0, band = 0;
    double step(double x, double cutoffHz, double q, int out) // out: 0 low, 1 band, 2 high
    {
        const double f = 2 * std::sin(M_PI * std::min(cutoffHz, rate / 6.0) / (2.0 * rate));
        double high = 0;
        for (int pass = 0; pass < 2; ++pass) {
            low += f * band;
            high = x - low - band / q;
            band += f * high;
        }
        return out == 0 ? low : out == 1 ? band : high;
    }
};

// Attack-decay envelope: a rise of `attack` seconds, then exponential decay
// with time constant `decay`, faded to zero over the last 10 ms of `length`.
double envelope(double t, double attack, double decay, double length)
{
    const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    const double fall = t > attack ? std::exp(-(t - attack) / decay) : 1.0;
    const double tail = std::min(1.0, (length - t) / 0.01);
    return std::max(0.0, rise * fall * tail);
}

// The sword's whoosh: band-passed noise whose centre rises and falls with the blade.
Wave swing(const std::string &)
{
    const double len = 0.26;
    Wave w(size_t(frames(len)));
    Noise n(0x5151u);
    Svf f;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = double(i) / rate, u = t / len;
        const double centre = 500 + 2600 * std::sin(M_PI * std::min(1.0, u * 1.3));
        w[i] = f.step(n.next(), centre, 3.0, 1) * envelope(t, 0.07, 0.06, len);
    }
    return w;
}

// An effect's short score, written part by part.
struct Cue {
    Score score;
    // A channel's instrument and level; the effects send less to the reverb
    // than the music does (the same room, heard nearer) and nothing to the
    // chorus, so each starts crisp over the score.
    void voice(uint8_t channel, uint8_t program, uint8_t volume = 110, uint8_t reverb = 24)
    {
        score.controls.push_back({0, channel, 0xC0, program, 0});
        score.controls.push_back({0, channel, 0xB0, 7, volume});
        score.controls.push_back({0, channel, 0xB0, 91, reverb});
        score.controls.push_back({0, channel, 0xB0, 93, 0});
    }
    void note(int32_t atMs, int32_t lengthMs, uint8_t channel, uint8_t key, uint8_t velocity)
    {
        score.notes.push_back({atMs, lengthMs, channel, key, velocity});
    }
    // The pitch of a channel bent by `semitones` (within the synthesizer's
    // default range of two) in a straight line from `fromMs` to `toMs`.
    void slide(uint8_t channel, int32_t fromMs, int32_t toMs, double semitones)
    {
        for (int32_t t = fromMs; t <= toMs; t += 10) {
            const double u = double(t - fromMs) / double(std::max(1, toMs - fromMs));
            const int v = std::clamp(int(std::lround(8192 + 8191 * u * semitones / 2)), 0, 16383);
            score.controls.push_back({t, channel, 0xE0, uint8_t(v & 127), uint8_t(v >> 7)});
        }
    }
};

// An effect's cue rendered by the music's synthesizer, mixed to mono and cut
// at `seconds`, its last 30 ms faded (the reverb would ring on); empty when
// the synthesizer could not run.
Wave rendered(const Cue &cue, double seconds, const std::string &dir, const char *name)
{
    const std::string base = dir + "/.sfx_" + name;
    const int32_t endMs = int32_t(std::lround(seconds * 1000)) + 20;
    if (!writeMidi(base + ".mid", cue.score, 1, endMs))
        return {};
    const std::vector<float> stereo = renderMidi(base + ".mid", base + ".raw", rate);
    std::remove((base + ".mid").c_str());
    Wave w(size_t(frames(seconds)));
    if (stereo.size() < 2 * w.size()) {
        std::fprintf(stderr, "gendata: the render of %s is %zu frames, too short\n", name, stereo.size() / 2);
        return {};
    }
    const size_t fade = size_t(frames(0.03));
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = 0.5 * (double(stereo[2 * i]) + double(stereo[2 * i + 1])) *
               std::min(1.0, double(w.size() - i) / double(fade));
    return w;
}

// A blade striking flesh: a kick, a snare and a low tom struck together over
// a timpani's G2, all the body and none of the ring.
Wave hit(const std::string &dir)
{
    Cue c;
    c.voice(drums, StandardKit, 120, 16);
    c.voice(0, Timpani, 120, 16);
    c.note(0, 120, drums, Kick, 127);
    c.note(0, 120, drums, Snare, 110);
    c.note(0, 120, drums, LowFloorTom, 120);
    c.note(0, 150, 0, 43, 127);
    return rendered(c, 0.22, dir, "hit");
}

// The dark lord wounded: low brass on a tritone (tuba C2, trombones F#2 and
// C3) sagging a whole tone, over a timpani's C2 and a Chinese cymbal.
Wave boss(const std::string &dir)
{
    Cue c;
    c.voice(0, Tuba, 127, 30);
    c.voice(1, Trombone, 120, 30);
    c.voice(2, Timpani, 120, 30);
    c.voice(drums, StandardKit, 100, 30);
    c.note(0, 660, 0, 36, 127);
    c.note(0, 660, 1, 42, 120);
    c.note(0, 660, 1, 48, 115);
    c.note(0, 300, 2, 36, 127);
    c.note(0, 400, drums, ChineseCymbal, 90);
    c.slide(0, 150, 650, -2);
    c.slide(1, 150, 650, -2);
    return rendered(c, 0.7, dir, "boss");
}

// The hero hurt: a trumpet's A4 and B-flat4 over a trombone an octave down,
// falling a whole tone at once, with a low tom under the blow.
Wave hurt(const std::string &dir)
{
    Cue c;
    c.voice(0, Trumpet, 120, 16);
    c.voice(1, Trombone, 110, 16);
    c.voice(drums, StandardKit, 100, 16);
    c.note(0, 220, 0, 69, 120);
    c.note(0, 220, 0, 70, 110);
    c.note(0, 220, 1, 57, 110);
    c.note(0, 120, drums, LowTom, 110);
    c.slide(0, 40, 200, -2);
    c.slide(1, 40, 200, -2);
    return rendered(c, 0.24, dir, "hurt");
}

// A jewel taken: a harp climbing E5 G#5 B5 E6, a glockenspiel an octave above.
Wave jewel(const std::string &dir)
{
    Cue c;
    c.voice(0, Harp, 120, 30);
    c.voice(1, Glockenspiel, 100, 30);
    const uint8_t notes[4] = {76, 80, 83, 88};
    for (int k = 0; k < 4; ++k) {
        c.note(60 * k, 700 - 60 * k, 0, notes[k], 110);
        c.note(60 * k, 700 - 60 * k, 1, uint8_t(notes[k] + 12), 100);
    }
    // Turned over, a sign the ear does not hear: upright, its strongest
    // swings add to a strike's when the two sound together in a busy fight.
    Wave w = rendered(c, 0.9, dir, "jewel");
    for (double &v : w)
        v = -v;
    return w;
}

// A level gained: a trumpet climbing C5 E5 G5 to C6, held over the brass
// section's C major and a timpani's C3.
Wave levelUp(const std::string &dir)
{
    Cue c;
    c.voice(0, Trumpet, 120, 30);
    c.voice(1, Brass, 110, 30);
    c.voice(2, Timpani, 110, 30);
    const uint8_t climb[3] = {72, 76, 79};
    for (int k = 0; k < 3; ++k)
        c.note(90 * k, 100, 0, climb[k], 115);
    c.note(270, 880, 0, 84, 120);
    for (uint8_t key : {60, 64, 67, 72})
        c.note(270, 880, 1, key, 105);
    c.note(270, 300, 2, 48, 120);
    return rendered(c, 1.2, dir, "levelup");
}

// A heal: a celesta rising G5 B5 D6 G6 over the choir's soft G major.
Wave heal(const std::string &dir)
{
    Cue c;
    c.voice(0, Celesta, 120, 40);
    c.voice(1, Choir, 100, 40);
    const uint8_t notes[4] = {79, 83, 86, 91};
    for (int k = 0; k < 4; ++k)
        c.note(80 * k, 520 - 80 * k, 0, notes[k], 105);
    for (uint8_t key : {67, 71, 74})
        c.note(0, 560, 1, key, 95);
    return rendered(c, 0.6, dir, "heal");
}

// The game lost: cello and bassoon falling A3 G3 E3 to A2, horns and a
// timpani under the last note.
Wave gameOver(const std::string &dir)
{
    Cue c;
    c.voice(0, Cello, 120, 40);
    c.voice(1, Bassoon, 110, 40);
    c.voice(2, Horns, 100, 40);
    c.voice(3, Timpani, 110, 40);
    const uint8_t notes[4] = {57, 55, 52, 45};
    for (int k = 0; k < 4; ++k) {
        const int32_t at = 450 * k, length = k == 3 ? 1150 : 430;
        c.note(at, length, 0, notes[k], 110);
        c.note(at, length, 1, notes[k], 100);
    }
    c.note(1350, 1150, 2, 45, 90);
    c.note(1350, 1150, 2, 52, 85);
    c.note(1350, 600, 3, 45, 115);
    return rendered(c, 2.6, dir, "gameover");
}

// The game won: a trumpet's three calls on G4, then C5 and E5 to a held G5
// over the brass section's C major, timpani under the calls and a roll and a
// crash under the chord.
Wave victory(const std::string &dir)
{
    Cue c;
    c.voice(0, Trumpet, 120, 40);
    c.voice(1, Brass, 110, 40);
    c.voice(2, Trombone, 105, 40);
    c.voice(3, Timpani, 105, 40);
    c.voice(drums, StandardKit, 90, 40);
    for (int k = 0; k < 3; ++k) {
        c.note(180 * k, 150, 0, 67, 115);
        c.note(180 * k, 150, 3, 43, 100);
    }
    c.note(540, 500, 0, 72, 120);
    c.note(540, 300, 3, 48, 110);
    c.note(1080, 300, 0, 76, 120);
    c.note(1400, 1750, 0, 79, 125);
    for (uint8_t key : {60, 64, 67})
        c.note(1400, 1750, 1, key, 110);
    c.note(1400, 1750, 2, 48, 105);
    for (int32_t t = 1400; t < 2800; t += 70)
        c.note(t, 60, 3, 36, uint8_t(110 - (t - 1400) / 25));
    c.note(1400, 1500, drums, Crash, 100);
    return rendered(c, 3.2, dir, "victory");
}

// A page turned: a dry paper flick over a pizzicato G5.
Wave page(const std::string &dir)
{
    Cue c;
    c.voice(0, Pizzicato, 120, 16);
    c.note(0, 100, 0, 79, 115);
    Wave w = rendered(c, 0.12, dir, "page");
    if (w.empty())
        return w;
    double loud = 0;
    for (double v : w)
        loud = std::max(loud, std::fabs(v));
    Noise n(0x9A6Eu);
    Svf paper;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = double(i) / rate;
        w[i] += 0.5 * loud * paper.step(n.next(), 3500 + 8000 * t, 1.0, 2) * envelope(t, 0.01, 0.03, 0.12);
    }
    return w;
}

// A game saved: two notes a fourth apart, G5 and C6 on a celesta over a
// marimba an octave below.
Wave saved(const std::string &dir)
{
    Cue c;
    c.voice(0, Celesta, 120, 30);
    c.voice(1, Marimba, 110, 30);
    const uint8_t notes[2] = {79, 84};
    for (int k = 0; k < 2; ++k) {
        c.note(110 * k, 380 - 110 * k, 0, notes[k], 110);
        c.note(110 * k, 380 - 110 * k, 1, uint8_t(notes[k] - 12), 105);
    }
    return rendered(c, 0.5, dir, "saved");
}

// Soft saturation: the sound normalised, then bent by tanh with the given
// drive, which lifts its quiet parts toward its peaks (less crest, more body).
void saturate(Wave &w, double drive)
{
    double peak = 0;
    for (double v : w)
        peak = std::max(peak, std::fabs(v));
    for (double &v : w)
        v = std::tanh(drive * v / peak);
}

std::vector<int16_t> toPcm(Wave w, double drive)
{
    if (drive > 0)
        saturate(w, drive);
    double mean = 0, peak = 0;
    for (double v : w)
        mean += v;
    mean /= double(w.size());
    for (double &v : w)
        v -= mean;
    // Removing the mean leaves a step at both ends: ramp it away over 5 ms.
    const size_t ramp = size_t(rate / 200);
    for (size_t i = 0; i < ramp && i < w.size(); ++i) {
        const double k = double(i) / double(ramp);
        w[i] *= k;
        w[w.size() - 1 - i] *= k;
    }
    for (double v : w)
        peak = std::max(peak, std::fabs(v));
    const double scale = 32767.0 * std::pow(10.0, peakDb / 20) / peak;
    std::vector<int16_t> pcm(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        pcm[i] = int16_t(std::lround(w[i] * scale));
    return pcm;
}

} // namespace

bool writeSoundEffects(const std::string &dir)
{
    struct Effect {
        const char *name;
        Wave (*make)(const std::string &dir);
        double drive; // saturation, 0 for none
    };
    const Effect effects[] = {{"sfx_swing.wav", swing, 3},       {"sfx_hit.wav", hit, 4},
                              {"sfx_boss.wav", boss, 4},         {"sfx_hurt.wav", hurt, 2.5},
                              {"sfx_jewel.wav", jewel, 0.8},     {"sfx_levelup.wav", levelUp, 1.1},
                              {"sfx_heal.wav", heal, 1.1},       {"sfx_gameover.wav", gameOver, 2.5},
                              {"sfx_victory.wav", victory, 2.2}, {"sfx_page.wav", page, 1.5},
                              {"sfx_saved.wav", saved, 1}};
    // The renders run at once: each synthesizer is one process.
    const int count = int(sizeof effects / sizeof effects[0]);
    Wave waves[count];
    std::thread renders[count];
    for (int i = 0; i < count; ++i)
        renders[i] = std::thread([&, i] { waves[i] = effects[i].make(dir); });
    for (std::thread &t : renders)
        t.join();
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = !waves[i].empty() &&
             writeWav(dir + "/" + effects[i].name, toPcm(waves[i], effects[i].drive), rate, 1) && ok;
    return ok;
}
