// The shared memory block against memcpy (the floor), memcpy under a raw robust mutex, and
// Boost.Interprocess doing the same exchange.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "counting_allocator.h"

namespace {

using quellmoor::bench::AllocationCounter;
namespace bip = boost::interprocess;

std::string uniqueName(const char* what, long size) {
    return "quellmoor-bench-" + std::string(what) + "-" + std::to_string(getpid()) + "-" +
           std::to_string(size);
}

// A host's local buffer for an exchange, a cache line past a page boundary. A view starts on one,
// and a copy between two buffers at the same offset in their pages meets the aliasing of their
// addresses, which the floor's buffers do not.
class LocalBytes {
  public:
    explicit LocalBytes(std::size_t size) : storage_(size + kPage + kLine, 0x5a), size_(size) {}
    unsigned char* data() {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        return storage_.data() + (kPage - address % kPage) % kPage + kLine;
    }
    std::size_t size() const { return size_; }

  private:
    static constexpr std::size_t kPage = 4096, kLine = 64;
    std::vector<unsigned char> storage_;
    std::size_t size_;
};

// One block open for both directions, removed from the system when the benchmark ends.
class BenchBlock {
  public:
    explicit BenchBlock(int size)
        : shared_(uniqueName("shared", size)),
          mutex_(uniqueName("mutex", size)),
          local_(static_cast<std::size_t>(size)),
          block_(shared_.c_str(), mutex_.c_str(), QMSharedMemReadWrite, local_.data(), size) {}
    ~BenchBlock() {
        shm_unlink(("/" + shared_).c_str());
        shm_unlink(("/qm-mutex." + mutex_).c_str());
    }
    QMSharedMemory& block() { return block_; }

  private:
    std::string shared_, mutex_;
    LocalBytes local_;
    QMSharedMemory block_;
};

void SharedWrite_ours(benchmark::State& state) {
    BenchBlock shared(static_cast<int>(state.range(0)));
    if (!shared.block().IsInitialized()) return state.SkipWithError("block did not open");
    shared.block().Write();  // fault the new object's pages in, as the floor's buffers are
    AllocationCounter counter;
    for (auto _ : state) shared.block().Write();
    counter.report(state);
}

void SharedRead_ours(benchmark::State& state) {
    BenchBlock shared(static_cast<int>(state.range(0)));
    if (!shared.block().IsInitialized()) return state.SkipWithError("block did not open");
    shared.block().Write();  // fault the new object's pages in, as the floor's buffers are
    AllocationCounter counter;
    for (auto _ : state) shared.block().Read();
    counter.report(state);
}

void SharedCopy_memcpy(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    // Both buffers in one allocation, apart by a cache line more than their size, so the copy
    // does not meet the aliasing of two blocks at the same offset of a page.
    std::vector<unsigned char> storage(2 * size + 64, 0x5a);
    unsigned char* from = storage.data();
    unsigned char* to = storage.data() + size + 64;
    AllocationCounter counter;
    for (auto _ : state) {
        std::memcpy(to, from, size);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    counter.report(state);
}

// A robust, process-shared mutex in a shared mapping, as the block's own lock is.
class RawRobustMutex {
  public:
    RawRobustMutex() {
        void* memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        mutex_ = static_cast<pthread_mutex_t*>(memory);
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~RawRobustMutex() {
        pthread_mutex_destroy(mutex_);
        munmap(mutex_, sizeof(pthread_mutex_t));
    }
    void lock() {
        if (pthread_mutex_lock(mutex_) == EOWNERDEAD) pthread_mutex_consistent(mutex_);
    }
    void unlock() { pthread_mutex_unlock(mutex_); }

  private:
    pthread_mutex_t* mutex_;
};

void SharedCopy_locked_memcpy(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    // Both buffers in one allocation, apart by a cache line more than their size, so the copy
    // does not meet the aliasing of two blocks at the same offset of a page.
    std::vector<unsigned char> storage(2 * size + 64, 0x5a);
    unsigned char* from = storage.data();
    unsigned char* to = storage.data() + size + 64;
    RawRobustMutex mutex;
    AllocationCounter counter;
    for (auto _ : state) {
        mutex.lock();
        std::memcpy(to, from, size);
        mutex.unlock();
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    counter.report(state);
}

// The same exchange written with Boost.Interprocess.
class BoostExchange {
  public:
    explicit BoostExchange(std::size_t size)
        : shared_(uniqueName("boost-shared", static_cast<long>(size))),
          mutexName_(uniqueName("boost-mutex", static_cast<long>(size))),
          local_(size),
          object_(bip::open_or_create, shared_.c_str(), bip::read_write),
          mutex_(bip::open_or_create, mutexName_.c_str()) {
        object_.truncate(static_cast<bip::offset_t>(size));
        region_ = bip::mapped_region(object_, bip::read_write);
    }
    ~BoostExchange() {
        bip::shared_memory_object::remove(shared_.c_str());
        bip::named_mutex::remove(mutexName_.c_str());
    }
    void write() {
        bip::scoped_lock<bip::named_mutex> lock(mutex_);
        std::memcpy(region_.get_address(), local_.data(), local_.size());
    }
    void read() {
        bip::scoped_lock<bip::named_mutex> lock(mutex_);
        std::memcpy(local_.data(), region_.get_address(), local_.size());
    }

  private:
    std::string shared_, mutexName_;
    LocalBytes local_;
    bip::shared_memory_object object_;
    bip::named_mutex mutex_;
    bip::mapped_region region_;
};

void SharedWrite_boost(benchmark::State& state) {
    BoostExchange exchange(static_cast<std::size_t>(state.range(0)));
    AllocationCounter counter;
    for (auto _ : state) exchange.write();
    counter.report(state);
}

void SharedRead_boost(benchmark::State& state) {
    BoostExchange exchange(static_cast<std::size_t>(state.range(0)));
    AllocationCounter counter;
    for (auto _ : state) exchange.read();
    counter.report(state);
}

}  // namespace

BENCHMARK(SharedWrite_ours)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(SharedRead_ours)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(SharedCopy_memcpy)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(SharedCopy_locked_memcpy)->Arg(64)->Arg(4096);
BENCHMARK(SharedWrite_boost)->Arg(64)->Arg(1 << 20);
BENCHMARK(SharedRead_boost)->Arg(64)->Arg(1 << 20);
