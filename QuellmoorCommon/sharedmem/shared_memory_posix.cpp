// POSIX objects under a shared memory block.
//
// The shared object is shm_open("/" + name), mode 0600. The mutex is a robust, recursive,
// process-shared pthread mutex in a second object, "/qm-mutex." + mutexName; shared object names
// that start with "qm-mutex." are refused so the two can never meet. An existing object is used
// only when it is a regular file that this process's user owns.
//
// A new object is built whole before it has a name: on Linux unnamed (O_TMPFILE) in the shm
// directory, its room reserved and, for the mutex object, the mutex set up, and only then linked
// under its name, so that a process killed at any instant leaves either nothing or a whole object.
// Where that cannot be done the object is created in place with O_EXCL, as older versions did.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "detail/posix/object_names.h"
#include "detail/posix/pid_namespace.h"
#include "detail/shared_memory_platform.h"
#include "detail/thread_sanitizer.h"

namespace quellmoor::sharedmem {
namespace {

constexpr std::uint32_t kMutexObjectMagic = 0x584D4D51;  // "QMMX" in memory order
constexpr std::uint32_t kMutexObjectReady = 1;

// Where glibc's shm_open keeps its objects.
constexpr char kShmDirectory[] = "/dev/shm/";

// How long an opener waits for a process that creates an object in place to finish it.
constexpr auto kCreatorGrace = std::chrono::milliseconds(500);
constexpr auto kCreatorPoll = std::chrono::milliseconds(1);

// A waiter renews its announcement at least this often, so an announcement older than
// kFreshAnnouncement is one whose waiter has gone (killed while it waited).
constexpr auto kWaitSlice = std::chrono::milliseconds(4);
constexpr std::uint16_t kFreshAnnouncementMs = 10;
// How long a thread that finds the mutex free lets an announced waiter go first at most: time
// for a woken waiter to run, and all that a peer's bytes in the waiter word can cost a wait.
constexpr auto kMostYielding = std::chrono::milliseconds(2);

void* handleOfDescriptor(int descriptor) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor) + 1);
}

int descriptorOfHandle(void* handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
}

// A descriptor the library keeps is never 0, 1 or 2: with a standard stream closed, the next
// open takes its number, and the host's writes to that stream would land in the object. Every
// descriptor is close-on-exec (shm_open and the opens below ask for it).
int aboveStandardStreams(int descriptor) {
    if (descriptor < 0 || descriptor > STDERR_FILENO) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(descriptor);
    errno = error;
    return moved;
}

int shmOpen(const std::string& path, int flags, mode_t mode) {
    return aboveStandardStreams(shm_open(path.c_str(), flags, mode));
}

