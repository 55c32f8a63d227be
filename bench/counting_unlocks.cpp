// The executable exports pthread_mutex_clocklock and pthread_mutex_unlock, so the library's calls
// (through its PLT) come here; the C library's own are the next ones in the lookup order.
#include "counting_unlocks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace quellmoor::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Slot {
    std::atomic<long> unlocks{0};
    std::atomic<long> timed{0};
    // Atomic, as the ring's oldest entries may be written again while a mark reads them.
    std::atomic<float> copyNanoseconds[kKeptCopyTimes] = {};
};

struct Counts {
    Slot slots[kCountingSlots];
};

// Mapped shared before main, so before any fork.
Counts& sharedCounts() {
    static Counts* counts = [] {
        void* memory = mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) std::abort();
        return new (memory) Counts;
    }();
    return *counts;
}
const bool kMappedBeforeMain = (sharedCounts(), true);

thread_local Slot* countingHere = nullptr;
// The block's mutex, as this thread last took it: the unlocks of other mutexes (the library's own
// in-process locks among them) are no copies.
thread_local pthread_mutex_t* blockMutex = nullptr;
// The last lock on this thread, while no unlock has come after it.
thread_local Clock::time_point lockedAt;
thread_local bool copying = false;

void timeCopyUntil(Clock::time_point now) {
    if (!copying) return;
    const long at = countingHere->timed.load(std::memory_order_relaxed);
    countingHere->copyNanoseconds[at % kKeptCopyTimes].store(
        std::chrono::duration<float, std::nano>(now - lockedAt).count(), std::memory_order_relaxed);
    countingHere->timed.store(at + 1, std::memory_order_release);
}

using ClockLock = int (*)(pthread_mutex_t*, clockid_t, const timespec*);
using Unlock = int (*)(pthread_mutex_t*);

ClockLock libraryClockLock() {
    static const ClockLock lock =
        reinterpret_cast<ClockLock>(dlsym(RTLD_NEXT, "pthread_mutex_clocklock"));
    return lock;
}

Unlock libraryUnlock() {
    static const Unlock unlock = reinterpret_cast<Unlock>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
    return unlock;
}

}  // namespace

void countUnlocksOnThisThread(int slot) { countingHere = &sharedCounts().slots[slot]; }

long countedUnlocks(int slot) { return sharedCounts().slots[slot].unlocks.load(); }

CopyTimesMark markCopyTimes() {
    CopyTimesMark mark{};
    for (int slot = 0; slot < kCountingSlots; ++slot) {
        mark.timed[slot] = sharedCounts().slots[slot].timed.load(std::memory_order_acquire);
    }
    return mark;
}

CopyTimes copyTimesBetween(const CopyTimesMark& from, const CopyTimesMark& to) {
    std::vector<float> copies;
    for (int slot = 0; slot < kCountingSlots; ++slot) {
        const Slot& counted = sharedCounts().slots[slot];
        const long first = std::max(from.timed[slot], to.timed[slot] - kKeptCopyTimes);
        for (long at = first; at < to.timed[slot]; ++at) {
            copies.push_back(
                counted.copyNanoseconds[at % kKeptCopyTimes].load(std::memory_order_relaxed));
        }
    }
    CopyTimes times;
    if (copies.empty()) return times;
    std::sort(copies.begin(), copies.end());
    times.median = copies[copies.size() / 2];
    times.p99 = copies[copies.size() * 99 / 100];
    return times;
}

}  // namespace quellmoor::bench

extern "C" __attribute__((visibility("default"))) int pthread_mutex_clocklock(
    pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline) noexcept {
    using namespace quellmoor::bench;
    const int result = libraryClockLock()(mutex, clock, deadline);
    if (countingHere != nullptr && result == 0) {
        blockMutex = mutex;
        const auto now = Clock::now();
        timeCopyUntil(now);  // a nested lock ends the copy before it
        lockedAt = now;
        copying = true;
    }
    return result;
}

extern "C" __attribute__((visibility("default"))) int pthread_mutex_unlock(
    pthread_mutex_t* mutex) noexcept {
    using namespace quellmoor::bench;
    if (countingHere != nullptr && mutex == blockMutex) {
        countingHere->unlocks.fetch_add(1, std::memory_order_relaxed);
        timeCopyUntil(Clock::now());
        copying = false;
    }
    return libraryUnlock()(mutex);
}
