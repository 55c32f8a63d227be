// The POSIX mutex object's bytes, the same for every process that meets the block: the library
// builds and opens it, qmtool reads it, and peers of other builds follow docs/shared-memory.md,
// which lays these offsets out.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quellmoor::sharedmem {

constexpr std::uint32_t kMutexObjectMagic = 0x584D4D51;  // "QMMX" in memory order
constexpr std::uint32_t kMutexObjectReady = 1;

struct MutexObject {
    std::uint32_t magic;               // offset 0: kMutexObjectMagic
    std::uint32_t layoutSize;          // offset 4: sizeof(MutexObject)
    std::atomic<std::uint32_t> ready;  // offset 8: kMutexObjectReady once magic and mutex are set
    // offset 12: an announced wait, 0 when none: bits 3-15 the CLOCK_MONOTONIC millisecond,
    // modulo 8192, at which some thread last began or renewed a wait for the mutex; bit 1 set
    // for a single acquisition, clear for a worker's pass; for a single acquisition, bit 0 set
    // once a worker pass began after it announced, and bit 2 set once a worker waits behind it.
    // Never 0 while announced; 0 once that thread has the mutex or has given up.
    std::atomic<std::uint16_t> waiterSince;
    // offset 14: a tag of the PID namespace its creator ran in; 0 when not known.
    std::uint16_t pidNamespace;
    pthread_mutex_t mutex;  // offset 16
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<std::uint16_t>::is_always_lock_free,
              "the shared words must work across processes");
static_assert(offsetof(MutexObject, ready) == 8 && offsetof(MutexObject, waiterSince) == 12 &&
                  offsetof(MutexObject, pidNamespace) == 14 && offsetof(MutexObject, mutex) == 16,
              "peers of other builds rely on the mutex object's offsets");

constexpr std::size_t kMutexObjectSize = sizeof(MutexObject);

// The parts of the waiter word.
constexpr std::uint16_t kWaiterPassedBit = 1;
constexpr std::uint16_t kWaiterSingleBit = 2;
constexpr std::uint16_t kWaiterWorkerBehindBit = 4;
constexpr unsigned kWaiterMillisecondShift = 3;
constexpr std::uint16_t kWaiterMillisecondMask = 0x1FFF;

// The waiter word's millisecond field for now: CLOCK_MONOTONIC's milliseconds modulo 8192, the
// system's clock, the same in every process, in place.
inline std::uint16_t waiterMillisecondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                       static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<std::uint16_t>((milliseconds & kWaiterMillisecondMask)
                                      << kWaiterMillisecondShift);
}

// A mutex handle on POSIX is the mapped object.
inline MutexObject* objectOfHandle(void* handle) { return static_cast<MutexObject*>(handle); }

inline pthread_mutex_t* mutexOfHandle(void* handle) { return &objectOfHandle(handle)->mutex; }

}  // namespace quellmoor::sharedmem
