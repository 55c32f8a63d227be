// ThreadSanitizer does not intercept pthread_mutex_clocklock, so the POSIX layer tells it about
// those acquisitions itself; in every other build these do nothing.
#pragma once

#include <QuellmoorCommon/sharedmem/detail/sanitizers.h>

#if defined(QUELLMOOR_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace quellmoor::sharedmem {

// The mutex was initialised in another process: announce it as recursive.
inline void announceRecursiveMutex([[maybe_unused]] void* mutex) {
#if defined(QUELLMOOR_THREAD_SANITIZER)
    __tsan_mutex_create(mutex, __tsan_mutex_write_reentrant | __tsan_mutex_not_static);
#endif
}

inline void beforeTimedLock([[maybe_unused]] void* mutex) {
#if defined(QUELLMOOR_THREAD_SANITIZER)
    __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
#endif
}

inline void afterTimedLock([[maybe_unused]] void* mutex, [[maybe_unused]] bool acquired) {
#if defined(QUELLMOOR_THREAD_SANITIZER)
    __tsan_mutex_post_lock(
        mutex,
        acquired ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed, 0);
#endif
}

}  // namespace quellmoor::sharedmem
