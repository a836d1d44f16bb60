// sfx.h - the game's sound effects, voiced from our own short scores and synthesis.
#pragma once

#include <string>

// Writes sfx_swing.wav ... sfx_saved.wav into dir; false when a file cannot be written.
bool writeSoundEffects(const std::string &dir);
