// Workers take turns with a waiter: beside 1, 2 or 4 ThreadWrite workers, as threads of this
// process or each in a process of its own, a thread that reads back to back gets every read, and
// every worker's bytes show up in its reads, so every worker made passes while it waited. The
// crowded cases put the reader and the first worker on one processor and the other workers on a
// second, as a machine with fewer processors than busy threads does: the worker beside the reader
// runs only when the reader lets it. How few copies a read waits is measured in the benchmarks;
// the bounds here are far beyond what a healthy run needs even under a sanitizer on two busy
// processors.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "shm_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSize = 256 << 10;
// The reader reads at least kReads times, and on until every worker's bytes came in
// kFewestSightings reads (a fair share is a quarter of them or more), or kMostReads reads, or
// kReadingTime, whichever comes first: a busy machine that runs a worker late still passes.
// Under ThreadSanitizer on two busy processors a read took 150 ms, about 130 reads in the time;
// a reader kept waiting for seconds at a time gets fewer than kFewestReads. In a Release build a
// read takes a few microseconds, so kMostReads is a few seconds of reading there: four workers on
// two processors do not share the passes evenly, and the one that gets fewest still shows.
constexpr int kReads = 400;
constexpr int kFewestReads = 10;
constexpr int kMostReads = 1000000;
constexpr int kFewestSightings = 4;
constexpr auto kReadingTime = 20s;
constexpr auto kMostPerRead = 5s;

struct TurnsCase {
    int workers;
    bool inProcesses;
    bool crowded = false;
};

std::string nameOf(const TurnsCase& turns) {
    return std::to_string(turns.workers) + (turns.inProcesses ? "InProcesses" : "Threads") +
           (turns.crowded ? "Crowded" : "");
}

// The processor that the reader and the first worker share in a crowded case, and the one that
// the other workers share: the first two this process may run on (one, on a machine of one).
struct Crowding {
    int first = -1;
    int second = -1;

    static Crowding ofThisProcess() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        Crowding crowding;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return crowding;
        for (int cpu = 0; cpu < CPU_SETSIZE && crowding.second < 0; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) continue;
            (crowding.first < 0 ? crowding.first : crowding.second) = cpu;
        }
        if (crowding.second < 0) crowding.second = crowding.first;
        return crowding;
    }
    int forWorker(int id) const { return id == 1 ? first : second; }
};

