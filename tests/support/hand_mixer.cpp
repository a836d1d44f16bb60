// hand_mixer.cpp - the mixer behind a driver of our own. The null system
// driver has no mutexes, which the mixer asks for; one thread needs none.

#include "hand_mixer.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

namespace
{

// Set by the constructor before install_sound and read by init when the library calls it.
int mixRate = 0, mixFrames = 0;
// createMutex hands back this address, so every created mutex is non-null. The lock and unlock
// hooks do nothing, which only holds while one thread uses the mixer.
int dummyMutex;
void *createMutex()
{
    return &dummyMutex;
}
void noMutex(void *) {}
// Reports the driver as present for output (input 0 gives 1) and absent for input.
int detect(int input)
{
    return input ? 0 : 1;
}
DIGI_DRIVER driver;
// Sizes the mixer buffer at two samples per frame. The two TRUEs ask for stereo and 16-bit output.
// The voice count the mixer settles on is written back into the driver.
int init(int input, int voices)
{
    if (input || _mixer_init(mixFrames * 2, mixRate, TRUE, TRUE, &voices) != 0)
        return -1;
    driver.voices = voices;
    return 0;
}
void exitDriver(int)
{
    _mixer_exit();
}
const int driverId = AL_ID('H', 'M', 'I', 'X');
// The zero entry ends the list, and the 1 lets the driver be autodetected.
_DRIVER_INFO driverList[] = {{driverId, &driver, 1}, {0, nullptr, 0}};
_DRIVER_INFO *digiDrivers()
{
    return driverList;
}
// Copied from the library's driver at construction, so its other hooks stay the library's.
SYSTEM_DRIVER ours; // the system driver with the mutexes the mixer asks for
SYSTEM_DRIVER *before = nullptr;

} // namespace

// Points the library at a copy of its system driver that has the mutex hooks and this file's
// driver list, then installs sound, so install_sound finds driverId and calls init with the rate
// and block size just stored. The vector holds blockFrames * 2 samples, one per channel; for
// example, 512 frames give 1024 samples.
HandMixer::HandMixer(int rate, int blockFrames) : block_(size_t(blockFrames) * 2)
{
    mixRate = rate, mixFrames = blockFrames;
    before = system_driver;
    ours = *system_driver;
    ours.create_mutex = createMutex;
    ours.destroy_mutex = noMutex;
    ours.lock_mutex = noMutex;
    ours.unlock_mutex = noMutex;
    ours.digi_drivers = digiDrivers;
    system_driver = &ours;
    driver.id = driverId;
    driver.name = driver.desc = driver.ascii_name = "hand mixer";
    driver.max_voices = MIXER_MAX_SFX;
    driver.def_voices = MIXER_DEF_SFX;
    driver.detect = detect;
    driver.init = init;
    driver.exit = exitDriver;
    driver.init_voice = _mixer_init_voice;
    driver.release_voice = _mixer_release_voice;
    driver.start_voice = _mixer_start_voice;
    driver.stop_voice = _mixer_stop_voice;
    driver.loop_voice = _mixer_loop_voice;
    driver.get_position = _mixer_get_position;
    driver.set_position = _mixer_set_position;
    driver.get_volume = _mixer_get_volume;
    driver.set_volume = _mixer_set_volume;
    driver.ramp_volume = _mixer_ramp_volume;
    driver.stop_volume_ramp = _mixer_stop_volume_ramp;
    driver.get_frequency = _mixer_get_frequency;
    driver.set_frequency = _mixer_set_frequency;
    driver.sweep_frequency = _mixer_sweep_frequency;
    driver.stop_frequency_sweep = _mixer_stop_frequency_sweep;
    driver.get_pan = _mixer_get_pan;
    driver.set_pan = _mixer_set_pan;
    driver.sweep_pan = _mixer_sweep_pan;
    driver.stop_pan_sweep = _mixer_stop_pan_sweep;
    driver.set_echo = _mixer_set_echo;
    driver.set_tremolo = _mixer_set_tremolo;
    driver.set_vibrato = _mixer_set_vibrato;
    installed_ = install_sound(driverId, MIDI_NONE, nullptr) == 0;
}

// Sound is removed while this file's driver list is still installed, and only then is the
// library's system driver put back.
HandMixer::~HandMixer()
{
    remove_sound();
    system_driver = before;
}

const std::vector<int16_t> &HandMixer::mixBlock()
{
    // The block's address goes in as an integer, and TRUE asks for signed samples. Each call
    // advances voices, ramps and sweeps by one block.
    _mix_some_samples(reinterpret_cast<uintptr_t>(block_.data()), 0, TRUE);
    return block_;
}
