// Scope ends on many threads at once, with QMPROFILE_SAVE and QMPROFILE_CLEAR running beside
// them: every record reaches the report once, whole, or is dropped by a clear.
#include <QuellmoorCommon/profile/Profile.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "profile_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each thread stops at this many scopes or when the time is up, whichever comes first, so a
// row takes about as long on two processors as on many.
constexpr int kScopesPerThread = 20000;
constexpr auto kTimePerRow = std::chrono::seconds(2);

// Beside the threads: nothing, saves, saves and clears taking turns, or saves that fail (the
// report is a folder until the threads are done).
enum class Beside { nothing, saves, savesAndClears, failingSaves };

struct ThreadsCase {
    int threads;
    Beside beside;
};

const char* besideName(Beside beside) {
    switch (beside) {
        case Beside::nothing:
            return "Alone";
        case Beside::saves:
            return "BesideSaves";
        case Beside::savesAndClears:
            return "BesideSavesAndClears";
        case Beside::failingSaves:
            return "BesideFailingSaves";
    }
    return "";
}

// The case as the test's name says it, in place of its bytes.
void PrintTo(const ThreadsCase& c, std::ostream* out) {
    *out << c.threads << " threads, " << besideName(c.beside);
}

std::string recordName(int thread, int index) {
    return "t" + std::to_string(thread) + " #" + std::to_string(index);
}

// What each thread ended: per scope, how many clears had returned before its end began. A
// record whose end began after the last clear returned is in the report.
struct Ended {
    std::vector<std::vector<int>> clearsDoneBefore;
};

Ended endScopesOnThreads(const ThreadsCase& c, std::atomic<int>& clearsDone) {
    Ended ended;
    ended.clearsDoneBefore.resize(static_cast<std::size_t>(c.threads));
    std::atomic<bool> workersDone{false};
    const Clock::time_point deadline = Clock::now() + kTimePerRow;

    std::thread beside([&] {
        // At least one round, however soon the workers are done.
        for (int round = 0; round == 0 || !workersDone.load(); ++round) {
            if (c.beside == Beside::nothing) return;
            if (c.beside == Beside::savesAndClears && round % 2 == 1) {
                QMPROFILE_CLEAR();
                clearsDone.fetch_add(1);
            } else {
                QMPROFILE_SAVE();
            }
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < c.threads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<int>& mine = ended.clearsDoneBefore[static_cast<std::size_t>(t)];
            // Failing saves keep every record, and each save formats them all: fewer of them.
            const int scopes =
                c.beside == Beside::failingSaves ? kScopesPerThread / 100 : kScopesPerThread;
            mine.reserve(std::size_t(scopes));
            for (int i = 0; i < scopes && Clock::now() < deadline; ++i) {
                const std::string name = recordName(t, i);
                mine.push_back(clearsDone.load());
                {
                    QMProfileScope outer(name);
                    // A nested scope of a name no check counts, so ends interleave within one
                    // thread as well.
                    QMProfileScope inner("inner");
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    workersDone = true;
    beside.join();
    return ended;
}

class ProfileThreads : public ProfileFixture, public ::testing::WithParamInterface<ThreadsCase> {};

TEST_P(ProfileThreads, EveryRecordIsSavedOnceOrCleared) {
    const ThreadsCase c = GetParam();
    std::atomic<int> clearsDone{0};
    if (c.beside == Beside::failingSaves) {
        ASSERT_TRUE(std::filesystem::create_directory(kReportPath));
    }
    const Ended ended = endScopesOnThreads(c, clearsDone);
    if (c.beside == Beside::failingSaves) {
        // Every save failed whole, the automatic ones too, and kept its records.
        const std::string errors = takeErrors();
        const std::string failure = "Failed to open file for writing: " + kReportPath + "\n";
        ASSERT_FALSE(errors.empty());
        for (std::size_t at = 0; at < errors.size(); at += failure.size()) {
            ASSERT_EQ(errors.compare(at, failure.size(), failure), 0) << errors.substr(at, 200);
        }
        std::filesystem::remove(kReportPath);
    }
    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), "");

    std::vector<std::vector<int>> saved(static_cast<std::size_t>(c.threads));
    for (std::size_t t = 0; t < saved.size(); ++t) {
        saved[t].assign(ended.clearsDoneBefore[t].size(), 0);
    }
    long long innerLines = 0;
    for (const std::string& line : reportLines()) {
        std::string name;
        double milliseconds = 0.0;
        ASSERT_TRUE(readLine(line, name, milliseconds)) << "torn line '" << line << "'";
        if (name == "inner") {
            ++innerLines;
            continue;
        }
        int thread = -1, index = -1;
        char rest = 0;
        ASSERT_EQ(std::sscanf(name.c_str(), "t%d #%d%c", &thread, &index, &rest), 2)
            << "not a record's line: '" << line << "'";
        ASSERT_TRUE(thread >= 0 && thread < c.threads) << line;
        ASSERT_TRUE(index >= 0 && std::size_t(index) < saved[std::size_t(thread)].size()) << line;
        ++saved[std::size_t(thread)][std::size_t(index)];
    }

    const int lastClears = clearsDone.load();
    long long endedScopes = 0, savedScopes = 0;
    for (std::size_t t = 0; t < saved.size(); ++t) {
        for (std::size_t i = 0; i < saved[t].size(); ++i) {
            ++endedScopes;
            savedScopes += saved[t][i];
            ASSERT_LE(saved[t][i], 1) << recordName(int(t), int(i)) << " was written twice";
            if (ended.clearsDoneBefore[t][i] == lastClears) {
                ASSERT_EQ(saved[t][i], 1)
                    << recordName(int(t), int(i)) << " was lost: no clear came after its end began";
            }
        }
    }
    EXPECT_GT(endedScopes, 0);
    if (c.beside != Beside::savesAndClears) {
        EXPECT_EQ(savedScopes, endedScopes);
        EXPECT_EQ(innerLines, endedScopes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ProfileThreads,
    ::testing::Values(ThreadsCase{1, Beside::nothing}, ThreadsCase{1, Beside::saves},
                      ThreadsCase{1, Beside::savesAndClears}, ThreadsCase{2, Beside::nothing},
                      ThreadsCase{2, Beside::saves}, ThreadsCase{2, Beside::savesAndClears},
                      ThreadsCase{8, Beside::nothing}, ThreadsCase{8, Beside::saves},
                      ThreadsCase{8, Beside::savesAndClears}, ThreadsCase{32, Beside::nothing},
                      ThreadsCase{32, Beside::saves}, ThreadsCase{32, Beside::savesAndClears},
                      ThreadsCase{2, Beside::failingSaves}, ThreadsCase{8, Beside::failingSaves},
                      ThreadsCase{32, Beside::failingSaves}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) {
        return std::to_string(info.param.threads) + "Threads" + besideName(info.param.beside);
    });

}  // namespace
