// A host that serialises its calls but ends its scopes on several threads, one after another:
// the save still comes inside exactly the 2000th end, whichever thread that is, and the report
// holds the records in the order they ended.
#include <QuellmoorCommon/profile/Profile.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "profile_fixture.h"

namespace {

// Two automatic saves' worth.
constexpr int kEnds = 4000;
constexpr int kRecordsPerSave = 2000;

std::string endName(int end) {
    char name[16];
    std::snprintf(name, sizeof name, "e%04d", end);
    return name;
}

// The report's size in bytes, 0 while there is none.
std::uintmax_t reportSize() {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(kReportPath, error);
    return error ? 0 : size;
}

// Each end, and the report's size right after it, checked against the ends that must save.
void expectSavesExactlyAtEachSaveWorth(const std::vector<std::uintmax_t>& sizeAfter) {
    for (int end = 0; end < kEnds; ++end) {
        const std::uintmax_t before = end == 0 ? 0 : sizeAfter[std::size_t(end - 1)];
        const bool saves = (end + 1) % kRecordsPerSave == 0;
        if (saves) {
            EXPECT_GT(sizeAfter[std::size_t(end)], before) << "end " << end << " did not save";
        } else {
            ASSERT_EQ(sizeAfter[std::size_t(end)], before) << "end " << end << " saved";
        }
    }
}

void expectTheEndsInOrder(const std::vector<std::string>& names) {
    ASSERT_EQ(names.size(), std::size_t(kEnds));
    for (int end = 0; end < kEnds; ++end) {
        ASSERT_EQ(names[std::size_t(end)], endName(end)) << "line " << end;
    }
}

// Who ends scope number `end`, of `threads` threads.
struct TurnsCase {
    const char* name;
    int threads;
    int (*whoEnds)(int end, int threads);
};

void PrintTo(const TurnsCase& c, std::ostream* out) { *out << c.name; }

int roundRobin(int end, int threads) { return end % threads; }
int inRuns(int end, int threads) { return (end / 37) % threads; }
// A fixed pseudo-random order, the same every run.
int scattered(int end, int threads) {
    return int((std::uint32_t(end) * 2654435761u >> 16) % std::uint32_t(threads));
}
// Thread 1 ends the first scope, then stays idle to the end, holding whatever tokens it took.
int oneIdleAfterTheFirst(int end, int) { return end == 0 ? 1 : 0; }
int oneIdleAfterAFew(int end, int threads) { return end < 3 * threads ? end % threads : 0; }

class ProfileThreadTurnsTable : public ProfileFixture,
                                public ::testing::WithParamInterface<TurnsCase> {};

// Threads that live throughout and end the scopes one at a time, as the case's order says.
TEST_P(ProfileThreadTurnsTable, SavesInsideEach2000thEndWithTheLinesInEndOrder) {
    const TurnsCase c = GetParam();
    std::mutex turns;
    std::condition_variable turnTaken;
    int next = 0;
    std::vector<std::uintmax_t> sizeAfter(kEnds, 0);

    std::vector<std::thread> threads;
    for (int self = 0; self < c.threads; ++self) {
        threads.emplace_back([&, self] {
            std::unique_lock<std::mutex> hold(turns);
            for (;;) {
                turnTaken.wait(hold,
                               [&] { return next == kEnds || c.whoEnds(next, c.threads) == self; });
                if (next == kEnds) return;
                { QMProfileScope scope(endName(next)); }
                sizeAfter[std::size_t(next)] = reportSize();
                ++next;
                turnTaken.notify_all();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    expectSavesExactlyAtEachSaveWorth(sizeAfter);
    expectTheEndsInOrder(reportNames());
    EXPECT_EQ(takeErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Turns, ProfileThreadTurnsTable,
    ::testing::Values(TurnsCase{"TwoRoundRobin", 2, roundRobin},
                      TurnsCase{"EightRoundRobin", 8, roundRobin},
                      TurnsCase{"EightInRuns", 8, inRuns}, TurnsCase{"FiveScattered", 5, scattered},
                      TurnsCase{"OneIdleAfterTheFirst", 2, oneIdleAfterTheFirst},
                      TurnsCase{"SevenIdleAfterAFew", 8, oneIdleAfterAFew}),
    [](const ::testing::TestParamInfo<TurnsCase>& info) { return std::string(info.param.name); });

using ProfileThreadTurns = ProfileFixture;

// Each run of ends on a thread of its own, joined before the next starts: the threads' ends keep
// their records, in order, and the count goes on across them.
TEST_F(ProfileThreadTurns, ThreadsThatEndOneAfterAnotherKeepTheCountAndTheOrder) {
    std::vector<std::uintmax_t> sizeAfter(kEnds, 0);
    constexpr int kEndsPerThread = 30;  // not a divisor of 2000: a save falls inside a thread
    for (int first = 0; first < kEnds; first += kEndsPerThread) {
        std::thread([&, first] {
            for (int end = first; end < first + kEndsPerThread && end < kEnds; ++end) {
                { QMProfileScope scope(endName(end)); }
                sizeAfter[std::size_t(end)] = reportSize();
            }
        }).join();
    }
    expectSavesExactlyAtEachSaveWorth(sizeAfter);
    expectTheEndsInOrder(reportNames());
    EXPECT_EQ(takeErrors(), "");
}

// Records of threads that ended before a save are in it, once, with the main thread's.
TEST_F(ProfileThreadTurns, AnEndedThreadsRecordsReachTheNextSave) {
    std::thread([] { endScopes("gone", 5); }).join();
    endScopes("main", 2);
    std::thread([] { endScopes("gone too", 1); }).join();
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), (std::vector<std::string>{"gone", "gone", "gone", "gone", "gone",
                                                       "main", "main", "gone too"}));
    QMPROFILE_SAVE();
    EXPECT_EQ(reportLines().size(), 8u) << "a record was written twice";
}

}  // namespace
