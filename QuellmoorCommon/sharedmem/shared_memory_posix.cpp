// POSIX objects under a shared memory block: creating and opening them. The mutex's wait is in
// detail/posix/mutex_wait.h, the mutex object's bytes in detail/posix/mutex_object.h.
//
// The shared object is shm_open("/" + name), mode 0600. The mutex is a robust, recursive,
// process-shared pthread mutex in a second object, "/qm-mutex." + mutexName; shared object names
// that start with "qm-mutex." are refused so the two can never meet. An existing object is used
// only when it is a regular file that this process's user owns.
//
// A new object is built whole before it has a name: on Linux unnamed (O_TMPFILE) in the shm
// directory, its room reserved and, for the mutex object, the mutex set up, and only then linked
// under its name, so that a process killed at any instant leaves either nothing or a whole object.
// Where that cannot be done (no O_TMPFILE, or no /proc to link from), the object is created in
// place under its name with O_EXCL and then filled in, and an opener waits a moment for it.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "detail/posix/mutex_object.h"
#include "detail/posix/object_names.h"
#include "detail/posix/pid_namespace.h"
#include "detail/shared_memory_platform.h"
#include "detail/thread_sanitizer.h"

namespace quellmoor::sharedmem {
namespace {

// Where glibc's shm_open keeps its objects.
constexpr char kShmDirectory[] = "/dev/shm/";

// How long an opener waits for a process that creates an object in place to finish it.
constexpr auto kCreatorGrace = std::chrono::milliseconds(500);
constexpr auto kCreatorPoll = std::chrono::milliseconds(1);

// The handle is an opaque pointer: the descriptor travels in it until the view replaces it.
void* handleOfDescriptor(int descriptor) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a descriptor, never dereferenced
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

// Where an object cannot be built unnamed: O_EXCL under the name, then sized. A process killed
// in between leaves a half-made object of size 0 that openers wait for and then refuse.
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
// this PID namespace. A whole object is ready at once; only one that is being created in place
// is waited for, and one whose creator ended while making it (half-made) is refused.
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

// In place: O_EXCL under the name, then the mutex, then the ready word that openers wait for.
MutexObject* createMutexObjectInPlace(const std::string& path) {
    const int descriptor = createInPlace(path, sizeof(MutexObject));
    if (descriptor < 0) return nullptr;
    MutexObject* object = mapNewMutexObject(descriptor);
    close(descriptor);
    // Leave no half-made object behind to block the name for good.
    if (object == nullptr) shm_unlink(path.c_str());
    return object;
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

}  // namespace quellmoor::sharedmem
