// The named mutex: ownership per thread, recursion, and exclusion between blocks.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "shm_test_support.h"

namespace {

constexpr int kSize = 32;

class Mutex : public ::testing::Test {
  protected:
    shmtest::UniqueNames names;
    std::vector<unsigned char> firstBytes = std::vector<unsigned char>(kSize, 0);
    std::vector<unsigned char> secondBytes = std::vector<unsigned char>(kSize, 0);
    QMSharedMemory first{names.shared(), names.mutex(), QMSharedMemRead, firstBytes.data(), kSize};
    QMSharedMemory second{names.shared(), names.mutex(), QMSharedMemWrite, secondBytes.data(),
                          kSize};

    void SetUp() override {
        ASSERT_TRUE(first.IsInitialized());
        ASSERT_TRUE(second.IsInitialized());
    }

    // WaitMutex on `block` from a thread of its own, which lets go again when it got the mutex.
    static bool waitsFromAnotherThread(QMSharedMemory& block) {
        return std::async(std::launch::async,
                          [&block] {
                              const bool acquired = block.WaitMutex();
                              if (acquired) block.UnlockMutex();
                              return acquired;
                          })
            .get();
    }
};

TEST_F(Mutex, WaitMutexOwnsTheMutexUntilUnlocked) {
    ASSERT_TRUE(first.WaitMutex());
    EXPECT_FALSE(waitsFromAnotherThread(first));
    EXPECT_FALSE(waitsFromAnotherThread(second));
    first.UnlockMutex();
    EXPECT_TRUE(waitsFromAnotherThread(second));

    ASSERT_TRUE(first.WaitMutex());
    first.FreeMutex();
    EXPECT_TRUE(waitsFromAnotherThread(first));
}

TEST_F(Mutex, AFailedWaitMutexLeavesNothingOwned) {
    std::promise<void> held;
    std::promise<void> letGo;
    std::thread holder([&] {
        second.LockMutex();
        held.set_value();
        letGo.get_future().wait();
        second.UnlockMutex();
    });
    held.get_future().wait();
    EXPECT_FALSE(first.WaitMutex());
    letGo.set_value();
    holder.join();
    // Had the failed wait left this thread an owner, the other thread could not take it now.
    EXPECT_TRUE(waitsFromAnotherThread(second));
}

TEST_F(Mutex, AReleaseByANonOwnerChangesNothing) {
    first.LockMutex();
    std::thread([this] {
        second.UnlockMutex();
        first.FreeMutex();
    }).join();
    EXPECT_FALSE(waitsFromAnotherThread(second));
    first.UnlockMutex();
    EXPECT_TRUE(waitsFromAnotherThread(second));
}

// LockMutex then Read on one thread: Read takes the mutex again and gives back only its level.
TEST_F(Mutex, TheHolderMayTakeTheMutexAgain) {
    std::fill(secondBytes.begin(), secondBytes.end(), 0x2B);
    second.Write();

    auto done = std::async(std::launch::async, [this] {
        first.LockMutex();
        first.Read();  // takes the mutex a second time on this thread
        const bool stillHeld = !waitsFromAnotherThread(second);
        first.UnlockMutex();
        return stillHeld;
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "Read after LockMutex on one thread must not wait for itself";
    EXPECT_TRUE(done.get()) << "Read must give back only its own level of ownership";
    EXPECT_EQ(firstBytes, secondBytes);
    EXPECT_TRUE(waitsFromAnotherThread(second));
}

TEST_F(Mutex, BlocksOfOneProcessExcludeEachOther) {
    second.LockMutex();
    auto reading = std::async(std::launch::async, [this] { first.Read(); });
    std::fill(secondBytes.begin(), secondBytes.end(), 0x6E);
    second.WriteUnsafe();  // safe: this thread holds the mutex
    // The read cannot finish while the mutex is held, so it sees the whole refill or nothing.
    EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    second.UnlockMutex();
    reading.get();
    EXPECT_EQ(firstBytes, secondBytes);
}

}  // namespace
