// The scope profiler against the floor of its work and a plain report writer.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <QuellmoorCommon/profile/detail/report_line.h>
#include <benchmark/benchmark.h>
#include <microprofile.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "counting_allocator.h"

namespace {

using quellmoor::bench::AllocationCounter;

constexpr int kScopesPerBatch = 1000;  // below the 2000 that make a scope end save; bench/run
                                       // divides by it
// Per thread when 8 end scopes at once: a clear after each batch keeps the store below 2000.
constexpr int kScopesPerThreadBatch = 200;
constexpr int kThreads = 8;

// The calling thread's processor time, in seconds: what its own work cost, whatever other
// threads and processes do.
double threadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double monotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string nameOfLength(int length) { return std::string(static_cast<std::size_t>(length), 'n'); }

// Times batches of scopes by hand, so emptying the store between batches stays out of the time.
// One iteration is a batch; bench/run reports it per scope.
template <typename Body, typename Reset>
void timeBatches(benchmark::State& state, Body body, Reset reset) {
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = quellmoor::bench::allocationCount();
        const double start = threadSeconds();
        for (int i = 0; i < kScopesPerBatch; ++i) body();
        const double end = threadSeconds();
        allocations += quellmoor::bench::allocationCount() - before;
        state.SetIterationTime(end - start);
        reset();
    }
    state.counters["allocations"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void ProfileScope_ours(benchmark::State& state) {
    const std::string name = nameOfLength(static_cast<int>(state.range(0)));
    QMPROFILE_CLEAR();
    timeBatches(
        state, [&] { QMProfileScope scope(name); }, [] { QMPROFILE_CLEAR(); });
}

// The threads of a benchmark wait for each other by looking, not sleeping, so that they leave
// together and their batches overlap.
class Meeting {
  public:
    explicit Meeting(int threads) : threads_(threads) {}
    void meet() {
        const std::uint64_t round = round_.load();
        if (arrived_.fetch_add(1) + 1 == threads_) {
            arrived_.store(0);
            round_.fetch_add(1);
            return;
        }
        while (round_.load() == round) std::this_thread::yield();
    }

  private:
    const int threads_;
    std::atomic<int> arrived_{0};
    std::atomic<std::uint64_t> round_{0};
};

Meeting meeting(kThreads);

// One thread's batches of scopes, each timed by hand, `between` them untimed. The counter "scope"
// is each thread's own processor time per scope, averaged over the threads.
template <typename Scope, typename Between>
void timeThreadBatches(benchmark::State& state, Scope scope, Between between) {
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (int i = 0; i < kScopesPerThreadBatch; ++i) scope();
        const double spent = threadSeconds() - start;
        seconds += spent;
        state.SetIterationTime(spent);
        between();
    }
    const double scopes = static_cast<double>(state.iterations()) * kScopesPerThreadBatch;
    state.counters["scope"] =
        benchmark::Counter(seconds * 1e9 / scopes, benchmark::Counter::kAvgThreads);
}

// Each of 8 threads ends its own scopes, all into the one store, at once. Between batches the
// threads meet: one clears the store while the others wait, then each ends one scope untimed,
// which deletes the records the clear handed back to it. So, as for the scope on one thread, a
// batch's time holds the scopes' own work and none of a clear's.
void ProfileScope_threads(benchmark::State& state) {
    const std::string name = nameOfLength(6);
    timeThreadBatches(
        state, [&] { QMProfileScope scope(name); },
        [&] {
            meeting.meet();
            if (state.thread_index() == 0) QMPROFILE_CLEAR();
            meeting.meet();
            QMProfileScope scope(name);
        });
}

// For context: the same, each thread clearing the store after each of its batches, whenever that
// is. The clears then land among the other threads' scopes: a batch's time holds the deletion of
// records the others' clears handed back to this thread and the waits while they walk its buffer.
void ProfileScope_threads_clearing(benchmark::State& state) {
    const std::string name = nameOfLength(6);
    timeThreadBatches(
        state, [&] { QMProfileScope scope(name); }, [] { QMPROFILE_CLEAR(); });
}

// What a scope must do: copy the name and read the clock when it starts; allocate a record, read
// the clock again and store the record when it ends. Its start and end are calls that are not
// inlined, as a scope's constructor and destructor are calls into the library; the clock is
// clock_gettime, called directly.
class FloorScope {
  public:
    [[gnu::noinline]] FloorScope(const std::string& name, std::vector<QMProfileScopeData*>& store)
        : name_(name), start_(monotonicSeconds()), store_(store) {}
    [[gnu::noinline]] ~FloorScope() {
        QMProfileScopeData* record = new QMProfileScopeData(name_);
        record->duration = monotonicSeconds() - start_;
        store_.push_back(record);
    }

