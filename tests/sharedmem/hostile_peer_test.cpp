// A peer's bytes never lengthen a wait beyond the mutex being held: whatever it writes into the
// waiter word, the tag or the header of the mutex object, or into the shared bytes, WaitMutex
// still gives up, Destroy still returns, Read still copies once the mutex is free and a watch
// still stops on Ctrl-C.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shm_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using quellmoor::sharedmem::kMutexObjectSize;
using quellmoor::sharedmem::MutexObject;
using std::chrono::milliseconds;

constexpr std::size_t kWaiterAt = offsetof(MutexObject, waiterSince);
constexpr std::size_t kTagAt = offsetof(MutexObject, pidNamespace);
constexpr std::size_t kMutexAt = offsetof(MutexObject, mutex);

constexpr int kSize = 64 << 10;
// What a call may take here: its documented 16 ms (or the time the mutex is held) many times
// over, so that a slow sanitizer build on two processors passes; an unbounded wait does not.
constexpr auto kBound = std::chrono::seconds(2);
constexpr auto kWriterPause = std::chrono::microseconds(200);

// The waiter word's value that makes every other thread leave a free mutex: "a single
// acquisition began waiting now, and a worker pass has gone before it".
std::uint16_t freshAnnouncement() {
    using namespace quellmoor::sharedmem;
    return static_cast<std::uint16_t>(waiterMillisecondsNow() | kWaiterSingleBit |
                                      kWaiterPassedBit);
}

// A worker pass's announcement of now (never 0): the threads that did not wait behind a single
// acquisition leave a free mutex to it.
std::uint16_t freshWorkerAnnouncement() {
    using namespace quellmoor::sharedmem;
    const std::uint16_t now = waiterMillisecondsNow();
    return now != 0 ? now : static_cast<std::uint16_t>(1u << kWaiterMillisecondShift);
}

// The object at shm_open path `path`, mapped on its own as another process would see it.
class ForeignMapping {
  public:
    ForeignMapping(const std::string& path, std::size_t size) : size_(size) {
        const int descriptor = shm_open(path.c_str(), O_RDWR, 0);
        if (descriptor < 0) return;
        void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        close(descriptor);
        if (bytes != MAP_FAILED) bytes_ = static_cast<unsigned char*>(bytes);
    }
    ~ForeignMapping() {
        if (bytes_ != nullptr) munmap(bytes_, size_);
    }
    ForeignMapping(const ForeignMapping&) = delete;
    ForeignMapping& operator=(const ForeignMapping&) = delete;

    unsigned char* bytes() const { return bytes_; }

    void store16(std::size_t offset, std::uint16_t value) {
        __atomic_store_n(reinterpret_cast<std::uint16_t*>(bytes_ + offset), value,
                         __ATOMIC_RELAXED);
    }

  private:
    unsigned char* bytes_ = nullptr;
    std::size_t size_;
};

// One kind of hostile peer: what it writes, every 0.2 ms, into the mutex object and the bytes.
struct HostileWriter {
    const char* what;
    std::function<void(ForeignMapping& mutex, ForeignMapping& shared, std::mt19937& random)> write;
};

const std::vector<HostileWriter>& hostileWriters() {
    static const std::vector<HostileWriter> writers = {
        {"a fresh announcement each time",
         [](ForeignMapping& mutex, ForeignMapping&, std::mt19937&) {
             mutex.store16(kWaiterAt, freshAnnouncement());
         }},
        {"a fresh worker's announcement each time, that no worker stands behind",
         [](ForeignMapping& mutex, ForeignMapping&, std::mt19937&) {
             mutex.store16(kWaiterAt, freshWorkerAnnouncement());
         }},
        {"one announcement, frozen",
         [](ForeignMapping& mutex, ForeignMapping&, std::mt19937&) {
             static const std::uint16_t frozen = freshAnnouncement();
             mutex.store16(kWaiterAt, frozen);
         }},
        {"random flips of the header and the bytes",
         [](ForeignMapping& mutex, ForeignMapping& shared, std::mt19937& random) {
             // Words of the header (magic, size, ready, waiter, tag); the pthread mutex after it
             // is the mutex itself.
             mutex.store16(2 * (random() % (kMutexAt / 2)), static_cast<std::uint16_t>(random()));
             shared.bytes()[random() % kSize] ^= static_cast<unsigned char>(1u << (random() % 8));
         }},
        {"garbage in the waiter word and the tag",
         [](ForeignMapping& mutex, ForeignMapping&, std::mt19937& random) {
             mutex.store16(kWaiterAt, static_cast<std::uint16_t>(random() | 0x8000));
             mutex.store16(kTagAt, 0xFFFF);
         }},
    };
    return writers;
}

