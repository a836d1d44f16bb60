// hand_mixer.h - the library's own software mixer (the one its ALSA and OSS
// drivers feed the sound card from) behind a sound driver of the tests' own,
// pumped by hand: samples are mixed exactly as in the game, voices' volumes
// and ramps move as output is mixed, with no sound card and no waiting.
#pragma once

#include <cstdint>
#include <vector>

// Installed while the object lives (one at a time); the system driver the
// library had is put back after.
class HandMixer
{
  public:
    // rate: output frames per second; blockFrames: stereo frames per mix.
    HandMixer(int rate, int blockFrames);
    ~HandMixer();
    HandMixer(const HandMixer &) = delete;
    HandMixer &operator=(const HandMixer &) = delete;
    bool installed() const { return installed_; }
    // Mixes the next block: blockFrames stereo frames, signed 16-bit, interleaved.
    const std::vector<int16_t> &mixBlock();

  private:
    bool installed_ = false;
    std::vector<int16_t> block_;
};
