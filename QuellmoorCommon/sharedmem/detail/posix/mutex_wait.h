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
// How long a thread lets announced waiters go first at most, per acquisition or worker pass: time
// for a waiter to take a free mutex, and all that a peer's bytes in the waiter word can cost. A
// worker's announcement has a budget of its own, and a shorter one: a worker that runs takes the
// mutex within microseconds, and one that a single acquisition left the turn to may be gone, so
// leaving to workers must not use up the time that a waiting single acquisition has the turn for.
constexpr auto kMostYielding = std::chrono::milliseconds(2);
constexpr auto kMostYieldingToWorkers = std::chrono::microseconds(500);
// How long a thread that finds the mutex held looks again and again, yielding its processor in
// between, before it sleeps in the kernel: a sleeper wakes a tenth of a millisecond or more after
// the release, longer than a few megabytes' copy, and a looker takes the mutex at once.
constexpr auto kMostPolling = std::chrono::milliseconds(2);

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

// The waiter word announcing a wait that begins now (never 0): the monotonic clock's
// milliseconds modulo 8192, the system's clock, the same in every process, and who waits.
inline std::uint16_t announcementNow(Acquisition acquisition) {
    const std::uint16_t word = static_cast<std::uint16_t>(
        waiterMillisecondsNow() | (acquisition == Acquisition::Single ? kWaiterSingleBit : 0));
    return word != 0 ? word : static_cast<std::uint16_t>(1u << kWaiterMillisecondShift);
}

inline bool isFresh(std::uint16_t announced) {
    if (announced == 0) return false;
    const std::uint16_t now = waiterMillisecondsNow() >> kWaiterMillisecondShift;
    const auto age = static_cast<std::uint16_t>((now - (announced >> kWaiterMillisecondShift)) &
                                                kWaiterMillisecondMask);
    return age <= kFreshAnnouncementMs;
}

inline bool isSingle(std::uint16_t announced) { return (announced & kWaiterSingleBit) != 0; }
inline bool isPassed(std::uint16_t announced) { return (announced & kWaiterPassedBit) != 0; }
inline bool hasWorkerBehind(std::uint16_t announced) {
    return (announced & kWaiterWorkerBehindBit) != 0;
}

// The marks that others set on a single acquisition's announcement: its value without them is
// the one that its waiter stored.
constexpr std::uint16_t kWaiterMarks = kWaiterPassedBit | kWaiterWorkerBehindBit;

// A fresh single acquisition that a worker pass has already gone before: its turn now.
inline bool isSingleDue(std::uint16_t announced) {
    return isSingle(announced) && isPassed(announced) && isFresh(announced);
}

// Whether no thread holds the mutex. glibc keeps a robust mutex's futex word first, holding the
// owner's thread id and 0 when free; elsewhere the question is not asked: every look tries the
// lock, and the announcement's age alone bounds the yielding.
inline bool looksFree(pthread_mutex_t& mutex) {
#if defined(__GLIBC__)
    // The owner's thread id is the low 30 bits (FUTEX_TID_MASK); a holder that died leaves only
    // the flags above them, and the next lock answers EOWNERDEAD.
    constexpr unsigned kOwnerBits = 0x3FFFFFFF;
    return (__atomic_load_n(&mutex.__data.__lock, __ATOMIC_RELAXED) & kOwnerBits) == 0;
#else
    (void)mutex;
    return true;
#endif
}

// A robust mutex is not fair: a thread that releases it and at once asks again takes it back
// before a waiter gets to run, and a worker that copies pass after pass, or several workers
// handing it round among themselves, could keep a waiter out for seconds. So a wait is announced
// in the waiter word, and a thread about to take a free mutex first looks there:
// - a single acquisition lets any fresh announcement go first;
// - a worker pass lets a waiting worker go first, so that workers take turns; a single
//   acquisition that waits lets one worker pass go before it (the first to begin after the
//   announcement, or the one under way then, which copies twice), and every later pass lets it
//   go first, so it has the mutex after at most one more pass than the one under way, however
//   many workers there are, and the workers keep about two passes in three while one waits
//   back to back.
// Letting go first is yielding while the mutex is free and the announcement fresh, for
// kMostYielding in all per acquisition or pass to single acquisitions and kMostYieldingToWorkers
// to workers (time the mutex is held does not count): any
// process may write the word, and one that renews it without waiting must not hold anybody up
// for longer. Nobody sleeps for it, and a thread that finds no announcement goes on at once.
class Yielding {
  public:
    using Clock = std::chrono::steady_clock;