// A block, the hostile peer writing beside it on a thread of its own, and a thread that holds
// the mutex when asked to.
class HostileScene {
  public:
    explicit HostileScene(const HostileWriter& writer, bool writeAtOnce = true)
        : writer(writer),
          block_(names_.shared(), names_.mutex(), QMSharedMemReadWrite, bytes_.data(), kSize),
          mutexObject_(shmtest::mutexObjectPath(names_.mutex()), kMutexObjectSize),
          sharedObject_(shmtest::sharedObjectPath(names_.shared()), kSize) {
        if (writeAtOnce) startWriting();
    }
    ~HostileScene() {
        stopWriting();
        releaseHolder();
        block_.Destroy();
    }
    HostileScene(const HostileScene&) = delete;
    HostileScene& operator=(const HostileScene&) = delete;

    const HostileWriter& writer;

    void startWriting() {
        if (!ready() || writer_.joinable()) return;
        writer_ = std::thread([this] {
            std::mt19937 random(20);
            while (!stopWriting_.load()) {
                writer.write(mutexObject_, sharedObject_, random);
                std::this_thread::sleep_for(kWriterPause);
            }
        });
    }

    bool ready() const {
        return block_.mutexHandle != nullptr && mutexObject_.bytes() != nullptr &&
               sharedObject_.bytes() != nullptr;
    }
    QMSharedMemory& block() { return block_; }
    const shmtest::UniqueNames& names() const { return names_; }
    std::vector<unsigned char>& bytes() { return bytes_; }

    void stopWriting() {
        stopWriting_.store(true);
        if (writer_.joinable()) writer_.join();
    }

    // Another thread of the host takes the mutex and keeps it until releaseHolder.
    void holdOnAnotherThread() {
        std::promise<void> held;
        holder_ = std::thread([this, &held] {
            block_.LockMutex();
            held.set_value();
            std::unique_lock<std::mutex> lock(holderLock_);
            holderWake_.wait(lock, [this] { return releaseHolder_; });
            block_.UnlockMutex();
        });
        held.get_future().wait();
    }
    void releaseHolder() {
        {
            const std::lock_guard<std::mutex> lock(holderLock_);
            releaseHolder_ = true;
        }
        holderWake_.notify_all();
        if (holder_.joinable()) holder_.join();
    }

  private:
    shmtest::UniqueNames names_;
    std::vector<unsigned char> bytes_ = std::vector<unsigned char>(kSize, 0x3A);
    QMSharedMemory block_;
    ForeignMapping mutexObject_;
    ForeignMapping sharedObject_;
    std::atomic<bool> stopWriting_{false};
    std::thread writer_;
    std::thread holder_;
    std::mutex holderLock_;
    std::condition_variable holderWake_;
    bool releaseHolder_ = false;
};

// Runs `call` on a thread of its own and gives back how long it took, or kBound's worth more
// when it had not returned by then. A call that hangs only while the peer writes then returns
// once the scene stops the writer, so the test can end.
Clock::duration timeWithin(HostileScene& scene, const std::function<void()>& call) {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    Clock::duration took{};
    std::thread runner([&] {
        const auto start = Clock::now();
        call();
        const std::lock_guard<std::mutex> guard(lock);
        took = Clock::now() - start;
        finished = true;
        done.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> guard(lock);
        inTime = done.wait_for(guard, kBound, [&] { return finished; });
    }
    if (!inTime) scene.stopWriting();
    runner.join();
    return inTime ? took : kBound + took;
}

std::string millisecondsOf(Clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<milliseconds>(duration).count()) + " ms";
}

// Every case runs its calls for a while, bounded by time and count, so a fast machine checks
// many calls and a slow one still ends.
constexpr int kCalls = 25;
constexpr auto kCallingTime = milliseconds(500);

template <typename Call>
void repeatCalls(Call&& call) {
    const auto giveUp = Clock::now() + kCallingTime;
    for (int i = 0; i < kCalls && Clock::now() < giveUp && !::testing::Test::HasFailure(); ++i) {
        call(i);
    }
}

