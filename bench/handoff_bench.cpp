// Handoff latency between two processes ping-ponging a sequence number through a shared block:
// ours against the same exchange over a raw robust pthread mutex in shared memory.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "processors.h"

namespace {

using quellmoor::bench::PinnedTo;
using quellmoor::bench::ProcessorPair;
using quellmoor::bench::processorPair;
using quellmoor::bench::runOn;

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 20000;
constexpr int kBlockSize = 64;  // the sequence number in its first eight bytes
constexpr auto kGiveUp = std::chrono::seconds(2);

// One side of the exchange through a QMSharedMemory block, opened by each process itself.
class BlockSide {
  public:
    BlockSide(const std::string& shared, const std::string& mutex)
        : block_(shared.c_str(), mutex.c_str(), QMSharedMemReadWrite, buffer_, kBlockSize) {}
    bool ready() { return block_.IsInitialized(); }
    void write(std::uint64_t sequence) {
        std::memcpy(buffer_, &sequence, sizeof sequence);
        block_.Write();
    }
    std::uint64_t read() {
        block_.Read();
        std::uint64_t sequence;
        std::memcpy(&sequence, buffer_, sizeof sequence);
        return sequence;
    }

  private:
    unsigned char buffer_[kBlockSize] = {};
    QMSharedMemory block_;
};

// The same exchange over a robust, process-shared mutex and a buffer in one shared mapping.
// Next to the mutex the bytes share its cache line; apart from it they have a line of their own,
// as the block's must, whose mutex is an object of its own.
struct RawShared {
    pthread_mutex_t mutex;
    unsigned char nextToMutex[kBlockSize];
    alignas(64) unsigned char apartFromMutex[kBlockSize];
};

class RawSide {
  public:
    RawSide(RawShared* shared, unsigned char* bytes) : shared_(shared), bytes_(bytes) {}
    bool ready() { return shared_ != nullptr; }
    void write(std::uint64_t sequence) {
        std::memcpy(local_, &sequence, sizeof sequence);
        lock();
        std::memcpy(bytes_, local_, kBlockSize);
        pthread_mutex_unlock(&shared_->mutex);
    }
    std::uint64_t read() {
        lock();
        std::memcpy(local_, bytes_, kBlockSize);
        pthread_mutex_unlock(&shared_->mutex);
        std::uint64_t sequence;
        std::memcpy(&sequence, local_, sizeof sequence);
        return sequence;
    }

  private:
    void lock() {
        if (pthread_mutex_lock(&shared_->mutex) == EOWNERDEAD)
            pthread_mutex_consistent(&shared_->mutex);
    }
    RawShared* shared_;
    unsigned char* bytes_;
    unsigned char local_[kBlockSize] = {};
};

// Spins until the side reads want; false when the peer has gone quiet.
template <typename Side>
bool awaitSequence(Side& side, std::uint64_t want) {
    const Clock::time_point start = Clock::now();
    while (side.read() != want) {
        if (Clock::now() - start > kGiveUp) return false;
    }
    return true;
}

// The child answers every odd number with the next one, then leaves without running destructors
// of the parent's objects.
template <typename MakeSide>
pid_t startAnswering(MakeSide makeSide, int cpu) {
    const pid_t child = fork();
    if (child != 0) return child;
    runOn(cpu);
    auto side = makeSide();
    int status = side.ready() ? 0 : 1;
    for (int round = 0; status == 0 && round < kRounds; ++round) {
        if (!awaitSequence(side, 2 * static_cast<std::uint64_t>(round) + 1))
            status = 2;
        else
            side.write(2 * static_cast<std::uint64_t>(round) + 2);
    }
    _exit(status);
}

// One iteration: kRounds round trips, each half a round trip being one handoff.
template <typename MakeSide>
void measureHandoffs(benchmark::State& state, MakeSide makeSide) {
    std::vector<double> handoffs;
    const ProcessorPair cpus = processorPair();
    const PinnedTo pinned(cpus.parent);
    for (auto _ : state) {
        auto side = makeSide();
        if (!side.ready()) return state.SkipWithError("the exchange did not open");
        side.write(0);
        const pid_t child = startAnswering(makeSide, cpus.child);
        handoffs.clear();
        bool answered = true;
        for (int round = 0; answered && round < kRounds; ++round) {
            const Clock::time_point start = Clock::now();
            side.write(2 * static_cast<std::uint64_t>(round) + 1);
            answered = awaitSequence(side, 2 * static_cast<std::uint64_t>(round) + 2);
            handoffs.push_back(
                std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 2);
        }
        if (!answered) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return state.SkipWithError("the answering process did not keep up");
        }
    }
    std::sort(handoffs.begin(), handoffs.end());
    state.counters["p50"] = handoffs[handoffs.size() / 2];
    state.counters["p99"] = handoffs[handoffs.size() * 99 / 100];
}

void Handoff_ours(benchmark::State& state) {
    const std::string shared = "quellmoor-bench-handoff-" + std::to_string(getpid());
    const std::string mutex = shared + "-mutex";
    measureHandoffs(state, [&] { return BlockSide(shared, mutex); });
    shm_unlink(("/" + shared).c_str());
    shm_unlink(("/qm-mutex." + mutex).c_str());
}

// The floor: the plain robust mutex, the bytes in its cache line. Like the block: the mutex
// recursive too, the bytes apart.
void measureRawHandoffs(benchmark::State& state, bool likeTheBlock) {
    void* memory =
        mmap(nullptr, sizeof(RawShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return state.SkipWithError("no shared mapping");
    auto* shared = static_cast<RawShared*>(memory);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (likeTheBlock) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&shared->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    unsigned char* bytes = likeTheBlock ? shared->apartFromMutex : shared->nextToMutex;
    measureHandoffs(state, [&] { return RawSide(shared, bytes); });
    pthread_mutex_destroy(&shared->mutex);
    munmap(memory, sizeof(RawShared));
}

void Handoff_raw_mutex(benchmark::State& state) { measureRawHandoffs(state, false); }

void Handoff_raw_mutex_like_the_block(benchmark::State& state) { measureRawHandoffs(state, true); }

}  // namespace

BENCHMARK(Handoff_ours)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Handoff_raw_mutex)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Handoff_raw_mutex_like_the_block)->Iterations(1)->Unit(benchmark::kMicrosecond);
