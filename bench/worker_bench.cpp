// A block's ThreadRead worker beside a peer process that waits for the mutex: how long the peer
// waits for it, against the workers' copies; and how many copies the worker makes, alone and
// beside it.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "counting_unlocks.h"
#include "processors.h"

namespace {

using Clock = std::chrono::steady_clock;
using quellmoor::bench::copyTimesBetween;
using quellmoor::bench::CopyTimesMark;
using quellmoor::bench::countedUnlocks;
using quellmoor::bench::countUnlocksOnThisThread;
using quellmoor::bench::markCopyTimes;
using quellmoor::bench::PinnedTo;
using quellmoor::bench::ProcessorPair;
using quellmoor::bench::processorPair;
using quellmoor::bench::runOn;

// The worker benchmarks: a 16 MiB block, whose copy takes a millisecond or so.
constexpr int kWorkerBlockSize = 16 << 20;
constexpr int kPeerReads = 200;
constexpr auto kPeerReadingTime = std::chrono::seconds(2);
constexpr auto kCountingTime = std::chrono::milliseconds(500);

std::string workerBlockName(const char* what) {
    return "quellmoor-bench-worker-" + std::string(what) + "-" + std::to_string(getpid());
}

// A block of its own, removed from the system when the benchmark ends.
class WorkerBlock {
  public:
    explicit WorkerBlock(const char* what, int size = kWorkerBlockSize)
        : shared_(workerBlockName(what)),
          mutex_(shared_ + "-mutex"),
          bytes_(static_cast<std::size_t>(size), 0x5a),
          block_(shared_.c_str(), mutex_.c_str(), QMSharedMemReadWrite, bytes_.data(), size) {
        if (block_.IsInitialized()) block_.Write();  // the object's pages, faulted in
    }
    ~WorkerBlock() {
        block_.Destroy();
        shm_unlink(("/" + shared_).c_str());
        shm_unlink(("/qm-mutex." + mutex_).c_str());
    }
    WorkerBlock(const WorkerBlock&) = delete;
    WorkerBlock& operator=(const WorkerBlock&) = delete;
    QMSharedMemory& block() { return block_; }
    // A fork leaves this process's pages copy-on-write, so the first copy into the local bytes
    // after it would copy every page in faults under the mutex (11 ms for 16 MiB here): writing
    // them once after the forks keeps that out of the timings.
    void ownPagesAfterFork() { std::fill(bytes_.begin(), bytes_.end(), 0x5a); }
    const std::string& shared() const { return shared_; }
    const std::string& mutex() const { return mutex_; }
    int size() const { return static_cast<int>(bytes_.size()); }

