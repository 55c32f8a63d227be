// Blocks meeting real peer processes: exchange, a holder killed with SIGKILL, torn snapshots and
// starvation under a running worker.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "reading_limits.h"
#include "shm_test_support.h"

namespace {

using namespace std::chrono_literals;
using shmtest::PeerProcess;

class PeerProcesses : public ::testing::Test {
  protected:
    shmtest::UniqueNames names;

    std::vector<std::string> peerArguments(const char* job, int size, long number) {
        return {job, names.shared(), names.mutex(), std::to_string(size), std::to_string(number)};
    }

    // Runs a peer job to its end and gives back its one line of report.
    std::string runPeer(const char* job, int size, long number) {
        PeerProcess peer(peerArguments(job, size, number));
        std::string line = peer.readLine();
        EXPECT_EQ(peer.waitForExit(), 0) << job << " said: " << line;
        return line;
    }

    // The number after `word` in a peer's line, or -1.
    static long numberAfter(const std::string& line, const std::string& word) {
        const std::size_t at = line.find(word + " ");
        if (at == std::string::npos) return -1;
        return std::stol(line.substr(at + word.size() + 1));
    }
};

TEST_F(PeerProcesses, ABufferWrittenByOneProcessIsReadByTheOther) {
    constexpr int kSize = 512;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());

    EXPECT_EQ(runPeer("write", kSize, 0xA7), "written");
    block.Read();
    EXPECT_EQ(bytes, std::vector<unsigned char>(kSize, 0xA7));

    std::fill(bytes.begin(), bytes.end(), 0x19);
    block.Write();
    EXPECT_EQ(runPeer("read", kSize, 0), "first 25");
}

TEST_F(PeerProcesses, APeerMeetsTheObjectWithASmallerBlock) {
    constexpr int kSize = 4096;  // a page: Wine, unlike Windows, maps the rest of a last page
    std::vector<unsigned char> bytes(kSize, 0x0F);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemWrite, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());
    block.Write();
    EXPECT_EQ(runPeer("read", kSize / 2, 0), "first 15");
}

TEST_F(PeerProcesses, APeerWithALargerBlockDoesNotOpen) {
    constexpr int kSize = 4096;  // a page: Wine, unlike Windows, maps the rest of a last page
    std::vector<unsigned char> bytes(kSize, 0x0F);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemWrite, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());
    PeerProcess larger(peerArguments("read", kSize * 2, 0));
    EXPECT_EQ(larger.readLine(), "not-initialized");
    EXPECT_EQ(larger.waitForExit(), 3) << "a block larger than the object must not open";
}

// The peer dies holding the mutex: the next guarded copy recovers it and copies.
TEST_F(PeerProcesses, AHolderKilledWithSigkillNeverBlocksTheBlock) {
    constexpr int kSize = 64;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());
    runPeer("write", kSize, 0x31);

    PeerProcess holder(peerArguments("hold", kSize, 0));
    ASSERT_EQ(holder.readLine(), "held");
    EXPECT_FALSE(block.WaitMutex());
    holder.killHard();
    holder.waitForExit();

    auto reading = std::async(std::launch::async, [&block] { block.Read(); });
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    reading.get();
    EXPECT_EQ(bytes, std::vector<unsigned char>(kSize, 0x31));
    EXPECT_TRUE(block.WaitMutex()) << "recovered, and released: free to take";
    block.UnlockMutex();
}

// Only the worker meets the dead owner here: the new bytes come in around the mutex.
TEST_F(PeerProcesses, AWorkerGoesOnAfterAHolderIsKilled) {
    constexpr int kSize = 64;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());
    block.workerThread = new std::thread([&block] { block.ThreadRead(); });
    {
        PeerProcess holder(peerArguments("hold", kSize, 0));
        ASSERT_EQ(holder.readLine(), "held");
        holder.killHard();
        holder.waitForExit();
    }
    shmtest::writeForeignBytes(names.shared(), kSize, 0x52);

    // WaitMutex rather than LockMutex: a worker left owning the mutex must fail the test, not hang
    // it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        if (block.WaitMutex()) {
            arrived = bytes[0] == 0x52;
            block.UnlockMutex();
        }
        if (!arrived) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(arrived) << "the worker kept copying after the recovery";
    block.Destroy();
}

