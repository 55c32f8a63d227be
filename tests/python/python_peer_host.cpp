// python_peer_host: the C++ side of the Python peer's tests. It meets a block through the library
// under the names it is given, does one job and reports on stdout, one line per fact.
//
// The exchange: bytes 0-3 hold a request number, byte 4 who spoke last (1 the asker, 2 the
// server), byte 5 the serving host's pass count, and every byte from 8 on the asker's payload,
// which the server answers by adding 1 to each byte.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayload = 8;
constexpr unsigned char kAsked = 1;
constexpr unsigned char kAnswered = 2;
constexpr auto kMostTime = std::chrono::seconds(60);

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::uint32_t numberIn(const std::vector<unsigned char>& bytes) {
    std::uint32_t number;
    std::memcpy(&number, bytes.data(), sizeof number);
    return number;
}

// The values a creating peer needs, from the headers this program is built with.
int printMutexValues() {
    say("pshared " + std::to_string(PTHREAD_PROCESS_SHARED) + " robust " +
        std::to_string(PTHREAD_MUTEX_ROBUST) + " recursive " +
        std::to_string(PTHREAD_MUTEX_RECURSIVE) + " mutex-size " +
        std::to_string(sizeof(pthread_mutex_t)));
    return 0;
}

// The mutex object's layout, from the header the library is built with.
int printMutexObjectLayout() {
    using quellmoor::sharedmem::MutexObject;
    say("magic " + std::to_string(quellmoor::sharedmem::kMutexObjectMagic) + " ready " +
        std::to_string(quellmoor::sharedmem::kMutexObjectReady) + " size-at " +
        std::to_string(offsetof(MutexObject, layoutSize)) + " ready-at " +
        std::to_string(offsetof(MutexObject, ready)) + " waiter-at " +
        std::to_string(offsetof(MutexObject, waiterSince)) + " pid-namespace-at " +
        std::to_string(offsetof(MutexObject, pidNamespace)) + " mutex-at " +
        std::to_string(offsetof(MutexObject, mutex)) + " size " +
        std::to_string(quellmoor::sharedmem::kMutexObjectSize) + " waiter-passed " +
        std::to_string(quellmoor::sharedmem::kWaiterPassedBit) + " waiter-single " +
        std::to_string(quellmoor::sharedmem::kWaiterSingleBit) + " waiter-worker-behind " +
        std::to_string(quellmoor::sharedmem::kWaiterWorkerBehindBit) +
        " waiter-millisecond-shift " +
        std::to_string(quellmoor::sharedmem::kWaiterMillisecondShift) +
        " waiter-millisecond-mask " + std::to_string(quellmoor::sharedmem::kWaiterMillisecondMask));
    return 0;
}

// Answers requests until `count` are answered or a minute has passed, writing the block on every
// pass as a host that keeps its own bytes up to date does: LockMutex, Read, change, Write,
// UnlockMutex, so that no Write overwrites a request it has not read.
int serve(QMSharedMemory& block, std::vector<unsigned char>& bytes, long count) {
    long answered = 0;
    const auto giveUp = Clock::now() + kMostTime;
    while (answered < count && Clock::now() < giveUp) {
        block.LockMutex();
        block.Read();
        ++bytes[5];
        if (bytes[4] == kAsked) {
            for (std::size_t i = kPayload; i < bytes.size(); ++i) ++bytes[i];
            bytes[4] = kAnswered;
            ++answered;
        }
        block.Write();
        block.UnlockMutex();
    }
    say("served " + std::to_string(answered));
    return 0;
}

// Asks `count` requests in turn, each answered before the next, and counts wrong answers.
int ask(QMSharedMemory& block, std::vector<unsigned char>& bytes, long count) {
    long asked = 0;
    long wrong = 0;
    const auto giveUp = Clock::now() + kMostTime;
    for (std::uint32_t number = 1; number <= count && Clock::now() < giveUp; ++number) {
        block.LockMutex();
        std::memcpy(bytes.data(), &number, sizeof number);
        bytes[4] = kAsked;
        for (std::size_t i = kPayload; i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(number + i);
        }
        block.Write();
        block.UnlockMutex();
        bool answered = false;
        while (!answered && Clock::now() < giveUp) {
            block.Read();
            answered = bytes[4] == kAnswered && numberIn(bytes) == number;
        }
        if (!answered) break;
        for (std::size_t i = kPayload; i < bytes.size(); ++i) {
            if (bytes[i] != static_cast<unsigned char>(number + i + 1)) {
                ++wrong;
                break;
            }
        }
        ++asked;
    }
    say("asked " + std::to_string(asked) + " wrong " + std::to_string(wrong));
    return 0;
}

// A ThreadWrite worker, copying the buffer pass after pass until standard input has a line or
// ends, or for `milliseconds` at most.
int runWorker(QMSharedMemory& block, long milliseconds) {
    block.workerThread = new std::thread([&block] { block.ThreadWrite(); });
    say("working");
    pollfd input{STDIN_FILENO, POLLIN, 0};
    poll(&input, 1, static_cast<int>(milliseconds));
    block.Destroy();
    say("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "values") == 0) return printMutexValues();
    if (argc == 2 && std::strcmp(argv[1], "layout") == 0) return printMutexObjectLayout();
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: python_peer_host values | serve|ask|worker NAME MUTEX SIZE N\n");
        return 2;
    }
    const std::string job = argv[1];
    const int size = std::atoi(argv[4]);
    const long number = std::atol(argv[5]);
    std::vector<unsigned char> bytes(size > 0 ? static_cast<std::size_t>(size) : 1, 0);
    QMSharedMemory block(argv[2], argv[3], QMSharedMemReadWrite, bytes.data(), size);
    if (!block.IsInitialized() || block.mutexHandle == nullptr) {
        say(block.IsInitialized() ? "no-mutex" : "not-initialized");
        return 3;
    }
    say("ready");
    if (job == "serve" && size > static_cast<int>(kPayload)) return serve(block, bytes, number);
    if (job == "ask" && size > static_cast<int>(kPayload)) return ask(block, bytes, number);
    if (job == "worker") return runWorker(block, number);
    std::fprintf(stderr, "python_peer_host: unknown job %s or size too small\n", job.c_str());
    return 2;
}