  private:
    std::string shared_, mutex_;
    std::vector<unsigned char> bytes_;
    QMSharedMemory block_;
};

// Every counting worker's copies so far, in this process and the others.
long allCountedCopies() {
    long copies = 0;
    for (int slot = 0; slot < quellmoor::bench::kCountingSlots; ++slot) {
        copies += countedUnlocks(slot);
    }
    return copies;
}

// kPeerReads reads back to back (fewer when kPeerReadingTime is up first), each what Read() does
// with its wait for the mutex timed apart: LockMutex() is the same wait, and the reader's own copy
// is not part of it. The waits in nanoseconds, sorted, and the most copies that the counting
// workers made during one of them.
struct TimedReads {
    std::vector<double> waits;
    long mostCopiesInAWait = 0;
};

TimedReads timedReads(QMSharedMemory& block) {
    TimedReads reads;
    const Clock::time_point giveUp = Clock::now() + kPeerReadingTime;
    while (reads.waits.size() < static_cast<std::size_t>(kPeerReads) && Clock::now() <= giveUp) {
        const long copiesBefore = allCountedCopies();
        const Clock::time_point start = Clock::now();
        block.LockMutex();
        const Clock::time_point locked = Clock::now();
        reads.mostCopiesInAWait =
            std::max(reads.mostCopiesInAWait, allCountedCopies() - copiesBefore);
        reads.waits.push_back(std::chrono::duration<double, std::nano>(locked - start).count());
        block.ReadUnsafe();
        block.UnlockMutex();
    }
    std::sort(reads.waits.begin(), reads.waits.end());
    return reads;
}

// The worst and 99th-percentile of sorted waits, and what they are measured against: the median
// of the copies that the counting workers made while they were timed, the copies that a waiter
// waits through. A copy timed apart, with nobody else about, is another copy than those: its
// median of eleven spread by up to 3.5 times over a run's repetitions.
void countWaits(benchmark::State& state, const TimedReads& reads, const CopyTimesMark& before) {
    state.counters["worst"] = reads.waits.back();
    state.counters["p99"] = reads.waits[reads.waits.size() * 99 / 100];
    const quellmoor::bench::CopyTimes copies = copyTimesBetween(before, markCopyTimes());
    state.counters["copy"] = copies.median;
    state.counters["copy_p99"] = copies.p99;
    state.counters["spanned"] = static_cast<double>(reads.mostCopiesInAWait);
}

// What a peer process does with the block it opens itself: once told to start, Read() it back to
// back until told to stop; or, timing, for kPeerReads reads (or kPeerReadingTime), whose most
// copies in a wait and sorted waits for the mutex in nanoseconds it sends back; or run a
// ThreadRead worker of its own until told to stop.
enum class PeerJob { Reading, TimedReading, Working };

class PeerProcess {
  public:
    // A working peer's worker counts into `slot`, when one is given.
    PeerProcess(const WorkerBlock& host, int cpu, PeerJob job, int slot = -1) : job_(job) {
        int toPeer[2], fromPeer[2];
        if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toPeer[1]);
            close(fromPeer[0]);
            runOn(cpu);
            _exit(run(host, toPeer[0], fromPeer[1], job, slot));
        }
        close(toPeer[0]);
        close(fromPeer[1]);
        toPeer_ = toPeer[1];
        fromPeer_ = fromPeer[0];
    }
    // A working peer is told to stop, so that it is not killed holding the mutex.
    ~PeerProcess() {
        if (pid_ > 0) {
            if (job_ != PeerJob::Working || write(toPeer_, "s", 1) != 1) kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (toPeer_ >= 0) close(toPeer_);
        if (fromPeer_ >= 0) close(fromPeer_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits until the peer has opened its block and faulted its view in (a working peer: started
    // its worker).
    bool ready() {
        char ready = 0;
        return pid_ > 0 && ::read(fromPeer_, &ready, 1) == 1;
    }
    // Once ready, lets a reading peer read.
    bool go() { return ready() && write(toPeer_, "g", 1) == 1; }
    void stop() { write(toPeer_, "s", 1); }
    // A timing peer's reads: no waits when it failed.
    TimedReads reads() {
        std::vector<double> all(kPeerReads + 1);
        std::size_t got = 0;
        const std::size_t wanted = all.size() * sizeof(double);
        auto* bytes = reinterpret_cast<char*>(all.data());
        while (got < wanted) {
            const ssize_t count = ::read(fromPeer_, bytes + got, wanted - got);
            if (count <= 0) break;
            got += static_cast<std::size_t>(count);
        }
        all.resize(got / sizeof(double));
        TimedReads reads;
        if (all.size() < 2) return reads;
        reads.mostCopiesInAWait = static_cast<long>(all.front());
        reads.waits.assign(all.begin() + 1, all.end());
        return reads;
    }
    bool finish() {
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    static int run(const WorkerBlock& host, int commands, int results, PeerJob job, int slot) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(host.size()), 0);
        QMSharedMemory block(host.shared().c_str(), host.mutex().c_str(), QMSharedMemRead,
                             bytes.data(), host.size());
        if (!block.IsInitialized()) return 1;
        block.Read();  // the view's pages, faulted in
        char command = 0;
        if (job == PeerJob::Working) {
            block.workerThread = new std::thread([&block, slot] {
                if (slot >= 0) countUnlocksOnThisThread(slot);
                block.ThreadRead();
            });
            if (write(results, "w", 1) != 1) return 1;
            ::read(commands, &command, 1);  // the host's word to stop
            block.Destroy();
            return 0;
        }
        if (write(results, "r", 1) != 1 || ::read(commands, &command, 1) != 1) return 1;
        if (job == PeerJob::Reading) {
            pollfd stopping{commands, POLLIN, 0};
            while (poll(&stopping, 1, 0) == 0) block.Read();
            return 0;
        }
        const TimedReads reads = timedReads(block);
        std::vector<double> out{static_cast<double>(reads.mostCopiesInAWait)};
        out.insert(out.end(), reads.waits.begin(), reads.waits.end());
        const auto* bytesOut = reinterpret_cast<const char*>(out.data());
        const std::size_t size = out.size() * sizeof(double);
        return write(results, bytesOut, size) == static_cast<ssize_t>(size) ? 0 : 1;
    }

    PeerJob job_;
    pid_t pid_ = -1;
    int toPeer_ = -1, fromPeer_ = -1;
};

// A peer's wait for the mutex beside the block's own ThreadRead worker, reading back to back: its
// worst and 99th-percentile wait against one copy alone.
void WorkerPeerWait_ours(benchmark::State& state) {
    const ProcessorPair cpus = processorPair();
    const PinnedTo pinned(cpus.parent);
    for (auto _ : state) {
        WorkerBlock host("wait");
        QMSharedMemory& block = host.block();
        if (!block.IsInitialized()) return state.SkipWithError("the block did not open");
        PeerProcess peer(host, cpus.child,
                         PeerJob::TimedReading);  // before any thread of this process
        if (!peer.started()) return state.SkipWithError("no peer process");
        host.ownPagesAfterFork();
        block.workerThread = new std::thread([&block] {
            countUnlocksOnThisThread();
            block.ThreadRead();
        });
        const CopyTimesMark beforeReading = markCopyTimes();
        if (!peer.go()) return state.SkipWithError("the peer did not open the block");
        const TimedReads reads = peer.reads();
        if (!reads.waits.empty()) countWaits(state, reads, beforeReading);
        block.Destroy();
        if (!peer.finish() || reads.waits.empty()) return state.SkipWithError("the peer failed");
        state.counters["p50"] = reads.waits[reads.waits.size() / 2];
        state.counters["reads"] = static_cast<double>(reads.waits.size());
    }
}

// The worker's copies per second, alone and while a peer reads back to back (so that one always
// waits), as the time per copy: ThreadRead's own copies, counted by the unlocks that end them.
void WorkerCopies_ours(benchmark::State& state) {
    const ProcessorPair cpus = processorPair();
    const PinnedTo pinned(cpus.parent);
    const auto nanosecondsPerCopy = [] {
        const long before = countedUnlocks();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(kCountingTime);
        const double elapsed =
            std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        // No copy at all counts as one, as for the slowest of several workers.
        const long copies = countedUnlocks() - before;
        return elapsed / static_cast<double>(std::max(copies, 1L));
    };
    for (auto _ : state) {
        WorkerBlock host("copies");
        QMSharedMemory& block = host.block();
        if (!block.IsInitialized()) return state.SkipWithError("the block did not open");
        PeerProcess peer(host, cpus.child, PeerJob::Reading);  // before any thread of this process
        if (!peer.started()) return state.SkipWithError("no peer process");
        host.ownPagesAfterFork();
        block.workerThread = new std::thread([&block] {
            countUnlocksOnThisThread();
            block.ThreadRead();
        });
        state.counters["alone"] = nanosecondsPerCopy();  // the peer waits for its go
        if (!peer.go()) return state.SkipWithError("the peer did not open the block");
        state.counters["waiting"] = nanosecondsPerCopy();
        peer.stop();
        block.Destroy();
        if (!peer.finish()) return state.SkipWithError("the peer failed");
    }
}

// The same block opened again in this process, with a ThreadRead worker of its own.
class ExtraWorker {
  public:
    ExtraWorker(const WorkerBlock& host, int slot)
        : bytes_(static_cast<std::size_t>(host.size()), 0),
          block_(host.shared().c_str(), host.mutex().c_str(), QMSharedMemRead, bytes_.data(),
                 host.size()) {
        block_.workerThread = new std::thread([this, slot] {
            countUnlocksOnThisThread(slot);
            block_.ThreadRead();
        });
    }
    ~ExtraWorker() { block_.Destroy(); }
    ExtraWorker(const ExtraWorker&) = delete;
    ExtraWorker& operator=(const ExtraWorker&) = delete;

  private:
    std::vector<unsigned char> bytes_;
    QMSharedMemory block_;
};

// The copies each of `workers` workers of this process has made so far, and when.
struct CopyCounts {
    Clock::time_point when = Clock::now();
    std::vector<long> copies;
};

CopyCounts countCopies(int workers) {
    CopyCounts counts;
    for (int slot = 0; slot < workers; ++slot) counts.copies.push_back(countedUnlocks(slot));
    return counts;
}

// The slowest worker's time per copy between two counts. A worker that made no copy counts as
// one copy in the whole time, the least its time per copy can be, not as the fastest.
double slowestNanosecondsPerCopy(const CopyCounts& before, const CopyCounts& after) {
    const double elapsed =
        std::chrono::duration<double, std::nano>(after.when - before.when).count();
    long fewest = -1;
    for (std::size_t slot = 0; slot < before.copies.size(); ++slot) {
        const long copies = after.copies[slot] - before.copies[slot];
        if (fewest < 0 || copies < fewest) fewest = copies;
    }
    return elapsed / static_cast<double>(std::max(fewest, 1L));
}

// The same over kCountingTime from now.
double slowestNanosecondsPerCopy(int workers) {
    const CopyCounts before = countCopies(workers);
    std::this_thread::sleep_for(kCountingTime);
    return slowestNanosecondsPerCopy(before, countCopies(workers));
}

// A peer's wait for the mutex beside 1, 2 or 4 ThreadRead workers of one block, unpinned or all
// on two processors: its worst and 99th-percentile wait against the workers' copies. The workers
// are threads of this process, each with its own opening of the block, or each in a process of
// its own (this one's and the others' in peers); for threads, also the slowest worker's time per
// copy beside the other workers, without the peer and while it makes its timed reads back to
// back. On two processors, threads outnumber processors: the scheduler, not only the turns, then
// decides which worker runs.
void peerWaitBesideWorkers(benchmark::State& state, bool inProcesses, bool onTwoProcessors) {
    const int workers = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1)) << 20;
    for (auto _ : state) {
        std::optional<PinnedTo> crowded;
        if (onTwoProcessors) crowded.emplace(processorPair());
        WorkerBlock host(inProcesses ? "processes" : "many", size);
        QMSharedMemory& block = host.block();
        if (!block.IsInitialized()) return state.SkipWithError("the block did not open");
        // Every process before any thread of this one.
        PeerProcess peer(host, -1, PeerJob::TimedReading);
        if (!peer.started()) return state.SkipWithError("no peer process");
        std::vector<std::unique_ptr<PeerProcess>> workingPeers;
        for (int other = 1; inProcesses && other < workers; ++other) {
            workingPeers.push_back(
                std::make_unique<PeerProcess>(host, -1, PeerJob::Working, other));
            if (!workingPeers.back()->ready()) return state.SkipWithError("a worker peer failed");
        }
        host.ownPagesAfterFork();
        block.workerThread = new std::thread([&block] {
            countUnlocksOnThisThread(0);
            block.ThreadRead();
        });
        std::vector<std::unique_ptr<ExtraWorker>> extras;
        for (int slot = 1; !inProcesses && slot < workers; ++slot) {
            extras.push_back(std::make_unique<ExtraWorker>(host, slot));
        }
        // The workers' pace is taken for threads alone.
        if (!inProcesses) state.counters["alone"] = slowestNanosecondsPerCopy(workers);
        // While the peer reads: from its go until its reads come back.
        const CopyCounts beforeReading = countCopies(workers);
        const CopyTimesMark copyTimesBefore = markCopyTimes();
        if (!peer.go()) return state.SkipWithError("the peer did not open the block");
        const TimedReads reads = peer.reads();
        if (!reads.waits.empty()) countWaits(state, reads, copyTimesBefore);
        if (!inProcesses) {
            state.counters["waiting"] =
                slowestNanosecondsPerCopy(beforeReading, countCopies(workers));
        }
        extras.clear();
        workingPeers.clear();
        block.Destroy();
        if (!peer.finish() || reads.waits.empty()) return state.SkipWithError("the peer failed");
    }
}

