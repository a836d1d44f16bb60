// score.h - our scores as timed note and controller events, the Standard MIDI
// File they are written to, FluidSynth's render of that file, and the loudness
// meter that matches the rendered tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// General MIDI programs and percussion keys of the SoundFont that the music
// and the effects are played on (the kits are programs of bank 128).
enum Program : uint8_t {
    StandardKit = 0,
    Celesta = 8,
    Glockenspiel = 9,
    Vibraphone = 11,
    Marimba = 12,
    NylonGuitar = 24,
    Violin = 40,
    Cello = 42,
    Contrabass = 43,
    TremoloStrings = 44,
    Pizzicato = 45,
    Harp = 46,
    Timpani = 47,
    Strings = 48,
    OrchestraKit = 48,
    SlowStrings = 49,
    Choir = 52,
    Trumpet = 56,
    Trombone = 57,
    Tuba = 58,
    Horns = 60,
    Brass = 61,
    Oboe = 68,
    EnglishHorn = 69,
    Bassoon = 70,
    Clarinet = 71,
    Piccolo = 72,
    Flute = 73,
    PanFlute = 75,
    Taiko = 116
};
enum Drum : uint8_t {
    BassDrum = 35,
    Kick = 36,
    SideStick = 37,
    Snare = 38,
    LowFloorTom = 41,
    LowTom = 45,
    Crash = 49,
    Ride = 51,
    ChineseCymbal = 52,
    Tambourine = 54,
    Cymbal = 57,
    Shaker = 70,
    Triangle = 81
};
constexpr uint8_t drums = 9; // the percussion channel

struct NoteEvent {
    int32_t atMs, lengthMs;
    uint8_t channel, key, velocity; // channel 9 is the percussion kit
};

// A program change (status 0xC0, data2 unused) or a controller (0xB0).
struct ControlEvent {
    int32_t atMs;
    uint8_t channel, status, data1, data2;
};

struct Score {
    int32_t loopMs = 0; // one pass; a multiple of 2 ms (64 frames at 32 kHz)
    std::vector<NoteEvent> notes;
    std::vector<ControlEvent> controls;
};

// Writes the score played `passes` times back to back into a type-0 MIDI file
// whose tick is one millisecond, cut at endMs.
bool writeMidi(const std::string &path, const Score &score, int passes, int32_t endMs);

// Renders a MIDI file with FluidSynth into interleaved stereo float frames at
// `rate`; empty when the synthesizer could not run.
std::vector<float> renderMidi(const std::string &midiPath, const std::string &rawPath, int rate);

// The SoundFont the build found (empty when none).
const char *soundFontPath();
