// The block's mutex on POSIX: a robust, recursive, process-shared pthread mutex in an object of
// its own. Its wait and release are inline, because a lock and an unlock take nanoseconds and
// the calls around them would be a good part of a small copy.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include <QuellmoorCommon/sharedmem/detail/shared_memory_platform.h>
#include <QuellmoorCommon/sharedmem/detail/thread_sanitizer.h>

namespace quellmoor::sharedmem {

// The mutex object's bytes, the same for every process that meets the block.
struct MutexObject {
    std::uint32_t magic;               // offset 0: kMutexObjectMagic
    std::uint32_t layoutSize;          // offset 4: sizeof(MutexObject)
    std::atomic<std::uint32_t> ready;  // offset 8: kMutexObjectReady once magic and mutex are set
    // offset 12: the CLOCK_MONOTONIC millisecond, modulo 65536 and never 0, at which some thread
    // last began or renewed a wait for the mutex; 0 once that thread has it or has given up.
    std::atomic<std::uint16_t> waiterSince;
    // offset 14: a tag of the PID namespace its creator ran in; 0 when not known.
    std::uint16_t pidNamespace;
    pthread_mutex_t mutex;  // offset 16
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<std::uint16_t>::is_always_lock_free,
              "the shared words must work across processes");
// Peers of other builds rely on these offsets (docs/shared-memory.md documents them).
static_assert(offsetof(MutexObject, ready) == 8 && offsetof(MutexObject, waiterSince) == 12 &&
                  offsetof(MutexObject, pidNamespace) == 14 && offsetof(MutexObject, mutex) == 16,
              "the mutex object's layout is fixed");

inline MutexObject* objectOfHandle(void* handle) { return static_cast<MutexObject*>(handle); }

inline pthread_mutex_t* mutexOfHandle(void* handle) { return &objectOfHandle(handle)->mutex; }

// pthread_mutex_clocklock until now + limit; in shared_memory_posix.cpp.
int lockWithinLimit(pthread_mutex_t* mutex, std::chrono::nanoseconds limit);

// Takes the mutex if it can be had at once: ETIMEDOUT when another thread holds it. A timed lock
// with a deadline long past, not pthread_mutex_trylock: glibc's trylock answers ENOTRECOVERABLE
// for an unrecoverable robust mutex but leaves it locked by the caller, so that the caller's next
// try succeeds as a recursion and every other thread waits for good; the timed lock lets go.
inline int lockIfFree(pthread_mutex_t* mutex) {
    static constexpr timespec kLongPast{0, 0};
    beforeTimedLock(mutex);
    const int result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &kLongPast);
    afterTimedLock(mutex, result == 0 || result == EOWNERDEAD);
    return result;
}

// The slow paths of a wait, in shared_memory_posix.cpp:
//   letAWaiterGoFirst: a thread announced a wait a moment ago and the mutex is free, so it has
//     just been woken to take it: yield until it has (or the announcement is stale), rather than
//     take the mutex from under it, but never longer than kMostYielding nor than `limit`, since
//     the announcement is a peer's bytes; gives back what is left of `limit`;
//   waitAsAnnouncedWaiter: the mutex is held; wait for it within `limit`, announcing the wait.
std::chrono::nanoseconds letAWaiterGoFirst(MutexObject& object, std::chrono::nanoseconds limit);
int waitAsAnnouncedWaiter(MutexObject& object, std::chrono::nanoseconds limit);

// POSIX makes an unlock by a thread that does not own a robust or recursive mutex fail with EPERM
// and change nothing, so a release needs no bookkeeping of its own. ThreadSanitizer would still
// report that refused unlock as a fault, so under it the layer tracks how deep each thread holds
// each mutex and never attempts it (in shared_memory_posix.cpp).
#if defined(QUELLMOOR_THREAD_SANITIZER)
void noteAcquired(void* mutex);
bool noteReleased(void* mutex);  // false when the calling thread does not hold the mutex
#else
inline void noteAcquired(void*) {}
inline bool noteReleased(void*) { return true; }
#endif

inline MutexWait waitForMutex(void* mutex, std::chrono::nanoseconds limit, bool waitersFirst) {
    MutexObject& object = *objectOfHandle(mutex);
    // Nobody announced a wait: the common case costs one load of a word beside the mutex.
    if (waitersFirst && object.waiterSince.load(std::memory_order_relaxed) != 0) {
        limit = letAWaiterGoFirst(object, limit);
    }
    int result = lockIfFree(&object.mutex);
    if (result == ETIMEDOUT) result = waitAsAnnouncedWaiter(object, limit);
    switch (result) {
        case 0:
            noteAcquired(mutex);
            return MutexWait::Acquired;
        case EOWNERDEAD:
            noteAcquired(mutex);
            return MutexWait::Abandoned;
        case ETIMEDOUT:
            return MutexWait::TimedOut;
        default:
            return MutexWait::Failed;
    }
}

inline void releaseMutex(void* mutex) {
    if (noteReleased(mutex)) pthread_mutex_unlock(mutexOfHandle(mutex));
}

inline void makeMutexConsistent(void* mutex) { pthread_mutex_consistent(mutexOfHandle(mutex)); }

}  // namespace quellmoor::sharedmem
