// Workers take turns with a waiter. Beside 1, 2 or 4 ThreadWrite workers, each in a process of
// its own, a thread that reads back to back gets every read, and every worker's bytes show up in
// its reads. Beside 1, 2 or 4 ThreadRead workers, threads of this process, a thread that writes
// back to back gets every write, and every worker copies the writes: the workers of one process
// take their passes in a fixed order, so the last one before a read could always be the same,
// and what each copied is the sign that it made passes. The crowded cases put the waiter and the
// first worker on one processor and the other workers on a second, as a machine with fewer
// processors than busy threads does: the worker beside the waiter runs only when the waiter lets
// it. How few copies a wait spans is measured in the benchmarks; the bounds here are far beyond
// what a healthy run needs even under a sanitizer on two busy processors.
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
// A copy is looked at one byte a page, the last, and the first byte of the block.
constexpr std::size_t kPage = 4096;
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

// Whether every page of a read holds one worker's bytes: a copy that another cut short would leave
// two workers' bytes on either side of the cut. One byte a page keeps the reads back to back, as a
// host's would be; a byte-by-byte look would give the workers the time between them.
bool isWhole(const std::vector<unsigned char>& bytes) {
    for (std::size_t at = kPage - 1; at < bytes.size(); at += kPage) {
        if (bytes[at] != bytes[0]) return false;
    }
    return true;
}