// Every user may create names under /dev/shm. An object of the name that another user made is
// no peer's (the library makes its objects 0600): it is refused rather than given the host's
// bytes or waited on. So is anything but a regular file (a FIFO, say), which no view can map.
bool isOursToUse(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

// Gives the object's first `size` bytes pages of their own: tmpfs's ftruncate reserves nothing,
// and a touch of a page that the file system then has no room for is SIGBUS. `growing` also sets
// the object's size (a new object); otherwise the size stays as it is.
bool reserveRoom(int descriptor, off_t size, bool growing) {
#if defined(__linux__)
    int result;
    do {
        result = fallocate(descriptor, growing ? 0 : FALLOC_FL_KEEP_SIZE, 0, size);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    // A file system that cannot reserve: size the object as before, reserving nothing.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return !growing || ftruncate(descriptor, size) == 0;
    return false;
#else
    if (!growing) return true;
    const int result = posix_fallocate(descriptor, 0, size);
    if (result == 0) return true;
    if (result == EINVAL || result == EOPNOTSUPP) return ftruncate(descriptor, size) == 0;
    return false;
#endif
}

// An existing object gets a page for each of its first `size` bytes that has none yet (tmpfs
// allocates them on first touch, and a peer may have written any of them), so that the view
// cannot fault for want of room later. Pages already there cost nothing.
bool reserveExistingRoom(int descriptor, off_t size) {
    return reserveRoom(descriptor, size, false);
}

enum class Publication { Published, NameTaken, Failed, Unsupported };

// An unnamed object of `size` reserved, zero-filled bytes in the shm directory, or -1 (with
// `unsupported` set when the platform cannot make one, rather than had no room for it).
int makeUnnamedObject(off_t size, bool& unsupported) {
    unsupported = false;
#if defined(__linux__) && defined(O_TMPFILE)
    const int descriptor =
        aboveStandardStreams(open(kShmDirectory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (descriptor < 0) {
        unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT;
        return -1;
    }
    if (!reserveRoom(descriptor, size, true)) {
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
#else
    (void)size;
    unsupported = true;
    return -1;
#endif
}

// Gives the unnamed object its name, unless another process published the name first.
Publication linkIntoPlace(int descriptor, const char* name) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
    const std::string target = std::string(kShmDirectory) + name;
    if (linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return Publication::Published;
    }
    if (errno == EEXIST) return Publication::NameTaken;
    // No /proc to link from: the caller creates in place.
    return errno == ENOENT ? Publication::Unsupported : Publication::Failed;
}

// The old way, where an object cannot be built unnamed: O_EXCL under the name, then sized. A
// process killed in between leaves an object of size 0 that openers wait for and then refuse.
int createInPlace(const std::string& path, off_t size) {
    const int descriptor = shmOpen(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0) return -1;
    if (!reserveRoom(descriptor, size, true)) {
        const int error = errno;
        close(descriptor);
        shm_unlink(path.c_str());
        errno = error;
        return -1;
    }
    return descriptor;
}

// The existing object under `path`, when it is ours to use; -1 with errno ENOENT when there is
// none, any other errno when it cannot be used (`problem` says ForeignOwner for another user's).
int openExisting(const std::string& path, OpenProblem& problem) {
    const int descriptor = shmOpen(path, O_RDWR, 0);
    if (descriptor < 0) {
        const int error = errno;
        struct stat status;
        if (error == EACCES && stat((kShmDirectory + path.substr(1)).c_str(), &status) == 0 &&
            status.st_uid != geteuid()) {
            problem = OpenProblem::ForeignOwner;
        }
        errno = error;
        return -1;
    }
    if (!isOursToUse(descriptor)) {
        struct stat status;
        if (fstat(descriptor, &status) == 0 && status.st_uid != geteuid()) {
            problem = OpenProblem::ForeignOwner;
        }
        close(descriptor);
        errno = EACCES;
        return -1;
    }
    return descriptor;
}

OpenProblem problemOfErrno() { return errno == ENOSPC ? OpenProblem::NoRoom : OpenProblem::None; }

off_t objectSize(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return -1;
    return status.st_size;
}

// A creator in place sizes its object right after creating it; wait a little for a size of zero
// to change.
off_t settledObjectSize(int descriptor) {
    const auto deadline = std::chrono::steady_clock::now() + kCreatorGrace;
    off_t size = objectSize(descriptor);
    while (size == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kCreatorPoll);
        size = objectSize(descriptor);
    }
    return size;
}

void* mapReadWrite(int descriptor, std::size_t size) {
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    return address == MAP_FAILED ? nullptr : address;
}

bool initialiseMutex(MutexObject& object) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    const bool configured =
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0;
    const bool initialised = configured && pthread_mutex_init(&object.mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (!initialised) return false;
    object.magic = kMutexObjectMagic;
    object.layoutSize = sizeof(MutexObject);
    object.pidNamespace = pidNamespaceTag();
    object.ready.store(kMutexObjectReady, std::memory_order_release);
    return true;
}

// Maps and sets up a new mutex object; unmaps it again when the mutex cannot be made.
MutexObject* mapNewMutexObject(int descriptor) {
    auto* object = static_cast<MutexObject*>(mapReadWrite(descriptor, sizeof(MutexObject)));
    if (object == nullptr || initialiseMutex(*object)) return object;
    munmap(object, sizeof(MutexObject));
    return nullptr;
}

bool waitUntilReady(const MutexObject& object, std::chrono::steady_clock::time_point deadline) {
    while (object.ready.load(std::memory_order_acquire) != kMutexObjectReady) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kCreatorPoll);
    }
    return object.magic == kMutexObjectMagic && object.layoutSize == sizeof(MutexObject);
}

// Another process created the object: use it only once it is ready, recognisably ours and of
// this PID namespace. A whole object is ready at once; only one that an older version is
// creating in place (or left half-made) is waited for.
MutexOpening openExistingMutexObject(int descriptor) {
    MutexOpening opening;
    const auto deadline = std::chrono::steady_clock::now() + kCreatorGrace;
    const off_t size = settledObjectSize(descriptor);
    MutexObject* object = nullptr;
    if (size == static_cast<off_t>(sizeof(MutexObject))) {
        if (reserveExistingRoom(descriptor, sizeof(MutexObject))) {
            object = static_cast<MutexObject*>(mapReadWrite(descriptor, sizeof(MutexObject)));
        } else {
            opening.problem = problemOfErrno();
        }
    }
    close(descriptor);
    if (object == nullptr) return opening;
    if (!waitUntilReady(*object, deadline)) {
        munmap(object, sizeof(MutexObject));
        return opening;
    }
    const std::uint16_t ours = pidNamespaceTag();
    if (object->pidNamespace != 0 && ours != 0 && object->pidNamespace != ours) {
        munmap(object, sizeof(MutexObject));
        opening.problem = OpenProblem::OtherPidNamespace;
        return opening;
    }
    opening.namespaceUnchecked = object->pidNamespace == 0 && ours != 0;
    announceRecursiveMutex(&object->mutex);
    opening.handle = object;
    return opening;
}

// A new mutex object, built whole and then linked under `name`; NameTaken when another process
// published one first.
Publication publishMutexObject(const char* name, MutexObject*& created) {
    bool unsupported = false;
    const int descriptor = makeUnnamedObject(sizeof(MutexObject), unsupported);
    // errno stays that of the failure, for the caller.
    if (descriptor < 0) return unsupported ? Publication::Unsupported : Publication::Failed;
    MutexObject* object = mapNewMutexObject(descriptor);
    const Publication publication =
        object == nullptr ? Publication::Failed : linkIntoPlace(descriptor, name);
    close(descriptor);
    if (publication == Publication::Published) {
        created = object;
    } else if (object != nullptr) {
        munmap(object, sizeof(MutexObject));
    }
    return publication;
}

// The old way: O_EXCL under the name, then the mutex, then the ready word that openers wait for.
MutexObject* createMutexObjectInPlace(const std::string& path) {
    const int descriptor = createInPlace(path, sizeof(MutexObject));
    if (descriptor < 0) return nullptr;
    MutexObject* object = mapNewMutexObject(descriptor);
    close(descriptor);
    // Leave no half-made object behind to block the name for good.
    if (object == nullptr) shm_unlink(path.c_str());
    return object;
}

timespec monotonicDeadline(std::chrono::nanoseconds limit) {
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

// The monotonic clock's milliseconds modulo 65536, never 0 (0 means no announcement). The clock
// is the system's, the same in every process.
std::uint16_t millisecondTag() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto tag = static_cast<std::uint16_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                                static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
    return tag != 0 ? tag : 1;
}

bool isFresh(std::uint16_t announced) {
    return static_cast<std::uint16_t>(millisecondTag() - announced) <= kFreshAnnouncementMs;
}

// Whether no thread holds the mutex. glibc keeps a robust mutex's futex word first, holding the
// owner's thread id and 0 when free; elsewhere the question is not asked and the announcement's
// age alone bounds the yielding.
bool looksFree(pthread_mutex_t& mutex) {
#if defined(__GLIBC__)
    return __atomic_load_n(&mutex.__data.__lock, __ATOMIC_RELAXED) == 0;
#else
    (void)mutex;
    return true;
#endif
}

}  // namespace