TEST(HostilePeer, WaitMutexTakesAFreeMutexAndGivesUpOnAHeldOne) {
    for (const HostileWriter& writer : hostileWriters()) {
        SCOPED_TRACE(writer.what);
        HostileScene scene(writer);
        ASSERT_TRUE(scene.ready());
        repeatCalls([&](int) {
            bool acquired = false;
            // The thread that took the mutex gives it back.
            const auto took = timeWithin(scene, [&] {
                acquired = scene.block().WaitMutex();
                if (acquired) scene.block().UnlockMutex();
            });
            EXPECT_TRUE(took < kBound) << "WaitMutex on a free mutex took " << millisecondsOf(took);
            EXPECT_TRUE(acquired) << "the mutex was free";
        });
        scene.holdOnAnotherThread();
        repeatCalls([&](int) {
            bool acquired = true;
            const auto took = timeWithin(scene, [&] { acquired = scene.block().WaitMutex(); });
            EXPECT_TRUE(took < kBound) << "WaitMutex on a held mutex took " << millisecondsOf(took);
            EXPECT_FALSE(acquired) << "another thread holds the mutex";
        });
    }
}

TEST(HostilePeer, DestroyEndsTheWorkerWhetherOrNotTheMutexIsHeld) {
    for (const HostileWriter& writer : hostileWriters()) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(writer.what) + (held ? ", mutex held" : ", mutex free"));
            HostileScene scene(writer);
            ASSERT_TRUE(scene.ready());
            QMSharedMemory& block = scene.block();
            block.workerThread = new std::thread([&block] { block.ThreadRead(); });
            std::this_thread::sleep_for(milliseconds(20));  // the worker is at its passes
            if (held) scene.holdOnAnotherThread();
            const auto took = timeWithin(scene, [&] { block.Destroy(); });
            EXPECT_TRUE(took < kBound) << "Destroy took " << millisecondsOf(took);
            EXPECT_EQ(block.workerThread, nullptr);
        }
    }
}

TEST(HostilePeer, ReadCopiesOnceTheMutexIsFree) {
    for (const HostileWriter& writer : hostileWriters()) {
        SCOPED_TRACE(writer.what);
        HostileScene scene(writer);
        ASSERT_TRUE(scene.ready());
        repeatCalls([&](int i) {
            const auto took = timeWithin(scene, [&] { scene.block().Read(); });
            EXPECT_TRUE(took < kBound) << "Read of a free mutex took " << millisecondsOf(took);
            // Write copies too: the local bytes come back from the shared ones.
            const auto fill = static_cast<unsigned char>(i);
            std::fill(scene.bytes().begin(), scene.bytes().end(), fill);
            const auto wrote = timeWithin(scene, [&] { scene.block().Write(); });
            EXPECT_TRUE(wrote < kBound) << "Write of a free mutex took " << millisecondsOf(wrote);
        });
    }
}

#if defined(QUELLMOOR_QMTOOL)
// A watch looks every 50 ms through WaitMutex; Ctrl-C ends it at its next look (0.1 s is the
// goal; the bound here leaves room for a slow build). The peer starts writing once the watch is
// open: garbage in the header before that makes qmtool refuse the mutex object.
TEST(HostilePeer, CtrlCEndsAWatch) {
    for (const HostileWriter& writer : hostileWriters()) {
        SCOPED_TRACE(writer.what);
        HostileScene scene(writer, false);
        ASSERT_TRUE(scene.ready());
        shmtest::PeerProcess watch(QUELLMOOR_QMTOOL,
                                   {"shm", "watch", scene.names().shared(), scene.names().mutex(),
                                    "16"});  // the first bytes: a short hexdump
        ASSERT_NE(watch.readLine().find("view 1"), std::string::npos);
        scene.startWriting();
        std::this_thread::sleep_for(milliseconds(200));  // a few looks beside the peer
        int status = -1;
        const auto took = timeWithin(scene, [&] {
            watch.interrupt();
            status = watch.waitForExit();
        });
        EXPECT_TRUE(took < kBound) << "the watch took " << millisecondsOf(took) << " to stop";
        EXPECT_EQ(status, 0);
    }
}
#endif

}  // namespace
