// The shared memory block against memcpy (the floor), memcpy under a raw robust mutex, and
// Boost.Interprocess doing the same exchange.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <benchmark/benchmark.h>
#include <immintrin.h>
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

// The buffers of a block's copy, placed as the block's are: a page-aligned shared mapping, as a
// view is, and a host buffer a cache line past a page boundary (LocalBytes).
class PlacedBuffers {
  public:
    explicit PlacedBuffers(std::size_t size) : local_(size), size_(size) {
        view_ = static_cast<unsigned char*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        if (view_ == MAP_FAILED) view_ = nullptr;
        if (view_) std::memset(view_, 0x5a, size);
    }
    ~PlacedBuffers() {
        if (view_) munmap(view_, size_);
    }
    bool mapped() const { return view_ != nullptr; }
    // Write copies into the view, Read out of it.
    unsigned char* target(bool intoView) { return intoView ? view_ : local_.data(); }
    unsigned char* source(bool intoView) { return intoView ? local_.data() : view_; }
    std::size_t size() const { return size_; }

  private:
    LocalBytes local_;
    std::size_t size_;
    unsigned char* view_ = nullptr;
};

void repMovsb(void* target, const void* source, std::size_t size) {
    asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(size) : : "memory");
}

// Whole cache lines of the target written past the caches, 32 bytes a store.
__attribute__((target("avx2"))) void streamingCopy(void* target, const void* source,
                                                   std::size_t size) {
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    std::size_t head = (64 - reinterpret_cast<std::uintptr_t>(to) % 64) % 64;
    if (head > size) head = size;
    std::memcpy(to, from, head);
    to += head;
    from += head;
    size -= head;
    for (; size >= 64; size -= 64, to += 64, from += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + 32), b);
    }
    _mm_sfence();
    std::memcpy(to, from, size);
}

// The floors of a large copy: one way of copying, between buffers placed as the block's, in the
// direction of Write (second argument 0) or Read (1).
template <void (*Copy)(void*, const void*, std::size_t)>
void copyFloor(benchmark::State& state) {
    PlacedBuffers buffers(static_cast<std::size_t>(state.range(0)));
    if (!buffers.mapped()) return state.SkipWithError("no mapping");
    const bool intoView = state.range(1) == 0;
    unsigned char* target = buffers.target(intoView);
    const unsigned char* source = buffers.source(intoView);
    for (auto _ : state) {
        Copy(target, source, buffers.size());
        benchmark::ClobberMemory();
    }
}

void memcpyCopy(void* target, const void* source, std::size_t size) {
    std::memcpy(target, source, size);
}

void SharedCopyFloor_memcpy(benchmark::State& state) { copyFloor<memcpyCopy>(state); }
void SharedCopyFloor_rep_movsb(benchmark::State& state) { copyFloor<repMovsb>(state); }
void SharedCopyFloor_streaming(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) return state.SkipWithError("no AVX2");
    copyFloor<streamingCopy>(state);
}

// A robust, process-shared mutex in a shared mapping, as the block's own lock is.
class RawRobustMutex {
  public:
    explicit RawRobustMutex(bool recursive = false) {
        void* memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        mutex_ = static_cast<pthread_mutex_t*>(memory);
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        if (recursive) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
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

// What Write() must do, as a call: lock the block's kind of mutex (robust and recursive), copy
// into the view, unlock. The loop around it is the one around Write().
class LockedCopy {
  public:
    explicit LockedCopy(std::size_t size) : buffers_(size), mutex_(true) {}
    bool mapped() const { return buffers_.mapped(); }
    __attribute__((noinline)) void write() {
        mutex_.lock();
        std::memcpy(buffers_.target(true), buffers_.source(true), buffers_.size());
        mutex_.unlock();
    }

  private:
    PlacedBuffers buffers_;
    RawRobustMutex mutex_;
};

void SharedCopy_locked_memcpy(benchmark::State& state) {
    LockedCopy copy(static_cast<std::size_t>(state.range(0)));
    if (!copy.mapped()) return state.SkipWithError("no mapping");
    AllocationCounter counter;
    for (auto _ : state) copy.write();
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

// 256 KiB, 1, 4, 16 and 64 MiB: either side of the L2 cache (1 MiB a core here) and of half the
// last-level cache (32 MiB), where the large copy's ways change.
constexpr long kLargeSizes[] = {256 << 10, 1 << 20, 4 << 20, 16 << 20, 64 << 20};

void largeSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(64)->Arg(4096);
    for (long size : kLargeSizes) benchmark->Arg(size);
}

void largeSizesBothWays(benchmark::internal::Benchmark* benchmark) {
    for (long size : kLargeSizes) benchmark->Args({size, 0})->Args({size, 1});
}

}  // namespace

BENCHMARK(SharedWrite_ours)->Apply(largeSizes);
BENCHMARK(SharedRead_ours)->Apply(largeSizes);
BENCHMARK(SharedCopy_memcpy)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(SharedCopyFloor_memcpy)->Apply(largeSizesBothWays);
BENCHMARK(SharedCopyFloor_rep_movsb)->Apply(largeSizesBothWays);
BENCHMARK(SharedCopyFloor_streaming)->Apply(largeSizesBothWays);
BENCHMARK(SharedCopy_locked_memcpy)->Arg(64)->Arg(4096);
BENCHMARK(SharedWrite_boost)->Arg(64)->Arg(1 << 20);
BENCHMARK(SharedRead_boost)->Arg(64)->Arg(1 << 20);
