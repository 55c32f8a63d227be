// A block's life: the worker loops, Destroy, what still works afterwards, and assignment.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "shm_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSize = 256;

// Two open blocks on the same names: `host` is the one under test, `peer` the other side.
class Lifecycle : public ::testing::Test {
  protected:
    shmtest::UniqueNames names;
    std::vector<unsigned char> hostBytes = std::vector<unsigned char>(kSize, 0);
    std::vector<unsigned char> peerBytes = std::vector<unsigned char>(kSize, 0);
    QMSharedMemory host{names.shared(), names.mutex(), QMSharedMemReadWrite, hostBytes.data(),
                        kSize};
    QMSharedMemory peer{names.shared(), names.mutex(), QMSharedMemReadWrite, peerBytes.data(),
                        kSize};

    void SetUp() override {
        ASSERT_TRUE(host.IsInitialized());
        ASSERT_TRUE(peer.IsInitialized());
    }

    void peerWrites(unsigned char value) {
        std::fill(peerBytes.begin(), peerBytes.end(), value);
        peer.Write();
    }

    // The host's local buffer under the mutex, as the worker leaves it between passes.
    unsigned char hostFirstByteLocked() {
        host.LockMutex();
        const unsigned char value = hostBytes[0];
        host.UnlockMutex();
        return value;
    }

    // Polls until the worker has copied `value` in; false after a generous 5 s.
    bool hostSeesEventually(unsigned char value) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (hostFirstByteLocked() == value) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

TEST_F(Lifecycle, ThreadReadRefreshesTheBufferUntilDestroy) {
    host.workerThread = new std::thread([this] { host.ThreadRead(); });
    peerWrites(1);
    EXPECT_TRUE(hostSeesEventually(1));
    peerWrites(2);
    EXPECT_TRUE(hostSeesEventually(2));

    host.Destroy();
    EXPECT_FALSE(host.IsInitialized());
    EXPECT_EQ(host.workerThread, nullptr);
    peerWrites(3);
    EXPECT_EQ(hostBytes[0], 2) << "no worker copies after Destroy";
}

TEST_F(Lifecycle, ThreadWriteKeepsTheSharedRegionFresh) {
    host.workerThread = new std::thread([this] { host.ThreadWrite(); });
    host.LockMutex();
    std::fill(hostBytes.begin(), hostBytes.end(), 9);
    host.UnlockMutex();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
        peer.Read();
    } while (peerBytes[0] != 9 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(peerBytes, hostBytes);
    host.Destroy();
}

TEST_F(Lifecycle, DestroyWithoutWorkerOnlyClearsTheFlag) {
    host.Destroy();
    EXPECT_FALSE(host.IsInitialized());
    host.Destroy();  // a second call returns at once
    EXPECT_FALSE(host.IsInitialized());
}

TEST_F(Lifecycle, CopiesStillWorkAfterDestroyWithoutWorker) {
    host.Destroy();
    peerWrites(0x3C);
    host.Read();
    EXPECT_EQ(hostBytes, peerBytes);
    std::fill(hostBytes.begin(), hostBytes.end(), 0x4D);
    host.Write();
    peer.Read();
    EXPECT_EQ(peerBytes, hostBytes);
    EXPECT_TRUE(host.WaitMutex());
    host.FreeMutex();
}

TEST_F(Lifecycle, DestroyReturnsWhileAnotherThreadHoldsTheMutex) {
    host.workerThread = new std::thread([this] { host.ThreadRead(); });
    std::promise<void> held;
    std::promise<void> letGo;
    std::thread holder([&] {
        peer.LockMutex();
        held.set_value();
        letGo.get_future().wait();
        peer.UnlockMutex();
    });
    held.get_future().wait();

    auto destroyed = std::async(std::launch::async, [this] { host.Destroy(); });
    // The worker's waits run out every 16 ms; the bound only tells a wait that ends from a hang.
    EXPECT_EQ(destroyed.wait_for(20s), std::future_status::ready);
    destroyed.wait();
    EXPECT_EQ(host.workerThread, nullptr);
    EXPECT_FALSE(host.WaitMutex()) << "Destroy must not release the holder's mutex";

    letGo.set_value();
    holder.join();
}

// Refused: Destroy throws, clears the flag and keeps the thread object for its owner.
TEST_F(Lifecycle, DestroyOnTheWorkerThreadIsRefused) {
#if defined(QUELLMOOR_THREAD_SANITIZER)
    // ThreadSanitizer's join interceptor counts the failed self-join as done and aborts later.
    GTEST_SKIP() << "a self-join confuses ThreadSanitizer";
#endif
    std::promise<std::errc> result;
    std::promise<void> stored;
    host.workerThread = new std::thread([&] {
        stored.get_future().wait();
        try {
            host.Destroy();
            result.set_value(std::errc{});
        } catch (const std::system_error& error) {
            result.set_value(static_cast<std::errc>(error.code().value()));
        }
    });
    stored.set_value();
    EXPECT_EQ(result.get_future().get(), std::errc::resource_deadlock_would_occur);
    EXPECT_FALSE(host.IsInitialized());
    ASSERT_NE(host.workerThread, nullptr);
    host.workerThread->join();
    delete host.workerThread;
    host.workerThread = nullptr;
}

// Refused as on the worker itself: it throws and keeps the thread object.
TEST_F(Lifecycle, DestroyOfAnUnjoinableThreadIsRefused) {
    std::thread* finished = new std::thread([] {});
    finished->join();
    host.workerThread = finished;
    try {
        host.Destroy();
        ADD_FAILURE() << "Destroy joined a thread that is not joinable";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::invalid_argument);
    }
    EXPECT_FALSE(host.IsInitialized());
    EXPECT_EQ(host.workerThread, finished);
    delete finished;
}

