// The shipped time base read from many threads at once: the first use sets one base whichever
// thread gets there first, and Init may re-base it while other threads read.
#include <QuellmoorCommon/time/SystemTime.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 32;

// Holds every thread until all have started, so their first readings come together.
class StartingGate {
  public:
    explicit StartingGate(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0) std::this_thread::yield();
    }

  private:
    std::atomic<int> waiting_;
};

// Must be the first test of this program: it needs a time base that no reading has set yet.
TEST(ClockThreads, TheFirstUseFromManyThreadsSetsOneBase) {
    StartingGate gate(kThreads);
    std::vector<unsigned long long> bases(kThreads);
    std::vector<double> seconds(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            gate.arriveAndWait();
            // Half begin with the seconds, half with the base: either may start the time base.
            if (t % 2 == 0) seconds[t] = SystemTime::GetInSeconds();
            bases[t] = SystemTime::GetBaseTicks();
            if (t % 2 == 1) seconds[t] = SystemTime::GetInSeconds();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(bases[t], bases[0]) << "two threads set the base";
        EXPECT_GE(seconds[t], 0.0);
        EXPECT_LT(seconds[t], 60.0);
    }
}

TEST(ClockThreads, ReadingsBesideInitSeeAWholeBase) {
    std::atomic<bool> done{false};
    std::thread rebasing([&] {
        for (int i = 0; i < 2000 && !done.load(); ++i) SystemTime::Init(0);
    });
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const double now = SystemTime::GetInSeconds();
                // Init only moves the base towards now, so a reading is a small span either way.
                if (!std::isfinite(now) || std::fabs(now) > 60.0) wrong.fetch_add(1);
                if (SystemTime::GetInSeconds(SystemTime::GetBaseTicks()) > 60.0) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    done = true;
    rebasing.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
