// The block's mutex on POSIX: a robust, recursive, process-shared pthread mutex in an object of
// its own. Its wait and release are inline, because a lock and an unlock take nanoseconds and
// the calls around them would be a good part of a small copy.
#pragma once

#include <pthread.h>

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
    std::uint32_t reserved;            // offset 12
    pthread_mutex_t mutex;             // offset 16
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "ready must work across processes");
// Peers of other builds rely on these offsets (the README documents them).
static_assert(offsetof(MutexObject, ready) == 8 && offsetof(MutexObject, mutex) == 16,
              "the mutex object's layout is fixed");

inline pthread_mutex_t* mutexOfHandle(void* handle) {
    return &static_cast<MutexObject*>(handle)->mutex;
}

// pthread_mutex_clocklock until now + limit; in shared_memory_posix.cpp.
int lockWithinLimit(pthread_mutex_t* mutex, std::chrono::nanoseconds limit);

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

inline MutexWait waitForMutex(void* mutex, std::chrono::nanoseconds limit) {
    pthread_mutex_t* const lock = mutexOfHandle(mutex);
    const int result =
        limit == kNoTimeLimit ? pthread_mutex_lock(lock) : lockWithinLimit(lock, limit);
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