void expectSameFields(const QMSharedMemory& copy, const QMSharedMemory& source) {
    EXPECT_EQ(copy.sharedName, source.sharedName);
    EXPECT_EQ(copy.mutexName, source.mutexName);
    EXPECT_EQ(copy.bufferSize, source.bufferSize);
    EXPECT_EQ(copy.initializedFlag.load(), source.initializedFlag.load());
    EXPECT_EQ(copy.mapHandle, source.mapHandle);
    EXPECT_EQ(copy.mutexHandle, source.mutexHandle);
    EXPECT_EQ(copy.sharedView, source.sharedView);
    EXPECT_EQ(copy.localBuffer, source.localBuffer);
    EXPECT_EQ(copy.memType, source.memType);
    EXPECT_EQ(copy.workerThread, source.workerThread);
}

// A block that opened, assigned (copied or moved) to one that failed to open, so the flag's
// value has to change too.
struct Assignment {
    shmtest::UniqueNames sourceNames;
    shmtest::UniqueNames targetNames;
    std::vector<unsigned char> sourceBytes = std::vector<unsigned char>(kSize, 1);
    std::vector<unsigned char> targetBytes = std::vector<unsigned char>(kSize / 2, 2);
    QMSharedMemory source{sourceNames.shared(), sourceNames.mutex(), QMSharedMemWrite,
                          sourceBytes.data(), kSize};
    QMSharedMemory target{targetNames.shared(), targetNames.mutex(),
                          static_cast<QMSharedMemType>(7), targetBytes.data(), kSize / 2};
    void* viewBefore = nullptr;

    void assign(bool move) {
        ASSERT_TRUE(source.IsInitialized());
        ASSERT_FALSE(target.IsInitialized());
        viewBefore = source.sharedView;
        if (move) {
            target = std::move(source);
        } else {
            target = source;
        }
    }
};

TEST(LifecycleAssignment, EachAssignmentCopiesEveryField) {
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Assignment a;
        ASSERT_NO_FATAL_FAILURE(a.assign(move));
        expectSameFields(a.target, a.source);
    }
}

TEST(LifecycleAssignment, EachAssignmentLeavesTheSource) {
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Assignment a;
        ASSERT_NO_FATAL_FAILURE(a.assign(move));
        EXPECT_EQ(a.source.sharedView, a.viewBefore);
        EXPECT_TRUE(a.source.IsInitialized());

        a.target.Destroy();  // each block has its own flag
        EXPECT_FALSE(a.target.IsInitialized());
        EXPECT_TRUE(a.source.IsInitialized());
    }
}

// After an assignment, Destroy on the block the worker runs on ends it and deletes it.
TEST_F(Lifecycle, TheWorkersOwnBlockEndsItAfterAnAssignment) {
    host.workerThread = new std::thread([this] { host.ThreadRead(); });
    std::vector<unsigned char> otherBytes(kSize, 0);
    shmtest::UniqueNames otherNames;
    QMSharedMemory other(otherNames.shared(), otherNames.mutex(), QMSharedMemRead,
                         otherBytes.data(), kSize);
    other = host;
    EXPECT_EQ(other.workerThread, host.workerThread);

    other.initializedFlag = false;  // the copy's flag is not the worker's
    peerWrites(5);
    EXPECT_TRUE(hostSeesEventually(5));

    host.Destroy();
    EXPECT_EQ(host.workerThread, nullptr);
}

}  // namespace
