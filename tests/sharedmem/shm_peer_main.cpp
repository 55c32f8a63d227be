// shm_peer: the other process of the shared memory tests. It meets a block through the library
// under the names it is given, does one job and reports on stdout, one line per fact.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>

#if !defined(_WIN32)
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "reading_limits.h"

namespace {

struct PeerArguments {
    std::string job;
    const char* sharedName;
    const char* mutexName;
    int size;
    long count;  // the job's number: a byte value, a number of reads or of tries
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Takes the mutex and keeps it until the test kills this process.
int holdUntilKilled(QMSharedMemory& block) {
    block.LockMutex();
    say("held");
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int writeByte(QMSharedMemory& block, std::vector<unsigned char>& buffer, long value) {
    std::memset(buffer.data(), static_cast<int>(value), buffer.size());
    block.Write();
    say("written");
    return 0;
}

// Guarded reads; a snapshot whose bytes differ is torn. Stops once it has made `reads` reads and
// seen the bytes change kWantedChanges times, or after the reading time, whichever comes first; a
// healthy run stops at the count long before the time.
int readAndCheck(QMSharedMemory& block, std::vector<unsigned char>& buffer, long reads) {
    constexpr long kWantedChanges = 100;
    long torn = 0;
    long changes = 0;
    int previous = -1;
    long done = 0;
    const auto giveUp = std::chrono::steady_clock::now() + shmtest::kReadingTime;
    const auto enough = [&] { return done >= reads && changes >= kWantedChanges; };
    while (!enough() && std::chrono::steady_clock::now() < giveUp) {
        block.Read();
        const unsigned char first = buffer[0];
        // Every byte equals its neighbour, so all equal the first (one call keeps sanitizers fast).
        if (std::memcmp(buffer.data(), buffer.data() + 1, buffer.size() - 1) != 0) ++torn;
        if (first != previous) ++changes;
        previous = first;
        ++done;
    }
    std::printf("torn %ld changes %ld reads %ld\n", torn, changes, done);
    std::fflush(stdout);
    return 0;
}

// Guarded reads beside the host's worker, each timed after a first that faults the view's pages
// in; stops at `reads` reads or after the reading time. A read that has not returned well after
// that ends the job with "stuck".
int timeReads(QMSharedMemory& block, long reads) {
    using Clock = std::chrono::steady_clock;
    std::thread([] {
        std::this_thread::sleep_for(shmtest::kReadingTime + std::chrono::seconds(10));
        say("stuck");
        std::_Exit(0);
    }).detach();
    block.Read();
    const auto giveUp = Clock::now() + shmtest::kReadingTime;
    long long worst = 0;
    long done = 0;
    while (done < reads && Clock::now() < giveUp) {
        const auto start = Clock::now();
        block.Read();
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        worst = std::max<long long>(worst, took);
        ++done;
    }
    std::printf("worst %lld reads %ld\n", worst, done);
    std::fflush(stdout);
    std::_Exit(0);
}

int tryWaits(QMSharedMemory& block, long tries) {
    long acquired = 0;
    for (long i = 0; i < tries; ++i) {
        if (block.WaitMutex()) {
            ++acquired;
            block.UnlockMutex();
        }
    }
    std::printf("acquired %ld\n", acquired);
    std::fflush(stdout);
    return 0;
}

int readFirstByte(QMSharedMemory& block, std::vector<unsigned char>& buffer) {
    block.Read();
    std::printf("first %d\n", buffer[0]);
    std::fflush(stdout);
    return 0;
}

#if !defined(_WIN32)
volatile std::sig_atomic_t stopWorking = 0;

// A ThreadWrite worker whose bytes all hold `id`, until SIGINT; then Destroy.
int writeAsWorker(QMSharedMemory& block, std::vector<unsigned char>& buffer, long id) {
    std::memset(buffer.data(), static_cast<int>(id), buffer.size());
    struct sigaction stopping {};
    stopping.sa_handler = [](int) { stopWorking = 1; };
    sigaction(SIGINT, &stopping, nullptr);
    block.workerThread = new std::thread([&block] { block.ThreadWrite(); });
    say("working");
    while (stopWorking == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    block.Destroy();
    say("done");
    return 0;
}

bool objectExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// What stands under the shared name before the block opens without room.
enum class RoomCase {
    New,      // nothing
    Foreign,  // an object of `size` bytes that reserved nothing (ftruncate)
    Holey,    // an object of 8 * `size` bytes whose pages all lie past the block's `size`
};

// In a mount namespace of its own, over a tmpfs of `room` bytes on /dev/shm: opens a block of
// `size` bytes over what `roomCase` leaves under its name, and writes it once. Reports whether it
// opened and what is left under its names.
int openWithoutRoom(const PeerArguments& arguments, RoomCase roomCase, long room) {
    const std::string options = "size=" + std::to_string(room);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", 0, options.c_str()) != 0) {
        say("unconfined");
        return 0;
    }
    const std::string shared = std::string("/dev/shm/") + arguments.sharedName;
    const std::string mutex = std::string("/dev/shm/qm-mutex.") + arguments.mutexName;
    if (roomCase != RoomCase::New) {
        const off_t size = roomCase == RoomCase::Holey ? 8 * off_t{arguments.size} : arguments.size;
        const int descriptor = open(shared.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        // As many pages as the block needs, but none of them where the block's bytes lie.
        const bool made = descriptor >= 0 && ftruncate(descriptor, size) == 0 &&
                          (roomCase != RoomCase::Holey ||
                           fallocate(descriptor, 0, size - arguments.size, arguments.size) == 0);
        if (!made) {
            say("cannot make the foreign object");
            return 1;
        }
        close(descriptor);
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(arguments.size), 0x5A);
    QMSharedMemory block(arguments.sharedName, arguments.mutexName, QMSharedMemReadWrite,
                         buffer.data(), arguments.size);
    block.Write();  // SIGBUS here, were the block open over pages without room
    std::printf("opened %d shared %d mutex %d\n", block.IsInitialized() ? 1 : 0,
                objectExists(shared) ? 1 : 0, objectExists(mutex) ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

// Opens a block from a new PID namespace, as PID 1 there, and says whether it got a mutex.
int openFromOtherPidNamespace(const PeerArguments& arguments) {
    if (unshare(CLONE_NEWPID) != 0) {
        say("unconfined");
        return 0;
    }
    const pid_t child = fork();
    if (child == 0) {
        std::vector<unsigned char> buffer(static_cast<std::size_t>(arguments.size), 0);
        QMSharedMemory block(arguments.sharedName, arguments.mutexName, QMSharedMemReadWrite,
                             buffer.data(), arguments.size);
        std::printf("pid %d mutex %s\n", static_cast<int>(getpid()),
                    block.mutexHandle != nullptr ? "yes" : "no");
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    // No process can be made here any more (the namespace's PID 1 has ended), not even the one
    // LeakSanitizer would start at exit: leave without the exit handlers.
    std::_Exit(waited ? 0 : 1);
}

// In a mount namespace of its own with /proc hidden under an empty tmpfs: creates the block and
// reports the PID namespace tag its mutex object got (0 when it could not tell).
int createWithoutProc(const PeerArguments& arguments) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0) {
        say("unconfined");
        return 0;
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(arguments.size), 0);
    QMSharedMemory block(arguments.sharedName, arguments.mutexName, QMSharedMemReadWrite,
                         buffer.data(), arguments.size);
    if (block.mutexHandle == nullptr) {
        say("no mutex");
        return 1;
    }
    const std::uint16_t tag = quellmoor::sharedmem::objectOfHandle(block.mutexHandle)->pidNamespace;
    struct stat status;
    std::printf("tag %u proc %s\n", static_cast<unsigned>(tag),
                stat("/proc/self/ns/pid", &status) == 0 ? "yes" : "no");
    std::fflush(stdout);
    // LeakSanitizer's check at exit reads /proc, which is hidden here: leave without it.
    std::_Exit(0);
}

// Opens fresh blocks NAME-i / MUTEX-i, i from 0 to count - 1, one after the other, until killed.
int openMany(const PeerArguments& arguments) {
    std::vector<unsigned char> buffer(static_cast<std::size_t>(arguments.size), 0);
    say("started");
    for (long i = 0; i < arguments.count; ++i) {
        const std::string shared = std::string(arguments.sharedName) + "-" + std::to_string(i);
        const std::string mutex = std::string(arguments.mutexName) + "-" + std::to_string(i);
        QMSharedMemory block(shared.c_str(), mutex.c_str(), QMSharedMemReadWrite, buffer.data(),
                             arguments.size);
    }
    say("done");
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: shm_peer "
                     "hold|write|read|check|wait|time-reads|room-new|room-foreign|room-holey|"
                     "other-pid-namespace|open-many|without-proc|write-worker NAME MUTEX SIZE N\n");
        return 2;
    }
    const PeerArguments arguments{argv[1], argv[2], argv[3], std::atoi(argv[4]),
                                  std::atol(argv[5])};
#if !defined(_WIN32)
    // Jobs that open their blocks themselves.
    if (arguments.job == "room-new")
        return openWithoutRoom(arguments, RoomCase::New, arguments.count);
    if (arguments.job == "room-foreign") {
        return openWithoutRoom(arguments, RoomCase::Foreign, arguments.count);
    }
    if (arguments.job == "room-holey") {
        return openWithoutRoom(arguments, RoomCase::Holey, arguments.count);
    }
    if (arguments.job == "other-pid-namespace") return openFromOtherPidNamespace(arguments);
    if (arguments.job == "open-many") return openMany(arguments);
    if (arguments.job == "without-proc") return createWithoutProc(arguments);
#endif
    std::vector<unsigned char> buffer(arguments.size > 0 ? arguments.size : 1, 0);
    QMSharedMemory block(arguments.sharedName, arguments.mutexName, QMSharedMemReadWrite,
                         buffer.data(), arguments.size);
    if (!block.IsInitialized()) {
        say("not-initialized");
        return 3;
    }
    if (arguments.job == "hold") return holdUntilKilled(block);
    if (arguments.job == "write") return writeByte(block, buffer, arguments.count);
    if (arguments.job == "read") return readFirstByte(block, buffer);
    if (arguments.job == "check") return readAndCheck(block, buffer, arguments.count);
    if (arguments.job == "wait") return tryWaits(block, arguments.count);
    if (arguments.job == "time-reads") return timeReads(block, arguments.count);
#if !defined(_WIN32)
    if (arguments.job == "write-worker") return writeAsWorker(block, buffer, arguments.count);
#endif
    std::fprintf(stderr, "shm_peer: unknown job %s\n", arguments.job.c_str());
    return 2;
}
