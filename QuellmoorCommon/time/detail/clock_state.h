// The time base's process-wide state, zero when the library loads.
#pragma once

#include <atomic>
#include <cstdint>

namespace quellmoor {

// Published as a sequence lock, so that a reading on any thread sees the seconds per tick and
// the base of one initialisation: `version` is 0 until the first one, odd while one is being
// stored, and even after it. Initialisations themselves are serialised by a mutex.
struct ClockState {
    std::atomic<std::uint64_t> version;
    std::atomic<double> secondsPerTick;
    std::atomic<unsigned long long> baseTicks;
};

// Owned by system_time.cpp; tests of the static build reset it to start as a fresh load.
extern ClockState clockState;

// Back to the state at load: no base, the next reading initialises. Tests only, on one thread.
void resetClockState();

}  // namespace quellmoor