// A ThreadRead worker of this process: its bytes hold the stamp of the write that it copied last.
class WorkerThread {
  public:
    explicit WorkerThread(const shmtest::UniqueNames& names)
        : bytes_(kSize, 0),
          block_(names.shared(), names.mutex(), QMSharedMemRead, bytes_.data(), kSize) {
        block_.workerThread = new std::thread([this] { block_.ThreadRead(); });
    }
    bool pinTo(int cpu) { return pinThread(block_.workerThread->native_handle(), cpu); }
    ~WorkerThread() { block_.Destroy(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool opened() { return block_.IsInitialized(); }

    // What the worker copied last, looked at under the mutex through the worker's own opening:
    // the worker copies under it, and ThreadSanitizer tells a mutex by the address that an
    // opening maps it at. The mutex is recursive, so a thread that holds it through another
    // opening takes it again at once.
    struct Copied {
        bool whole;
        unsigned char stamp;
    };
    Copied lastCopied() {
        block_.LockMutex();
        const Copied copied{isWhole(bytes_), bytes_[0]};
        block_.UnlockMutex();
        return copied;
    }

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

// What the writer saw: how many writes ended, the slowest, how many of each worker's copies were
// torn, and how often each worker had copied a write that it had not copied before.
struct Writing {
    int writes = 0;
    int torn = 0;
    Clock::duration slowest{};
    std::vector<int> newCopies;
};

bool everyWorkerCopied(const Writing& writing) {
    return std::all_of(writing.newCopies.begin(), writing.newCopies.end(),
                       [](int copies) { return copies >= kFewestSightings; });
}

// Stamps one byte a page (and the first) of `bytes`, as isWhole() reads them.
void stamp(std::vector<unsigned char>& bytes, unsigned char value) {
    bytes[0] = value;
    for (std::size_t at = kPage - 1; at < bytes.size(); at += kPage) bytes[at] = value;
}

// Each write, under the mutex: looks at what every worker copied since the last one, then writes
// a new stamp, 1 to 255 in turn.
Writing writeBackToBack(QMSharedMemory& writer, std::vector<unsigned char>& bytes,
                        const std::vector<std::unique_ptr<WorkerThread>>& workers) {
    Writing writing;
    writing.newCopies.assign(workers.size(), 0);
    std::vector<unsigned char> lastSeen(workers.size(), 0);
    const auto giveUp = Clock::now() + kReadingTime;
    while (writing.writes < kMostReads && Clock::now() < giveUp &&
           (writing.writes < kReads || !everyWorkerCopied(writing))) {
        const auto start = Clock::now();
        writer.LockMutex();
        writing.slowest = std::max(writing.slowest, Clock::now() - start);
        for (std::size_t worker = 0; worker < workers.size(); ++worker) {
            const WorkerThread::Copied copied = workers[worker]->lastCopied();
            if (!copied.whole) ++writing.torn;
            if (copied.stamp != lastSeen[worker]) ++writing.newCopies[worker];
            lastSeen[worker] = copied.stamp;
        }
        stamp(bytes, static_cast<unsigned char>(writing.writes % 255 + 1));
        writer.WriteUnsafe();
        writer.UnlockMutex();
        ++writing.writes;
    }
    return writing;
}

class WorkerTurnsTable : public ::testing::TestWithParam<TurnsCase> {
  protected:
    void SetUp() override {
        if (GetParam().crowded && crowding.first < 0)
            GTEST_SKIP() << "this process cannot tell its processors";
    }

    shmtest::UniqueNames names;
    const Crowding crowding = Crowding::ofThisProcess();
};

using WorkerProcessTurnsTable = WorkerTurnsTable;
using WorkerThreadTurnsTable = WorkerTurnsTable;

TEST_P(WorkerProcessTurnsTable, AReaderGetsEveryReadAndEveryWorkerMakesPasses) {
    const TurnsCase turns = GetParam();
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory reader(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    ASSERT_TRUE(reader.IsInitialized());
    std::vector<std::unique_ptr<shmtest::PeerProcess>> peers;
    for (int id = 1; id <= turns.workers; ++id) {
        peers.push_back(std::make_unique<shmtest::PeerProcess>(
            std::vector<std::string>{"write-worker", names.shared(), names.mutex(),
                                     std::to_string(kSize), std::to_string(id)}));
        ASSERT_EQ(peers.back()->readLine(), "working");
        if (turns.crowded) {
            ASSERT_TRUE(pinProcess(peers.back()->pid(), crowding.forWorker(id)));
        }
    }

    auto reading = std::async(std::launch::async, [&] {
        if (turns.crowded) pinThread(pthread_self(), crowding.first);
        return readBackToBack(reader, bytes, turns.workers);
    });
    // A read that never returns fails the test; stopping the workers then lets it end.
    const bool ended = reading.wait_for(kReadingTime + 10s) == std::future_status::ready;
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

TEST_P(WorkerThreadTurnsTable, AWriterGetsEveryWriteAndEveryWorkerCopiesThem) {
    const TurnsCase turns = GetParam();
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory writer(names.shared(), names.mutex(), QMSharedMemWrite, bytes.data(), kSize);
    ASSERT_TRUE(writer.IsInitialized());
    std::vector<std::unique_ptr<WorkerThread>> workers;
    for (int id = 1; id <= turns.workers; ++id) {
        workers.push_back(std::make_unique<WorkerThread>(names));
        ASSERT_TRUE(workers.back()->opened());
        if (turns.crowded) {
            ASSERT_TRUE(workers.back()->pinTo(crowding.forWorker(id)));
        }
    }

    auto writing = std::async(std::launch::async, [&] {
        if (turns.crowded) pinThread(pthread_self(), crowding.first);
        return writeBackToBack(writer, bytes, workers);
    });
    // A write that never returns fails the test; stopping the workers then lets it end.
    const bool ended = writing.wait_for(kReadingTime + 10s) == std::future_status::ready;
    if (!ended) workers.clear();
    ASSERT_TRUE(ended) << "a write never returned";
    const Writing seen = writing.get();
    workers.clear();

    EXPECT_GE(seen.writes, kFewestReads);
    EXPECT_EQ(seen.torn, 0);
    EXPECT_LE(seen.slowest, kMostPerRead)
        << std::chrono::duration_cast<std::chrono::milliseconds>(seen.slowest).count() << " ms";
    for (int worker = 0; worker < turns.workers; ++worker) {
        EXPECT_GE(seen.newCopies[static_cast<std::size_t>(worker)], kFewestSightings)
            << "worker " << worker + 1;
    }
}

std::string caseName(const ::testing::TestParamInfo<TurnsCase>& info) { return nameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(Workers, WorkerProcessTurnsTable,
                         ::testing::Values(TurnsCase{1, true}, TurnsCase{2, true},
                                           TurnsCase{4, true}, TurnsCase{2, true, true},
                                           TurnsCase{4, true, true}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Workers, WorkerThreadTurnsTable,
                         ::testing::Values(TurnsCase{1, false}, TurnsCase{2, false},
                                           TurnsCase{4, false}, TurnsCase{1, false, true},
                                           TurnsCase{2, false, true}, TurnsCase{4, false, true}),
                         caseName);

}  // namespace