    // Called on each look that would leave the free mutex to the announced waiter `announced`:
    // whether it may, counting the time since the look before when that one left it too.
    bool mayLeave(std::uint16_t announced) {
        const Clock::time_point now = Clock::now();
        const bool toSingle = isSingle(announced);
        Clock::duration& spent = toSingle ? spentOnSingle_ : spentOnWorkers_;
        if (leaving_) spent += now - last_;
        leaving_ = true;
        last_ = now;
        return spent < (toSingle ? Clock::duration(kMostYielding)
                                 : Clock::duration(kMostYieldingToWorkers));
    }
    // A look that found the mutex held.
    void stop() { leaving_ = false; }

  private:
    Clock::duration spentOnSingle_{};
    Clock::duration spentOnWorkers_{};
    Clock::time_point last_{};
    bool leaving_ = false;
};

// Whether a thread asking as `acquisition` leaves the free mutex to the announced waiter.
inline bool leavesTo(std::uint16_t announced, Acquisition acquisition) {
    if (!isFresh(announced)) return false;
    if (acquisition == Acquisition::Single) return true;
    return !isSingle(announced) || isPassed(announced);
}

// A worker pass that has just begun while a single acquisition waits unpassed is the one it lets
// go first: marks it passed. Any pass that has the mutex while one waits takes the worker-behind
// mark away, as it may have set it itself: the workers still behind set it again at their next
// look, and a mark that nobody stands behind would leave the acquisition's turn to no worker.
inline void markPassed(MutexObject& object) {
    std::uint16_t announced = object.waiterSince.load(std::memory_order_relaxed);
    if (!isSingle(announced) || !isFresh(announced)) return;
    const auto marked =
        static_cast<std::uint16_t>((announced | kWaiterPassedBit) & ~kWaiterWorkerBehindBit);
    if (marked != announced) {
        object.waiterSince.compare_exchange_strong(announced, marked, std::memory_order_relaxed);
    }
}

// This thread's announcement in the waiter word: `word_`, the value it stored, 0 while it has
// none there.
//
// The word holds one announcement, and a single acquisition's takes the place of a worker's, so a
// worker that waits behind a single acquisition marks that announcement (the worker-behind mark),
// and the acquisition, once it has the mutex, leaves a worker's announcement in the word in place
// of its own. The workers that waited behind it take that one as theirs; any other, among them
// the worker whose pass the acquisition let go first, lets them have the free mutex first. So a
// worker that waited has the next turn after the single acquisition, however seldom it gets a
// processor, rather than the worker that just had its pass and asks again first.
class Announcement {
  public:
    Announcement(MutexObject& object, Acquisition acquisition)
        : object_(object), acquisition_(acquisition) {}

    // Stores a new announcement, or renews this thread's, keeping the marks. A fresh
    // announcement of another thread stays unless this is a single acquisition and that a
    // worker's: one waiting worker stands for all, and lookers do not fight over the word, which
    // shares its cache line with the mutex. A single acquisition that takes the word from a
    // waiting worker marks its own announcement with that worker behind it.
    void renew() {
        if (acquisition_ == Acquisition::WorkerPassStandingBack) return;
        std::uint16_t current = object_.waiterSince.load(std::memory_order_relaxed);
        std::uint16_t next = announcementNow(acquisition_);
        if (isOwn(current)) {
            next = static_cast<std::uint16_t>(next | (current & kWaiterMarks));
            if (object_.waiterSince.compare_exchange_strong(current, next,
                                                            std::memory_order_relaxed)) {
                word_ = static_cast<std::uint16_t>(next & ~kWaiterMarks);
            }
            return;
        }
        if (covers(current)) {
            word_ = 0;
            noteWaitingBehind(current);
            return;
        }
        word_ = next;
        if (acquisition_ == Acquisition::Single && isFresh(current)) {
            next = static_cast<std::uint16_t>(next | kWaiterWorkerBehindBit);
        }
        object_.waiterSince.store(next, std::memory_order_relaxed);
    }

