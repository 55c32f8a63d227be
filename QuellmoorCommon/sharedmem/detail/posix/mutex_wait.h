// The wait for the block's mutex on POSIX, its hand-off to announced waiters, its release and
// mending. All inline: a lock and an unlock take nanoseconds, and the calls around them would be
// a good part of a small copy; the rare paths are kept out of line.
#pragma once

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <QuellmoorCommon/sharedmem/detail/mutex_outcome.h>
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <QuellmoorCommon/sharedmem/detail/thread_sanitizer.h>

namespace quellmoor::sharedmem {

// A waiter renews its announcement at least this often, so an announcement older than
// kFreshAnnouncementMs is one whose waiter has gone (killed while it waited).
constexpr auto kWaitSlice = std::chrono::milliseconds(4);
constexpr std::uint16_t kFreshAnnouncementMs = 10;
// How long a thread that finds the mutex free lets an announced waiter go first at most: time
// for a woken waiter to run, and all that a peer's bytes in the waiter word can cost a wait.
constexpr auto kMostYielding = std::chrono::milliseconds(2);

// pthread_mutex_clocklock until `deadline` on CLOCK_MONOTONIC, told to ThreadSanitizer, which
// does not intercept it.
inline int lockByDeadline(pthread_mutex_t* mutex, const timespec& deadline) {
    beforeTimedLock(mutex);
    const int result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    afterTimedLock(mutex, result == 0 || result == EOWNERDEAD);
    return result;
}

// Takes the mutex if it can be had at once: ETIMEDOUT when another thread holds it. A deadline
// long past, not pthread_mutex_trylock: glibc's trylock answers ENOTRECOVERABLE for an
// unrecoverable robust mutex but leaves it locked by the caller, so that the caller's next try
// succeeds as a recursion and every other thread waits for good; the timed lock lets go.
inline int lockIfFree(pthread_mutex_t* mutex) {
    static constexpr timespec kLongPast{0, 0};
    return lockByDeadline(mutex, kLongPast);
}

inline timespec monotonicDeadline(std::chrono::nanoseconds limit) {
    // Keeps the sum far from overflow; every caller's limit is milliseconds.
    limit = std::min(limit, std::chrono::nanoseconds(std::chrono::hours(24)));
    limit = std::max(limit, std::chrono::nanoseconds::zero());
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long total = static_cast<long long>(now.tv_nsec) + limit.count() % 1000000000LL;
    timespec deadline;
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(limit.count() / 1000000000LL) +
                      static_cast<time_t>(total / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(total % 1000000000LL);
    return deadline;
}

inline int lockWithinLimit(pthread_mutex_t* mutex, std::chrono::nanoseconds limit) {
    return lockByDeadline(mutex, monotonicDeadline(limit));
}

// The monotonic clock's milliseconds modulo 65536, never 0 (0 means no announcement). The clock
// is the system's, the same in every process.
inline std::uint16_t millisecondTag() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto tag = static_cast<std::uint16_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                                static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
    return tag != 0 ? tag : 1;
}

inline bool isFresh(std::uint16_t announced) {
    return static_cast<std::uint16_t>(millisecondTag() - announced) <= kFreshAnnouncementMs;
}

// Whether no thread holds the mutex. glibc keeps a robust mutex's futex word first, holding the
// owner's thread id and 0 when free; elsewhere the question is not asked and the announcement's
// age alone bounds the yielding.
inline bool looksFree(pthread_mutex_t& mutex) {
#if defined(__GLIBC__)
    return __atomic_load_n(&mutex.__data.__lock, __ATOMIC_RELAXED) == 0;
#else
    (void)mutex;
    return true;
#endif
}

// A robust mutex is not fair: a thread that releases it and at once asks again takes it back
// before the waiter that the release woke gets to run, and a worker that copies pass after pass
// could keep a waiter out for seconds. So a thread about to take the mutex first looks for a
// fresh announcement of a wait: if the mutex is free, that waiter is on its way, and the thread
// yields until it has the mutex, for kMostYielding at most: any process may write the word, and
// one that renews it without waiting must not hold anybody up. Nobody sleeps, and a thread that
// finds no announcement goes on at once. Gives back what is left of `limit`.
[[gnu::noinline]] inline std::chrono::nanoseconds letAWaiterGoFirst(
    MutexObject& object, std::chrono::nanoseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds most = std::min<std::chrono::nanoseconds>(kMostYielding, limit);
    for (;;) {
        const std::uint16_t announced = object.waiterSince.load(std::memory_order_relaxed);
        if (announced == 0 || !isFresh(announced) || !looksFree(object.mutex)) break;
        if (std::chrono::steady_clock::now() - start >= most) break;
        std::this_thread::yield();
    }
    if (limit == kNoTimeLimit) return limit;
    const std::chrono::nanoseconds spent = std::chrono::steady_clock::now() - start;
    return spent < limit ? limit - spent : std::chrono::nanoseconds::zero();
}

// The mutex is held: waits for it within `limit` in slices of at most kWaitSlice, announcing the
// wait before each, and withdraws the announcement once it has the mutex or gives up. An
// announcement of another waiter that came later stays.
[[gnu::noinline]] inline int waitAsAnnouncedWaiter(MutexObject& object,
                                                   std::chrono::nanoseconds limit) {
    const bool unlimited = limit == kNoTimeLimit;
    const auto deadline =
        unlimited ? std::chrono::steady_clock::time_point::max()
                  : std::chrono::steady_clock::now() +
                        std::min(limit, std::chrono::nanoseconds(std::chrono::hours(24)));
    for (;;) {
        std::uint16_t announced = millisecondTag();
        object.waiterSince.store(announced, std::memory_order_relaxed);
        std::chrono::nanoseconds slice = kWaitSlice;
        if (!unlimited) slice = std::min(slice, deadline - std::chrono::steady_clock::now());
        const int result = lockWithinLimit(&object.mutex, slice);
        if (result == ETIMEDOUT && (unlimited || std::chrono::steady_clock::now() < deadline)) {
            continue;
        }
        object.waiterSince.compare_exchange_strong(announced, 0, std::memory_order_relaxed);
        return result;
    }
}

// POSIX makes an unlock by a thread that does not own a robust or recursive mutex fail with EPERM
// and change nothing, so a release needs no bookkeeping of its own. ThreadSanitizer would still
// report that refused unlock as a fault, so under it the layer tracks how deep each thread holds
// each mutex and never attempts it.
#if defined(QUELLMOOR_THREAD_SANITIZER)
struct HeldMutex {
    void* mutex;
    int depth;
};
inline thread_local std::vector<HeldMutex> heldMutexes;

inline HeldMutex* findHeld(void* mutex) {
    for (HeldMutex& held : heldMutexes) {
        if (held.mutex == mutex) return &held;
    }
    return nullptr;
}

inline void noteAcquired(void* mutex) {
    if (HeldMutex* held = findHeld(mutex)) {
        ++held->depth;
    } else {
        heldMutexes.push_back({mutex, 1});
    }
}

// false when the calling thread does not hold the mutex
inline bool noteReleased(void* mutex) {
    HeldMutex* held = findHeld(mutex);
    if (held == nullptr) return false;
    if (--held->depth == 0) {
        *held = heldMutexes.back();
        heldMutexes.pop_back();
    }
    return true;
}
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