void WorkersPeerWait_ours(benchmark::State& state) { peerWaitBesideWorkers(state, false, false); }
void WorkerProcessesPeerWait_ours(benchmark::State& state) {
    peerWaitBesideWorkers(state, true, false);
}
void WorkersOnTwoProcessorsPeerWait_ours(benchmark::State& state) {
    peerWaitBesideWorkers(state, false, true);
}

// This process's own reads on a thread of its own beside a ThreadRead worker: of this very
// block (a plain host thread), or of a peer process (a worker peer). Unpinned; the worst and
// 99th-percentile wait for the mutex against the worker's copies.
void HostReadWait(benchmark::State& state, bool workerInPeer) {
    const int size = static_cast<int>(state.range(0)) << 20;
    for (auto _ : state) {
        WorkerBlock host(workerInPeer ? "workerpeer" : "hostthread", size);
        QMSharedMemory& block = host.block();
        if (!block.IsInitialized()) return state.SkipWithError("the block did not open");
        std::unique_ptr<PeerProcess> peer;
        if (workerInPeer) {
            peer = std::make_unique<PeerProcess>(host, -1, PeerJob::Working, 0);
            if (!peer->ready()) return state.SkipWithError("the worker peer failed");
            host.ownPagesAfterFork();
        } else {
            block.workerThread = new std::thread([&block] {
                countUnlocksOnThisThread();
                block.ThreadRead();
            });
        }
        const CopyTimesMark beforeReading = markCopyTimes();
        TimedReads reads;
        std::thread reader([&] { reads = timedReads(block); });
        reader.join();
        if (!reads.waits.empty()) countWaits(state, reads, beforeReading);
        peer.reset();
        block.Destroy();
        if (reads.waits.empty()) return state.SkipWithError("no read ended");
    }
}

void HostThreadWait_ours(benchmark::State& state) { HostReadWait(state, false); }
void WorkerPeerProcessWait_ours(benchmark::State& state) { HostReadWait(state, true); }

}  // namespace

BENCHMARK(WorkerProcessesPeerWait_ours)
    ->ArgsProduct({{2, 4}, {4, 16}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HostThreadWait_ours)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerPeerProcessWait_ours)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkersPeerWait_ours)
    ->ArgsProduct({{1, 2, 4}, {4, 16}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkersOnTwoProcessorsPeerWait_ours)
    ->Args({4, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerPeerWait_ours)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerCopies_ours)->Iterations(1)->Unit(benchmark::kMillisecond);
