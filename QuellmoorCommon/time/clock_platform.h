// The platform's counters under the time base: one implementation per platform, chosen by CMake.
#pragma once

namespace quellmoor::clock_platform {

// Writes the counter's ticks per second; false when the query fails.
bool queryCounterFrequency(unsigned long long& ticksPerSecond);

// Writes the high-resolution counter now; false when the query fails.
bool queryCounter(unsigned long long& ticks);

// Milliseconds since the system started: the fallback when the counter query fails.
unsigned long long millisecondsSinceStart();

}  // namespace quellmoor::clock_platform