cpu_set_t onlyProcessor(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

bool pinThread(pthread_t thread, int cpu) {
    const cpu_set_t set = onlyProcessor(cpu);
    return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

// Every thread of a peer process, as it has them once it said it works.
bool pinProcess(pid_t pid, int cpu) {
    const cpu_set_t set = onlyProcessor(cpu);
    bool pinned = true;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        pinned = sched_setaffinity(thread, sizeof set, &set) == 0 && pinned;
    }
    return pinned && !error;
}

void PrintTo(const TurnsCase& turns, std::ostream* out) { *out << nameOf(turns); }

// A ThreadWrite worker of this process whose bytes all hold its id.
class WorkerThread {
  public:
    WorkerThread(const shmtest::UniqueNames& names, unsigned char id)
        : bytes_(kSize, id),
          block_(names.shared(), names.mutex(), QMSharedMemWrite, bytes_.data(), kSize) {
        block_.workerThread = new std::thread([this] { block_.ThreadWrite(); });
    }
    bool pinTo(int cpu) { return pinThread(block_.workerThread->native_handle(), cpu); }
    ~WorkerThread() { block_.Destroy(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool opened() { return block_.IsInitialized(); }

  private:
    std::vector<unsigned char> bytes_;
    QMSharedMemory block_;
};

// What the reader saw: how many reads ended, the slowest, and how often each id's bytes came.
struct Reading {
    int reads = 0;
    int torn = 0;
    Clock::duration slowest{};
    std::vector<int> sightings = std::vector<int>(256, 0);
};

bool everyWorkerSeen(const Reading& reading, int workers) {
    for (int id = 1; id <= workers; ++id) {
        if (reading.sightings[id] < kFewestSightings) return false;
    }
    return true;
}

// Whether every page of a read holds one worker's bytes: a copy that another cut short would leave
// two workers' bytes on either side of the cut. One byte a page keeps the reads back to back, as a
// host's would be; a byte-by-byte look would give the workers the time between them.
bool isWhole(const std::vector<unsigned char>& bytes) {
    constexpr std::size_t kPage = 4096;
    for (std::size_t at = kPage - 1; at < bytes.size(); at += kPage) {
        if (bytes[at] != bytes[0]) return false;
    }
    return true;
}

Reading readBackToBack(QMSharedMemory& reader, std::vector<unsigned char>& bytes, int workers) {
    Reading reading;
    const auto giveUp = Clock::now() + kReadingTime;
    while (reading.reads < kMostReads && Clock::now() < giveUp &&
           (reading.reads < kReads || !everyWorkerSeen(reading, workers))) {
        const auto start = Clock::now();
        reader.Read();
        reading.slowest = std::max(reading.slowest, Clock::now() - start);
        ++reading.reads;
        if (!isWhole(bytes)) ++reading.torn;
        ++reading.sightings[bytes[0]];
    }
    return reading;
}

class WorkerTurnsTable : public ::testing::TestWithParam<TurnsCase> {
  protected:
    shmtest::UniqueNames names;
};

TEST_P(WorkerTurnsTable, AReaderGetsEveryReadAndEveryWorkerMakesPasses) {
    const TurnsCase turns = GetParam();
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory reader(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    ASSERT_TRUE(reader.IsInitialized());

    const Crowding crowding = Crowding::ofThisProcess();
    if (turns.crowded && crowding.first < 0)
        GTEST_SKIP() << "this process cannot tell its processors";
    std::vector<std::unique_ptr<shmtest::PeerProcess>> peers;
    std::vector<std::unique_ptr<WorkerThread>> threads;
    for (int id = 1; id <= turns.workers; ++id) {
        if (turns.inProcesses) {
            peers.push_back(std::make_unique<shmtest::PeerProcess>(
                std::vector<std::string>{"write-worker", names.shared(), names.mutex(),
                                         std::to_string(kSize), std::to_string(id)}));
            ASSERT_EQ(peers.back()->readLine(), "working");
            if (turns.crowded) {
                ASSERT_TRUE(pinProcess(peers.back()->pid(), crowding.forWorker(id)));
            }
        } else {
            threads.push_back(
                std::make_unique<WorkerThread>(names, static_cast<unsigned char>(id)));
            ASSERT_TRUE(threads.back()->opened());
            if (turns.crowded) {
                ASSERT_TRUE(threads.back()->pinTo(crowding.forWorker(id)));
            }
        }
    }

    auto reading = std::async(std::launch::async, [&] {
        if (turns.crowded) pinThread(pthread_self(), crowding.first);
        return readBackToBack(reader, bytes, turns.workers);
    });
    // A read that never returns fails the test; stopping the workers then lets it end.
    const bool ended = reading.wait_for(kReadingTime + 10s) == std::future_status::ready;
    threads.clear();
    for (auto& peer : peers) {
        peer->interrupt();
        EXPECT_EQ(peer->readLine(), "done");
        EXPECT_EQ(peer->waitForExit(), 0);
    }
    ASSERT_TRUE(ended) << "a read never returned";
    const Reading seen = reading.get();

    EXPECT_GE(seen.reads, kFewestReads);
    EXPECT_EQ(seen.torn, 0);
    EXPECT_LE(seen.slowest, kMostPerRead)
        << std::chrono::duration_cast<std::chrono::milliseconds>(seen.slowest).count() << " ms";
    for (int id = 1; id <= turns.workers; ++id) {
        EXPECT_GE(seen.sightings[id], kFewestSightings) << "worker " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(WorkersAndProcesses, WorkerTurnsTable,
                         ::testing::Values(TurnsCase{1, false}, TurnsCase{2, false},
                                           TurnsCase{4, false}, TurnsCase{1, true},
                                           TurnsCase{2, true}, TurnsCase{4, true},
                                           TurnsCase{1, false, true}, TurnsCase{2, false, true},
                                           TurnsCase{4, false, true}, TurnsCase{2, true, true},
                                           TurnsCase{4, true, true}),
                         [](const ::testing::TestParamInfo<TurnsCase>& info) {
                             return nameOf(info.param);
                         });

}  // namespace