ObjectOpening openSharedObject(const char* name, int size) {
    ObjectOpening opening;
    if (sharedNameProblem(name) != nullptr || size <= 0) return opening;
    const std::string path = sharedObjectPath(name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int descriptor = openExisting(path, opening.problem);
        if (descriptor >= 0) {
            opening.handle = handleOfDescriptor(descriptor);
            return opening;
        }
        if (errno != ENOENT) return opening;
        bool unsupported = false;
        descriptor = makeUnnamedObject(size, unsupported);
        if (descriptor >= 0) {
            const Publication publication = linkIntoPlace(descriptor, name);
            if (publication == Publication::Published) {
                opening.handle = handleOfDescriptor(descriptor);
                opening.created = true;
                return opening;
            }
            close(descriptor);
            if (publication == Publication::NameTaken) continue;  // open the other's object
            if (publication == Publication::Failed) return opening;
        } else if (!unsupported) {
            opening.problem = problemOfErrno();
            return opening;
        }
        descriptor = createInPlace(path, size);
        if (descriptor >= 0) {
            opening.handle = handleOfDescriptor(descriptor);
            opening.created = true;
            return opening;
        }
        if (errno != EEXIST) {
            opening.problem = problemOfErrno();
            return opening;
        }
        // Created by another process between the two calls: open it.
    }
    return opening;
}