    // Renews it every kWaitSlice, and at once when the word holds neither it nor another
    // announcement that stands for it (the waiter that had the mutex took its own away, or one
    // of the same millisecond took this one).
    void keep(std::chrono::steady_clock::time_point now) {
        const std::uint16_t current = object_.waiterSince.load(std::memory_order_relaxed);
        const bool due = now - renewed_ >= kWaitSlice;
        if (!due && (isOwn(current) || covers(current))) {
            noteWaitingBehind(current);
            return;
        }
        renewed_ = now;
        renew();
    }

    // A worker pass that finds a fresh single acquisition announced waits behind it: marks it so,
    // and takes the worker's announcement that the acquisition leaves as its own.
    void noteWaitingBehind(std::uint16_t current) {
        if (acquisition_ != Acquisition::WorkerPass || !isSingle(current) || !isFresh(current)) {
            return;
        }
        behind_ = true;
        if (!hasWorkerBehind(current)) {
            object_.waiterSince.compare_exchange_strong(
                current, static_cast<std::uint16_t>(current | kWaiterWorkerBehindBit),
                std::memory_order_relaxed);
        }
    }

    // Whether `current`, another thread's announcement, stays in the word over this one's.
    bool covers(std::uint16_t current) const {
        return isFresh(current) && (isSingle(current) || acquisition_ != Acquisition::Single);
    }

    // Whether the waiter word `current` is this thread's announcement, or a worker's that a single
    // acquisition this worker waited behind left for it.
    bool isOwn(std::uint16_t current) const {
        if (behind_ && !isSingle(current) && isFresh(current)) return true;
        return word_ != 0 && (current & ~kWaiterMarks) == word_;
    }

    // Takes it back: the word keeps another waiter's announcement that came later. A single
    // acquisition that has the mutex and had a worker behind it leaves a worker's announcement;
    // a worker that has the mutex takes away the one it took as its own.
    void withdraw(bool acquired) {
        std::uint16_t current = object_.waiterSince.load(std::memory_order_relaxed);
        // The marks may change under the compare-and-swap; a few tries are plenty, and a peer
        // that flips them without end cannot keep this thread here.
        for (int tries = 0; tries < 4 && isOwn(current); ++tries) {
            const bool leaveForWorker = acquired && acquisition_ == Acquisition::Single &&
                                        isSingle(current) && hasWorkerBehind(current);
            const std::uint16_t left =
                leaveForWorker ? announcementNow(Acquisition::WorkerPass) : 0;
            if (object_.waiterSince.compare_exchange_strong(current, left,
                                                            std::memory_order_relaxed)) {
                break;
            }
        }
        word_ = 0;
        behind_ = false;
    }

  private:
    MutexObject& object_;
    Acquisition acquisition_;
    std::uint16_t word_ = 0;
    bool behind_ = false;
    std::chrono::steady_clock::time_point renewed_{};
};

using WaitClock = std::chrono::steady_clock;

// The end of a wait of `limit` from now; time_point::max() for kNoTimeLimit.
inline WaitClock::time_point deadlineAfter(std::chrono::nanoseconds limit) {
    if (limit == kNoTimeLimit) return WaitClock::time_point::max();
    return WaitClock::now() + std::min(limit, std::chrono::nanoseconds(std::chrono::hours(24)));
}

// Takes the mutex if it is free and the announced waiter does not have the turn; ETIMEDOUT
// otherwise.
inline int lockUnlessLeft(MutexObject& object, Announcement& own, Acquisition acquisition,
                          Yielding& yielding) {
    if (!looksFree(object.mutex)) {
        yielding.stop();
        return ETIMEDOUT;
    }
    const std::uint16_t announced = object.waiterSince.load(std::memory_order_relaxed);
    if (!own.isOwn(announced) && leavesTo(announced, acquisition) && yielding.mayLeave(announced)) {
        own.noteWaitingBehind(announced);
        return ETIMEDOUT;
    }
    return lockIfFree(&object.mutex);
}

