// SystemTime: the process-wide high-resolution clock. Ticks are raw counter values; seconds are
// counted from one base instant. The first reading that needs the base sets it to "now". Any
// thread may read the clock and call Init at any time.
#pragma once

#include <QuellmoorCommon/Export.h>

namespace SystemTime {

// Queries the counter frequency again and sets the base to baseTicks (0: the counter now).
QUELLMOOR_API void Init(unsigned long long baseTicks);

// The counter value of the base instant.
QUELLMOOR_API unsigned long long GetBaseTicks();

// The counter now, absolute. Neither reads nor sets the base.
QUELLMOOR_API unsigned long long GetInTicks();

// Seconds from the base to now; negative when the base lies ahead of the counter.
QUELLMOOR_API double GetInSeconds();

// Seconds from the base to the counter value ticks; negative for a value behind the base.
QUELLMOOR_API double GetInSeconds(unsigned long long ticks);

}  // namespace SystemTime
