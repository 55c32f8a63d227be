// The time base's counters on Windows: the performance counter, GetTickCount64 as the fallback.
#include <windows.h>

#include "clock_platform.h"

namespace quellmoor::clock_platform {

bool queryCounterFrequency(unsigned long long& ticksPerSecond) {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) return false;
    ticksPerSecond = static_cast<unsigned long long>(frequency.QuadPart);
    return true;
}

bool queryCounter(unsigned long long& ticks) {
    LARGE_INTEGER counter;
    if (!QueryPerformanceCounter(&counter)) return false;
    ticks = static_cast<unsigned long long>(counter.QuadPart);
    return true;
}

unsigned long long millisecondsSinceStart() { return GetTickCount64(); }

}  // namespace quellmoor::clock_platform
