// POSIX objects under a shared memory block.
//
// The shared object is shm_open("/" + name), mode 0600, sized by its creator. The mutex is a
// robust, recursive, process-shared pthread mutex in a second object, "/qm-mutex." + mutexName;
// shared object names that start with "qm-mutex." are refused so the two can never meet. An
// existing object is used only when this process's user owns it.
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
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "detail/shared_memory_platform.h"
#include "detail/thread_sanitizer.h"

namespace quellmoor::sharedmem {
namespace {

constexpr char kMutexObjectPrefix[] = "qm-mutex.";
constexpr std::size_t kMutexObjectPrefixLength = sizeof kMutexObjectPrefix - 1;
constexpr std::uint32_t kMutexObjectMagic = 0x584D4D51;  // "QMMX" in memory order
constexpr std::uint32_t kMutexObjectReady = 1;

// How long an opener waits for another process to finish creating an object.
constexpr auto kCreatorGrace = std::chrono::milliseconds(500);
constexpr auto kCreatorPoll = std::chrono::milliseconds(1);

// glibc's shm_open takes up to NAME_MAX characters after the leading slash.
bool isObjectName(const char* name, std::size_t prefixLength) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strchr(name, '/') != nullptr) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strlen(name) + prefixLength <= NAME_MAX;
}

bool isSharedObjectName(const char* name) {
    return isObjectName(name, 0) &&
           std::strncmp(name, kMutexObjectPrefix, kMutexObjectPrefixLength) != 0;
}

void* handleOfDescriptor(int descriptor) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor) + 1);
}

int descriptorOfHandle(void* handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
}

// Every user may create names under /dev/shm. An object of the name that another user made is
// no peer's (the library makes its objects 0600): it is refused rather than given the host's
// bytes or waited on.
bool ownedByThisUser(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && status.st_uid == geteuid();
}

// Creates the object with O_EXCL or opens the existing one; `created` tells which.
int createOrOpen(const std::string& path, off_t size, bool& created) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int descriptor = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (descriptor >= 0) {
            if (ftruncate(descriptor, size) != 0) {
                close(descriptor);
                shm_unlink(path.c_str());
                return -1;
            }
            created = true;
            return descriptor;
        }
        if (errno != EEXIST) return -1;
        descriptor = shm_open(path.c_str(), O_RDWR, 0);
        if (descriptor >= 0) {
            if (!ownedByThisUser(descriptor)) {
                close(descriptor);
                return -1;
            }
            created = false;
            return descriptor;
        }
        // Removed between the two calls: try to create it again.
        if (errno != ENOENT) return -1;
    }
    return -1;
}

off_t objectSize(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return -1;
    return status.st_size;
}

// A creator sizes its object right after creating it; wait a little for a size of zero to change.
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
    object.ready.store(kMutexObjectReady, std::memory_order_release);
    return true;
}

MutexObject* createMutexObject(int descriptor, const std::string& path) {
    void* address = mapReadWrite(descriptor, sizeof(MutexObject));
    close(descriptor);
    MutexObject* object = static_cast<MutexObject*>(address);
    if (object != nullptr && initialiseMutex(*object)) return object;
    // Leave no half-made object behind to block the name for good.
    if (object != nullptr) munmap(object, sizeof(MutexObject));
    shm_unlink(path.c_str());
    return nullptr;
}

bool waitUntilReady(const MutexObject& object, std::chrono::steady_clock::time_point deadline) {
    while (object.ready.load(std::memory_order_acquire) != kMutexObjectReady) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kCreatorPoll);
    }
    return object.magic == kMutexObjectMagic && object.layoutSize == sizeof(MutexObject);
}

// Another process created the object: use it only once it is ready and recognisably ours.
MutexObject* openExistingMutexObject(int descriptor) {
    const auto deadline = std::chrono::steady_clock::now() + kCreatorGrace;
    const off_t size = settledObjectSize(descriptor);
    MutexObject* object = nullptr;
    if (size == static_cast<off_t>(sizeof(MutexObject))) {
        object = static_cast<MutexObject*>(mapReadWrite(descriptor, sizeof(MutexObject)));
    }
    close(descriptor);
    if (object == nullptr) return nullptr;
    if (!waitUntilReady(*object, deadline)) {
        munmap(object, sizeof(MutexObject));
        return nullptr;
    }
    announceRecursiveMutex(&object->mutex);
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

}  // namespace

void* openSharedObject(const char* name, int size) {
    if (!isSharedObjectName(name) || size <= 0) return nullptr;
    bool created = false;
    const int descriptor = createOrOpen(std::string("/") + name, size, created);
    return descriptor < 0 ? nullptr : handleOfDescriptor(descriptor);
}

void* mapSharedView(void* sharedObject, int size) {
    if (sharedObject == nullptr || size <= 0) return nullptr;
    const int descriptor = descriptorOfHandle(sharedObject);
    // Mapping past the object's end would turn the first copy into SIGBUS.
    if (settledObjectSize(descriptor) < static_cast<off_t>(size)) return nullptr;
    return mapReadWrite(descriptor, static_cast<std::size_t>(size));
}

void* openMutex(const char* name) {
    if (!isObjectName(name, kMutexObjectPrefixLength)) return nullptr;
    const std::string path = std::string("/") + kMutexObjectPrefix + name;
    bool created = false;
    const int descriptor = createOrOpen(path, sizeof(MutexObject), created);
    if (descriptor < 0) return nullptr;
    return created ? createMutexObject(descriptor, path) : openExistingMutexObject(descriptor);
}

int lockWithinLimit(pthread_mutex_t* mutex, std::chrono::nanoseconds limit) {
    const timespec deadline = monotonicDeadline(limit);
    beforeTimedLock(mutex);
    const int result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    afterTimedLock(mutex, result == 0 || result == EOWNERDEAD);
    return result;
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
