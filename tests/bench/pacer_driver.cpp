// pacer_driver.cpp - runs the game's own pacer for a number of ticks, after
// two sleeps that are not ticks: an absolute one on another thread and a
// relative one on the main thread. The pace recorder test preloads the
// recorder into it. A stall holds the loop up after a tick, as slow work or
// a busy machine would, with a relative sleep (no tick either).
//
//   pacer_driver TICKS [AFTER:MS ...]   (a stall of MS ms after tick AFTER, from 0)

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>

#include "game/pacing.h"

int main(int argc, char **argv)
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 10;
    std::map<int, int> stalls; // tick -> milliseconds
    for (int i = 2; i < argc; ++i) {
        int after = 0, ms = 0;
        if (std::sscanf(argv[i], "%d:%d", &after, &ms) != 2 || ms <= 0) {
            std::fprintf(stderr, "pacer_driver: a stall is AFTER:MS, not %s\n", argv[i]);
            return 2;
        }
        stalls[after] = ms;
    }
    // The system seam's absolute sleep (clock_nanosleep with TIMER_ABSTIME).
    std::thread other([] { sleepUntil(monotonicNanoseconds() + 2'000'000); });
    other.join();
    const timespec shortWhile{0, 1'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &shortWhile, nullptr);
    Pacer pacer;
    for (int i = 0; i < ticks; ++i) {
        waitForNextTick(pacer);
        if (const auto stall = stalls.find(i); stall != stalls.end()) {
            const timespec held{stall->second / 1000, long(stall->second % 1000) * 1'000'000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &held, nullptr);
        }
    }
    return 0;
}
