// Processes killed while they create a block's objects leave no name that later opens cannot use.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shm_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 4096;
constexpr long kBlocksPerPeer = 200;

std::string indexed(const std::string& stem, long i) { return stem + "-" + std::to_string(i); }

bool anyObjectOf(const std::string& shared, const std::string& mutex) {
    return shmtest::sharedMemoryObjectExists(shmtest::sharedObjectPath(shared)) ||
           shmtest::sharedMemoryObjectExists(shmtest::mutexObjectPath(mutex));
}

// A peer opens fresh blocks one after another and is killed with SIGKILL a random moment in; the
// block it was making then is checked: a later open must get its view and mutex. Rounds go on
// until enough peers were killed mid-way, up to a count and a time no healthy run comes near.
TEST(KilledCreator, LeavesNoNameThatLaterOpensCannotUse) {
    constexpr int kRounds = 60;
    constexpr int kFewestUsefulRounds = 5;
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 8000);
    int usefulRounds = 0;
    for (int round = 0;
         round < kRounds && usefulRounds < kFewestUsefulRounds && Clock::now() < giveUp; ++round) {
        const std::string shared = shmtest::uniqueName("killed");
        const std::string mutex = shmtest::uniqueName("killed-mutex");
        {
            shmtest::PeerProcess peer({"open-many", shared, mutex, std::to_string(kSize),
                                       std::to_string(kBlocksPerPeer)});
            ASSERT_EQ(peer.readLine(), "started");
            std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds(random)));
            peer.killHard();
            peer.waitForExit();
        }
        long last = -1;  // the block the peer was making, or made last
        while (last + 1 < kBlocksPerPeer &&
               anyObjectOf(indexed(shared, last + 1), indexed(mutex, last + 1))) {
            ++last;
        }
        if (last >= 0 && last + 1 < kBlocksPerPeer) ++usefulRounds;
        if (last >= 0) {
            SCOPED_TRACE("round " + std::to_string(round) + ", block " + std::to_string(last));
            std::vector<unsigned char> bytes(kSize, 0);
            QMSharedMemory block(indexed(shared, last).c_str(), indexed(mutex, last).c_str(),
                                 QMSharedMemReadWrite, bytes.data(), kSize);
            EXPECT_TRUE(block.IsInitialized());
            // An open that waited out a dead creator's half-made object gives up without a mutex.
            EXPECT_NE(block.mutexHandle, nullptr);
        }
        for (long i = 0; i <= last; ++i) {
            shm_unlink(shmtest::sharedObjectPath(indexed(shared, i)).c_str());
            shm_unlink(shmtest::mutexObjectPath(indexed(mutex, i)).c_str());
        }
    }
    EXPECT_GE(usefulRounds, kFewestUsefulRounds) << "too few peers were killed mid-way";
}

}  // namespace
