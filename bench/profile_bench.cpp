// The scope profiler against the floor of its work and a plain report writer.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <benchmark/benchmark.h>
#include <microprofile.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "counting_allocator.h"

namespace {

using quellmoor::bench::AllocationCounter;

// The calling thread's CPU time in seconds: a preempted thread's wait stays out of it.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

constexpr int kScopesPerBatch = 1000;  // below the 2000 that make a scope end save; bench/run
                                       // divides by it

std::string nameOfLength(int length) { return std::string(static_cast<std::size_t>(length), 'n'); }

// Times batches of scopes by hand, in thread CPU time, so emptying the store between batches stays
// out of the time. One iteration is a batch; bench/run reports it per scope.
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

// What a scope must do: copy the name and read the clock when it starts; allocate a record, read
// the clock again and store the record when it ends. Its start and end are calls that are not
// inlined, as a scope's constructor and destructor are calls into the library.
class FloorScope {
  public:
    [[gnu::noinline]] FloorScope(const std::string& name, std::vector<QMProfileScopeData*>& store)
        : name_(name), start_(SystemTime::GetInSeconds()), store_(store) {}
    [[gnu::noinline]] ~FloorScope() {
        QMProfileScopeData* record = new QMProfileScopeData(name_);
        record->duration = SystemTime::GetInSeconds() - start_;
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
        state.ResumeTiming();
        { QMProfileScope scope(name); }
    }
    counter.report(state);
}

void ProfileSave_ofstream(benchmark::State& state) {
    std::vector<std::pair<std::string, double>> lines(kRecordsPerSave, {"Update", 0.0123});
    AllocationCounter counter;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("plain-report.txt");
        state.ResumeTiming();
        std::ofstream report("plain-report.txt", std::ios::out | std::ios::app);
        for (const auto& line : lines)
            report << line.first << " : " << line.second * 1000.0 << std::endl;
    }
    counter.report(state);
}

}  // namespace

BENCHMARK(ProfileScope_ours)->Arg(6)->Arg(40)->UseManualTime();
BENCHMARK(ProfileScope_floor)->Arg(6)->Arg(40)->UseManualTime();
BENCHMARK(ProfileScope_microprofile)->UseManualTime();
BENCHMARK(ProfileSave_ours);
BENCHMARK(ProfileSave_ofstream);