  private:
    std::string name_;
    double start_;
    std::vector<QMProfileScopeData*>& store_;
};

void ProfileScope_floor(benchmark::State& state) {
    const std::string name = nameOfLength(static_cast<int>(state.range(0)));
    std::vector<QMProfileScopeData*> store;
    store.reserve(kScopesPerBatch);
    timeBatches(
        state, [&] { FloorScope scope(name, store); },
        [&] {
            for (QMProfileScopeData* record : store) delete record;
            store.clear();
        });
}

// The least a store shared by threads needs, for context: the floor's scope into a store of the
// thread's own, plus one shared count bumped per scope end, as a save at the 2000th record across
// all threads needs. On 8 threads at once that one shared cache line sets the pace.
std::atomic<std::uint64_t> sharedCount{0};

class SharedCountFloorScope : public FloorScope {
  public:
    using FloorScope::FloorScope;
    [[gnu::noinline]] ~SharedCountFloorScope() { sharedCount.fetch_add(1); }
};

// Each thread's floor scopes into a store of its own.
template <typename Scope>
void timeThreadsFloor(benchmark::State& state) {
    const std::string name = nameOfLength(6);
    std::vector<QMProfileScopeData*> store;
    store.reserve(kScopesPerThreadBatch);
    timeThreadBatches(
        state, [&] { Scope scope(name, store); },
        [&] {
            for (QMProfileScopeData* record : store) delete record;
            store.clear();
        });
}

void ProfileScope_shared_count_floor(benchmark::State& state) {
    timeThreadsFloor<SharedCountFloorScope>(state);
}

// For context: the floor alone on 8 threads at once, nothing shared: what running 8 at once costs
// the machine itself.
void ProfileScope_threads_floor(benchmark::State& state) { timeThreadsFloor<FloorScope>(state); }

// For context: MicroProfile's CPU scope, enabled, its frame flipped between batches.
void ProfileScope_microprofile(benchmark::State& state) {
    static const bool registered = [] {  // once per thread: the benchmark runs more than once
        MicroProfileOnThreadCreate("bench");
        MicroProfileSetEnableAllGroups(true);
        return true;
    }();
    benchmark::DoNotOptimize(registered);
    MicroProfileFlip(nullptr);
    timeBatches(
        state, [] { MICROPROFILE_SCOPEI("bench", "Update", 0xff00ff); },
        [] { MicroProfileFlip(nullptr); });
}

constexpr int kRecordsPerSave = 2000;

// The 2000th scope end saves: the store holds 1999 records, the timed end adds one and writes all.
void ProfileSave_ours(benchmark::State& state) {
    const std::string name = "Update";
    QMPROFILE_CLEAR();
    AllocationCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("qmprofile.txt");
        for (int i = 0; i < kRecordsPerSave - 1; ++i) QMProfileScope scope(name);
        const double start = threadSeconds();
        { QMProfileScope scope(name); }
        state.SetIterationTime(threadSeconds() - start);
        state.ResumeTiming();
    }
    counter.report(state);
}

// A report line as the floor writes it: std::to_chars in the stream's default form (%g, six
// significant digits).
char* toCharsLine(char* at, const std::string& name, double seconds) {
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    std::memcpy(at, " : ", 3);
    at = std::to_chars(at + 3, at + 3 + quellmoor::kReportMillisecondsRoom, seconds * 1000.0,
                       std::chars_format::general, 6)
             .ptr;
    *at++ = '\n';
    return at;
}

// The floor of that save: the same 2000 lines formatted into one buffer by `writeLine`, one open
// for appending, one write, one close, and the 2000 records deleted.
template <typename WriteLine>
void timeFloorSaves(benchmark::State& state, WriteLine writeLine) {
    std::vector<QMProfileScopeData*> records;
    AllocationCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("floor-report.txt");
        for (int i = 0; i < kRecordsPerSave; ++i) {
            records.push_back(new QMProfileScopeData("Update"));
            // Of the order of an empty scope's, as the saves timed beside it hold.
            records.back()->duration = (60 + i % 50) * 1e-9;
        }
        const double start = threadSeconds();
        std::vector<char> text(records.size() * quellmoor::reportLineRoom(records[0]->name.size()));
        char* at = text.data();
        for (const QMProfileScopeData* record : records) {
            at = writeLine(at, record->name, record->duration);
        }
        const int fd = open("floor-report.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(
            write(fd, text.data(), static_cast<std::size_t>(at - text.data())));
        close(fd);
        for (QMProfileScopeData* record : records) delete record;
        records.clear();
        state.SetIterationTime(threadSeconds() - start);
        state.ResumeTiming();
    }
    counter.report(state);
}

void ProfileSave_floor(benchmark::State& state) { timeFloorSaves(state, toCharsLine); }

// For context: the floor with the library's own line writer, quicker than std::to_chars for a
// profile's values, so that the row shows what the rest of the save costs.
void ProfileSave_floor_library_lines(benchmark::State& state) {
    timeFloorSaves(state, [](char* at, const std::string& name, double seconds) {
        return quellmoor::writeReportLine(at, name, seconds);
    });
}

void ProfileSave_ofstream(benchmark::State& state) {
    std::vector<std::pair<std::string, double>> lines(kRecordsPerSave, {"Update", 0.0123});
    AllocationCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("plain-report.txt");
        const double start = threadSeconds();
        {
            std::ofstream report("plain-report.txt", std::ios::out | std::ios::app);
            for (const auto& line : lines)
                report << line.first << " : " << line.second * 1000.0 << std::endl;
        }
        state.SetIterationTime(threadSeconds() - start);
        state.ResumeTiming();
    }
    counter.report(state);
}

}  // namespace

BENCHMARK(ProfileScope_ours)->Arg(6)->Arg(40)->UseManualTime();
BENCHMARK(ProfileScope_floor)->Arg(6)->Arg(40)->UseManualTime();
BENCHMARK(ProfileScope_microprofile)->UseManualTime();
BENCHMARK(ProfileScope_threads)->Threads(kThreads)->UseManualTime();
BENCHMARK(ProfileScope_threads_clearing)->Threads(kThreads)->UseManualTime();
BENCHMARK(ProfileScope_shared_count_floor)->Threads(kThreads)->UseManualTime();
BENCHMARK(ProfileScope_threads_floor)->Threads(kThreads)->UseManualTime();
BENCHMARK(ProfileSave_ours)->UseManualTime();
BENCHMARK(ProfileSave_floor)->UseManualTime();
BENCHMARK(ProfileSave_floor_library_lines)->UseManualTime();
BENCHMARK(ProfileSave_ofstream)->UseManualTime();
