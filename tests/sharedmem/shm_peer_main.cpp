// shm_peer: the other process of the shared memory tests. It meets a block through the library
// under the names it is given, does one job and reports on stdout, one line per fact.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
// seen the bytes change kWantedChanges times, or after kReadingTime, whichever comes first, so a
// slow build or a busy machine shortens the check instead of stalling it.
int readAndCheck(QMSharedMemory& block, std::vector<unsigned char>& buffer, long reads) {
    constexpr long kWantedChanges = 100;
    constexpr auto kReadingTime = std::chrono::seconds(4);
    long torn = 0;
    long changes = 0;
    int previous = -1;
    long done = 0;
    const auto giveUp = std::chrono::steady_clock::now() + kReadingTime;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: shm_peer hold|write|read|check|wait NAME MUTEX SIZE N\n");
        return 2;
    }
    const PeerArguments arguments{argv[1], argv[2], argv[3], std::atoi(argv[4]),
                                  std::atol(argv[5])};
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
    std::fprintf(stderr, "shm_peer: unknown job %s\n", arguments.job.c_str());
    return 2;
}
