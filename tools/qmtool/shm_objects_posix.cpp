// POSIX: the block's objects are "/" + name and "/qm-mutex." + mutex name under shm_open.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <QuellmoorCommon/sharedmem/detail/posix/object_names.h>
#include <QuellmoorCommon/sharedmem/detail/posix/pid_namespace.h>

#include "shm_objects.h"
#include "usage_error.h"

namespace qmtool {
namespace {

using quellmoor::sharedmem::kMutexObjectMagic;
using quellmoor::sharedmem::kMutexObjectReady;
using quellmoor::sharedmem::kMutexObjectSize;
using quellmoor::sharedmem::MutexObject;
using quellmoor::sharedmem::mutexObjectPath;
using quellmoor::sharedmem::mutexOfHandle;
using quellmoor::sharedmem::pidNamespaceTag;
using quellmoor::sharedmem::sharedObjectPath;

// The library's own rules, so a name qmtool takes is one a block takes.
std::string reasonOf(const char* problem) { return problem != nullptr ? problem : ""; }

// Empty when the library accepts the name. Callers treat words here as a reason to leave the path
// alone.
std::string sharedNameProblem(const std::string& sharedName) {
    return reasonOf(quellmoor::sharedmem::sharedNameProblem(sharedName.c_str()));
}

std::string mutexNameProblem(const std::string& mutexName) {
    return reasonOf(quellmoor::sharedmem::mutexNameProblem(mutexName.c_str()));
}

// Where glibc's shm_open keeps the objects; only for saying what a name holds.
const std::string kShmDirectory = "/dev/shm";

// An id without a passwd entry still gets a label: "root (uid 0)" with one, "(uid 1234)" without.
std::string userName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return (entry != nullptr ? std::string(entry->pw_name) + " " : std::string()) + "(uid " +
           std::to_string(uid) + ")";
}

// What stands under the name when it is not a regular file.
std::string kindOf(mode_t mode) {
    // A symbolic link can turn up only in a mode from lstat; fstat describes what was opened.
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

std::string notAnObject(mode_t mode) {
    return "it is " + kindOf(mode) + ", not a shared memory object";
}

std::string ofAnotherUser(uid_t owner) {
    return "it belongs to " + userName(owner) +
           ", and a block uses only objects of its own user, " + userName(geteuid());
}

// Looks without creating: shm_open gets no O_CREAT, so a missing object stays missing. A name the
// library refuses is answered before any system call. Both lookAt functions come through here,
// each with its own path and name rule.
ObjectLook lookAtPath(const std::string& path, const std::string& badName) {
    ObjectLook look;
    if (!badName.empty()) {
        look.problem = ObjectProblem::BadName;
        look.reason = badName;
        return look;
    }
    // Asks for reading and writing, so an object this user may only read counts as AccessDenied.
    const int descriptor = shm_open(path.c_str(), O_RDWR, 0);
    if (descriptor < 0) {
        // Kept at once, since the calls below may overwrite errno.
        const int error = errno;
        look.problem = error == ENOENT                            ? ObjectProblem::Missing
                       : error == EACCES || error == EPERM        ? ObjectProblem::AccessDenied
                       : error == ENAMETOOLONG || error == EINVAL ? ObjectProblem::BadName
                                                                  : ObjectProblem::Other;
        look.reason = std::strerror(error);
        // glibc's shm_open reports a directory as EINVAL, and follows no symbolic link: say what
        // the name holds.
        struct stat status;
        // The path brings its own slash: "/a" is looked up as "/dev/shm/a". lstat, unlike stat,
        // describes a link itself and not its target. After ENOENT there is nothing to describe.
        if (error != ENOENT && lstat((kShmDirectory + path).c_str(), &status) == 0) {
            if (!S_ISREG(status.st_mode)) {
                // Replaces the first verdict: a directory that came back as EINVAL was BadName
                // until here.
                look.problem = ObjectProblem::Other;
                look.reason = notAnObject(status.st_mode);
            } else if (status.st_uid != geteuid()) {
                // Only adds to the system's words; the problem stays as errno set it.
                look.reason += ": " + ofAnotherUser(status.st_uid);
            }
        }
        return look;
    }
    struct stat status;
    if (fstat(descriptor, &status) == 0) {
        // The size is given even when a check below then reports a problem.
        look.size = status.st_size;
        // The library uses only regular files of its own user, whatever the mode lets root do.
        if (!S_ISREG(status.st_mode)) {
            look.problem = ObjectProblem::Other;
            look.reason = notAnObject(status.st_mode);
        } else if (status.st_uid != geteuid()) {
            // Reached when the open succeeded on another user's object, as it can for root.
            look.problem = ObjectProblem::AccessDenied;
            look.reason = ofAnotherUser(status.st_uid);
        }
    }
    close(descriptor);
    return look;
}

// Whether the existing object's first `size` bytes can all have pages, asked the way the block
// asks (a reservation that keeps the size, and changes nothing when it fails). Neither the
// object's block count nor SEEK_DATA tells: pages may lie past `size`, and tmpfs shows reserved
// pages that were never written as holes.
bool hasRoomForBytes(int descriptor, long long size) {
#if defined(__linux__)
    // Only ENOSPC counts as no room. Other failures, such as a file system that cannot reserve,
    // say nothing about space and pass as true.
    return fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
           errno != ENOSPC;
#else
    (void)descriptor;
    (void)size;
    // With no such reservation to ask for, no shortage is claimed.
    return true;
#endif
}

}  // namespace

// Works through the possible causes in order, and the first that fits is the answer: a mutex
// object of another user, no room for the bytes, no room for the mutex object.
std::string whyBlockDidNotOpen(const std::string& sharedName, const std::string& mutexName,
                               long long size) {
    struct stat status;
    const std::string mutexPath = kShmDirectory + mutexObjectPath(mutexName);
    const bool withMutex = !mutexName.empty();
    // status is filled only when this is true, so the owner check below must test it first.
    const bool mutexExists = withMutex && stat(mutexPath.c_str(), &status) == 0;
    if (mutexExists && status.st_uid != geteuid()) {
        return "its " + mutexObjectLabel(mutexName) +
               " is not its own: " + ofAnotherUser(status.st_uid);
    }
    // A mutex object still to be made costs a whole page, often 4096 bytes; one that exists, or a
    // block without a mutex, costs nothing more.
    const long long mutexPage = withMutex && !mutexExists ? sysconf(_SC_PAGESIZE) : 0;
    struct statvfs room;
    if (statvfs(kShmDirectory.c_str(), &room) != 0) return "";
    // f_bavail counts units of f_frsize: 256 units of 4096 are 1048576 bytes. Both are widened
    // before multiplying.
    const auto free = static_cast<long long>(room.f_bavail) * static_cast<long long>(room.f_frsize);
    const std::string hasFree =
        ": the file system under " + kShmDirectory + " has " + std::to_string(free) + " bytes free";
    std::string noRoomForBytes = "no room for its " + std::to_string(size) + " bytes" + hasFree;
    // No O_CREAT here either: finding the cause must not make the object.
    const int descriptor = shm_open(sharedObjectPath(sharedName).c_str(), O_RDWR, 0);
    if (descriptor >= 0) {
        const bool fits = hasRoomForBytes(descriptor, size);
        close(descriptor);
        if (!fits) return noRoomForBytes;
        // The bytes have their pages now: what is left must hold the mutex object.
        if (free < mutexPage) {
            return "no room for its mutex object beside its " + std::to_string(size) + " bytes" +
                   hasFree;
        }
    } else if (free < size) {
        return noRoomForBytes;  // the open made the object and took it away again
    } else if (free < size + mutexPage) {
        // With 8192 bytes free, a size of 8192 and a page of 4096, the bytes alone fit, but the
        // 12288 for both do not.
        return "no room for its mutex object beside its " + std::to_string(size) + " bytes" +
               hasFree;
    }
    return "";
}

// Copies the fields out of a read-only mapping and judges them afterwards, so the object is never
// altered.
std::string whyNoMutex(const std::string& mutexName) {
    const std::string path = mutexObjectPath(mutexName);
    const int descriptor = shm_open(path.c_str(), O_RDONLY, 0);
    if (descriptor < 0) return std::strerror(errno);
    struct stat status;
    const bool sized = fstat(descriptor, &status) == 0;
    void* mapped = MAP_FAILED;
    // Only an object of the exact size is mapped; reading through a mapping of an empty one would
    // raise SIGBUS.
    if (sized && status.st_size == static_cast<off_t>(kMutexObjectSize)) {
        mapped = mmap(nullptr, kMutexObjectSize, PROT_READ, MAP_SHARED, descriptor, 0);
    }
    // The mapping outlives its descriptor.
    close(descriptor);
    if (!sized) return "its size cannot be read";
    if (mapped == MAP_FAILED) {
        return "it holds " + std::to_string(status.st_size) + " bytes, not the " +
               std::to_string(kMutexObjectSize) + " of a block's mutex object";
    }
    const auto* object = static_cast<const MutexObject*>(mapped);
    // Loaded first, with acquire, so the plain reads below cannot move ahead of it.
    const std::uint32_t ready = object->ready.load(std::memory_order_acquire);
    const std::uint32_t magic = object->magic;
    const std::uint32_t layoutSize = object->layoutSize;
    const std::uint16_t tag = object->pidNamespace;
    // object dangles from here on; only the copies may be used.
    munmap(mapped, kMutexObjectSize);
    if (ready != kMutexObjectReady) {
        return "it is half-made: created in place under its name, it never got its mutex (its "
               "creator ended while making it); qmtool shm remove clears it";
    }
    if (magic != kMutexObjectMagic || layoutSize != kMutexObjectSize) {
        return "it is not a block's mutex object";
    }
    const std::uint16_t ours = pidNamespaceTag();
    // A tag of 0 on either side means no comparison: 7 against 9 is a problem, 0 against 9 is not.
    if (tag != 0 && ours != 0 && tag != ours) {
        return "it was made in another PID namespace, whose thread ids mean nothing in this one "
               "(peers must share one)";
    }
    return "";
}

// Takes the mutex for a moment if it is free and gives it straight back, so it changes nothing for
// a healthy one and does not wait for a holder.
std::string mutexProblem(void* mutexHandle) {
    if (mutexHandle == nullptr) return "there is no mutex";
    pthread_mutex_t* mutex = mutexOfHandle(mutexHandle);
    // A timed lock with a deadline long past, not trylock: glibc's trylock leaves an unrecoverable
    // mutex locked by the caller (the library's own wait says more).
    static constexpr timespec kLongPast{0, 0};
    // A free mutex is locked even though the deadline has passed; the deadline matters only when
    // another holder would have to be waited for.
    switch (const int result = pthread_mutex_timedlock(mutex, &kLongPast)) {
        case 0:
            // Result 0 means this thread owns the mutex, and peers would wait until it is
            // released.
            pthread_mutex_unlock(mutex);
            return "";
        case ETIMEDOUT:
            return "";  // held, and given back in time
        case EOWNERDEAD:
            // What the library's own wait does with a dead holder's mutex.
            pthread_mutex_consistent(mutex);
            // Must follow pthread_mutex_consistent: the dead holder's lock was handed to this
            // thread, and releasing it unrepaired would cause the ENOTRECOVERABLE case below.
            pthread_mutex_unlock(mutex);
            return "";
        case ENOTRECOVERABLE:
            return "it is unrecoverable: a holder died and the next one released it without "
                   "pthread_mutex_consistent (qmtool shm remove, then a new block, makes a new "
                   "one)";
        default:
            // pthread functions return their error and do not set errno, hence strerror on result.
            return std::string("its bytes are not a working mutex (") + std::strerror(result) + ")";
    }
}

// For the name "a" this gives "shared memory object /a".
std::string sharedObjectLabel(const std::string& sharedName) {
    return "shared memory object " + sharedObjectPath(sharedName);
}

std::string mutexObjectLabel(const std::string& mutexName) {
    return "mutex object " + mutexObjectPath(mutexName);
}

// The path is built even for a bad name, but lookAtPath then never opens it.
ObjectLook lookAtSharedObject(const std::string& sharedName) {
    return lookAtPath(sharedObjectPath(sharedName), sharedNameProblem(sharedName));
}

ObjectLook lookAtMutexObject(const std::string& mutexName) {
    return lookAtPath(mutexObjectPath(mutexName), mutexNameProblem(mutexName));
}

// Tries both objects before throwing, so a failure on the first does not keep the second. After a
// throw, one of them may therefore be gone. Unlinking takes away only the name: processes that
// have the object mapped keep its memory.
void removeBlockObjects(const std::string& sharedName, const std::string& mutexName) {
    std::string failures;
    const auto removeOne = [&failures](const std::string& path, const std::string& label,
                                       const std::string& badName) {
        if (!badName.empty()) {
            failures += (failures.empty() ? "" : "; ") + label + ": " + badName;
        } else if (shm_unlink(path.c_str()) != 0) {
            // Saved before the strings are built, since allocation may change errno.
            const int error = errno;
            failures +=
                (failures.empty() ? "" : "; ") + label +
                (error == ENOENT ? " does not exist" : ": " + std::string(std::strerror(error)));
        }
    };
    removeOne(sharedObjectPath(sharedName), sharedObjectLabel(sharedName),
              sharedNameProblem(sharedName));
    removeOne(mutexObjectPath(mutexName), mutexObjectLabel(mutexName), mutexNameProblem(mutexName));
    if (!failures.empty()) throw UsageError(failures);
}

// The child gets this program's own path as argv[0], then the arguments, and shares its standard
// streams and environment. The call blocks until the child ends.
int runThisToolAgain(const std::vector<std::string>& arguments) {
    std::string self(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0) return -1;
    // readlink writes no terminator, so the length it returned sets where the path ends.
    self.resize(static_cast<std::size_t>(length));

    std::vector<std::string> all{self};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    // Takes references, because argv points into the strings of all; that vector must stay
    // unchanged until the spawn.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, so anything but 0 is a failure.
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child that exits with 3 gives 3; one ended by a signal gives -1, the same as a failed
    // start.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace qmtool