// Waits for the mutex until `deadline` beside an announcement in the waiter word: while the mutex
// is free it lets the announced waiter go first, and once it finds the mutex held it announces
// its own wait and looks again and again, yielding in between, taking the mutex the moment it is
// free and not another's turn. A worker looks until its deadline; a single acquisition for
// kMostPolling and then sleeps in the kernel in slices of at most kWaitSlice, renewing the
// announcement before each (a sleeper wakes a tenth of a millisecond or more after the release,
// longer than a few megabytes' copy). Withdraws the announcement once it has the mutex or gives
// up; a worker pass that has the mutex marks a waiting single acquisition passed.
[[gnu::noinline]] inline int waitAsAnnouncedWaiter(MutexObject& object,
                                                   WaitClock::time_point deadline,
                                                   Acquisition acquisition) {
    Yielding yielding;
    Announcement announcement(object, acquisition);
    WaitClock::time_point pollUntil = deadline;
    bool announced = false;
    int result = ETIMEDOUT;
    for (;;) {
        result = lockUnlessLeft(object, announcement, acquisition, yielding);
        if (result != ETIMEDOUT) break;
        const WaitClock::time_point now = WaitClock::now();
        if (now >= pollUntil) break;
        if (!looksFree(object.mutex)) {
            announcement.keep(now);
            if (!announced && acquisition == Acquisition::Single) {
                pollUntil = std::min(now + kMostPolling, deadline);
            }
            announced = true;
        }
        std::this_thread::yield();
    }
    const bool unlimited = deadline == WaitClock::time_point::max();
    while (result == ETIMEDOUT && (unlimited || WaitClock::now() < deadline)) {
        announcement.renew();
        std::chrono::nanoseconds slice = kWaitSlice;
        if (!unlimited) {
            slice = std::min<std::chrono::nanoseconds>(slice, deadline - WaitClock::now());
        }
        result = lockWithinLimit(&object.mutex, slice);
    }
    announcement.withdraw(result == 0 || result == EOWNERDEAD);
    if (acquisition != Acquisition::Single && (result == 0 || result == EOWNERDEAD)) {
        markPassed(object);
    }
    return result;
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

// The holder at the start of a worker pass: whether a single acquisition waits that this pass
// goes before. The worker then stands back for its next pass.
inline bool goesBeforeWaiter(void* mutex) {
    return isSingleDue(objectOfHandle(mutex)->waiterSince.load(std::memory_order_relaxed));
}

// The holder at the end of a worker pass: true when a single acquisition began waiting while the
// pass ran and is not yet passed. It is marked passed, and the worker copies once more before it
// lets go, so that this is the one pass it lets go first and no thread slips in between: the
// mutex is taken here a level deeper, for the second copy, which so ends with a release of its
// own as every guarded copy does.
inline bool keepForOneMorePass(void* mutex) {
    MutexObject& object = *objectOfHandle(mutex);
    std::uint16_t announced = object.waiterSince.load(std::memory_order_relaxed);
    if (announced == 0 || !isSingle(announced) || isPassed(announced) || !isFresh(announced)) {
        return false;
    }
    if (!object.waiterSince.compare_exchange_strong(
            announced, static_cast<std::uint16_t>(announced | kWaiterPassedBit),
            std::memory_order_relaxed)) {
        return false;
    }
    if (lockIfFree(&object.mutex) != 0) return false;
    noteAcquired(mutex);
    return true;
}

inline MutexWait waitForMutex(void* mutex, std::chrono::nanoseconds limit,
                              Acquisition acquisition) {
    MutexObject& object = *objectOfHandle(mutex);
    // Nobody announced a wait: the common case costs one load of a word beside the mutex.
    int result = ETIMEDOUT;
    if (object.waiterSince.load(std::memory_order_relaxed) == 0) result = lockIfFree(&object.mutex);
    if (result == ETIMEDOUT) {
        result = waitAsAnnouncedWaiter(object, deadlineAfter(limit), acquisition);
    }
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