TEST_F(PeerProcesses, APeerReadingUnderTheMutexNeverSeesATornBuffer) {
    constexpr int kSize = 4096;
    // The peer stops at kReads reads and 100 changes, or after the reading time; either way it
    // must have read often enough, and seen the buffer change often enough, for a missing guard to
    // tear some snapshot.
    constexpr long kReads = 20000;
    constexpr long kFewestReads = 500;
    constexpr long kFewestChanges = 20;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemWrite, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());
    block.workerThread = new std::thread([&block] { block.ThreadWrite(); });

    std::atomic<bool> checking{true};
    std::thread refiller([&] {
        unsigned char sequence = 0;
        while (checking.load()) {
            block.LockMutex();
            std::memset(bytes.data(), ++sequence, bytes.size());
            block.UnlockMutex();
            // Leaves the mutex to the peer now and then; sanitizer builds copy far slower.
            std::this_thread::sleep_for(50us);
        }
    });
    const std::string report = runPeer("check", kSize, kReads);
    checking = false;
    refiller.join();
    block.Destroy();

    EXPECT_EQ(numberAfter(report, "torn"), 0) << report;
    EXPECT_GE(numberAfter(report, "reads"), kFewestReads) << report;
    EXPECT_GE(numberAfter(report, "changes"), kFewestChanges)
        << "the buffer must change under the reader: " << report;
}

TEST_F(PeerProcesses, APeerWaitingForTheMutexIsNotStarvedByAWorker) {
    constexpr int kSize = 4096;
    constexpr long kTries = 200;
    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "ThreadRead" : "ThreadWrite");
        std::vector<unsigned char> bytes(kSize, 0);
        QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(),
                             kSize);
        ASSERT_TRUE(block.IsInitialized());
        block.workerThread = new std::thread([&block, reading] {
            if (reading) {
                block.ThreadRead();
            } else {
                block.ThreadWrite();
            }
        });
        const std::string report = runPeer("wait", kSize, kTries);
        block.Destroy();
        // Each try gives up after 16 ms, so a busy machine's scheduling may cost a few tries; a
        // waiter the worker never lets in gets none.
        EXPECT_GE(numberAfter(report, "acquired"), kTries / 2) << report;
    }
}

// The worker takes the mutex again the moment it lets go, and a robust mutex is not fair: without
// care a peer's Read() beside it waited seconds. How few copies a waiter waits is measured in the
// benchmarks; here a reader, in another process or on a host thread, must make a handful of reads
// with no read waiting for seconds. The bounds are far beyond what a healthy run needs even under
// a sanitizer on two busy processors (a read there waits a few tenths of a second at worst).
TEST_F(PeerProcesses, AReaderBesideAWorkerIsNotStarved) {
    using Clock = std::chrono::steady_clock;
    constexpr int kSize = 16 << 20;
    constexpr long kReads = shmtest::kStarvationReads;
    constexpr long long kMostMicrosecondsPerRead = 5000000;
    for (bool otherProcess : {true, false}) {
        SCOPED_TRACE(otherProcess ? "a peer process" : "a host thread");
        std::vector<unsigned char> bytes(kSize, 0);
        QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(),
                             kSize);
        ASSERT_TRUE(block.IsInitialized());
        block.workerThread = new std::thread([&block] { block.ThreadRead(); });

        std::string report;
        if (otherProcess) {
            report = runPeer("time-reads", kSize, kReads);
        } else {
            std::vector<unsigned char> mine(kSize, 0);
            QMSharedMemory reader(names.shared(), names.mutex(), QMSharedMemRead, mine.data(),
                                  kSize);
            auto reading = std::async(std::launch::async, [&] {
                reader.Read();  // faults the new view's pages in
                Clock::duration worst{};
                long done = 0;
                const auto giveUp = Clock::now() + shmtest::kReadingTime;
                while (done < kReads && Clock::now() < giveUp) {
                    const auto start = Clock::now();
                    reader.Read();
                    worst = std::max(worst, Clock::now() - start);
                    ++done;
                }
                return "worst " +
                       std::to_string(
                           std::chrono::duration_cast<std::chrono::microseconds>(worst).count()) +
                       " reads " + std::to_string(done);
            });
            if (reading.wait_for(shmtest::kReadingTime + 10s) == std::future_status::ready) {
                report = reading.get();
            } else {
                report = "stuck";
                block.Destroy();  // ends the worker, so the starved read returns
            }
        }
        block.Destroy();

        ASSERT_NE(report, "stuck") << "a read never returned";
        EXPECT_EQ(numberAfter(report, "reads"), kReads) << report;
        EXPECT_LE(numberAfter(report, "worst"), kMostMicrosecondsPerRead) << report;
    }
}

}  // namespace