void* mapSharedView(void*& object, int size, OpenProblem& problem) {
    if (object == nullptr || size <= 0) return nullptr;
    const int descriptor = descriptorOfHandle(object);
    void* view = nullptr;
    // Mapping past the object's end would turn the first copy into SIGBUS; so would a page
    // that cannot be had.
    if (settledObjectSize(descriptor) >= static_cast<off_t>(size)) {
        if (reserveExistingRoom(descriptor, size)) {
            view = mapReadWrite(descriptor, static_cast<std::size_t>(size));
        } else {
            problem = problemOfErrno();
        }
    }
    // The mapping keeps the object; a descriptor per block would cap the blocks a host can open.
    close(descriptor);
    object = view;
    return view;
}

void discardSharedObject(const char* name, void*, void* view, int size, bool created) {
    if (view != nullptr) munmap(view, static_cast<std::size_t>(size));
    if (created) shm_unlink(sharedObjectPath(name).c_str());
}

MutexOpening openMutex(const char* name) {
    MutexOpening opening;
    if (mutexNameProblem(name) != nullptr) return opening;
    const std::string path = mutexObjectPath(name);
    const std::string objectName = path.substr(1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int descriptor = openExisting(path, opening.problem);
        if (descriptor >= 0) return openExistingMutexObject(descriptor);
        if (errno != ENOENT) return opening;
        MutexObject* created = nullptr;
        const Publication publication = publishMutexObject(objectName.c_str(), created);
        if (publication == Publication::Published) {
            opening.handle = created;
            return opening;
        }
        if (publication == Publication::NameTaken) continue;
        if (publication == Publication::Failed) {
            opening.problem = problemOfErrno();
            return opening;
        }
        opening.handle = createMutexObjectInPlace(path);
        if (opening.handle != nullptr) return opening;
        if (errno != EEXIST) {
            opening.problem = problemOfErrno();
            return opening;
        }
    }
    return opening;
}

int lockWithinLimit(pthread_mutex_t* mutex, std::chrono::nanoseconds limit) {
    const timespec deadline = monotonicDeadline(limit);
    beforeTimedLock(mutex);
    const int result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    afterTimedLock(mutex, result == 0 || result == EOWNERDEAD);
    return result;
}

// A robust mutex is not fair: a thread that releases it and at once asks again takes it back
// before the waiter that the release woke gets to run, and a worker that copies pass after pass
// could keep a waiter out for seconds. So a thread about to take the mutex first looks for a
// fresh announcement of a wait: if the mutex is free, that waiter is on its way, and the thread
// yields until it has the mutex, for kMostYielding at most: any process may write the word, and
// one that renews it without waiting must not hold anybody up. Nobody sleeps, and a thread that
// finds no announcement goes on at once.
std::chrono::nanoseconds letAWaiterGoFirst(MutexObject& object, std::chrono::nanoseconds limit) {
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

// Waits in slices of at most kWaitSlice, announcing the wait before each, and withdraws the
// announcement once it has the mutex or gives up. An announcement of another waiter that came
// later stays.
int waitAsAnnouncedWaiter(MutexObject& object, std::chrono::nanoseconds limit) {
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

#if defined(QUELLMOOR_THREAD_SANITIZER)
namespace {

struct HeldMutex {
    void* mutex;
    int depth;
};
thread_local std::vector<HeldMutex> heldMutexes;

HeldMutex* findHeld(void* mutex) {
    for (HeldMutex& held : heldMutexes) {
        if (held.mutex == mutex) return &held;
    }
    return nullptr;
}

}  // namespace

void noteAcquired(void* mutex) {
    if (HeldMutex* held = findHeld(mutex)) {
        ++held->depth;
    } else {
        heldMutexes.push_back({mutex, 1});
    }
}

bool noteReleased(void* mutex) {
    HeldMutex* held = findHeld(mutex);
    if (held == nullptr) return false;
    if (--held->depth == 0) {
        *held = heldMutexes.back();
        heldMutexes.pop_back();
    }
    return true;
}
#endif

}  // namespace quellmoor::sharedmem
