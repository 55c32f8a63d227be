// The line of a mutex's workers: turns go in the order the workers joined, a worker leaves it
// once its block closes, the line goes on without the workers that left, and a forked child
// does not wait behind its parent's workers.
#include <QuellmoorCommon/sharedmem/detail/worker_line.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace quellmoor::sharedmem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long beside the microseconds a started thread needs to join the line, even on a busy machine
// under a sanitizer.
constexpr auto kJoinTime = 100ms;
// Well under the line's own look-again time, 16 ms: a wake-up, not a timeout.
constexpr double kPromptlyMs = 8.0;

struct Joiner {
    std::thread thread;
    std::atomic<bool> started{false};
};

// Starts a worker that joins `line` and, once first, notes its number in `turns` and leaves;
// returns when it has had time to join.
void startJoiner(WorkerLine& line, const std::atomic<bool>& open, int number, Joiner& joiner,
                 std::mutex& guard, std::vector<int>& turns) {
    joiner.thread = std::thread([&line, &open, number, &joiner, &guard, &turns] {
        WorkerLine::Place place;
        joiner.started = true;
        if (!line.waitForTurn(place, open)) return;
        {
            std::lock_guard<std::mutex> lock(guard);
            turns.push_back(number);
        }
        line.leave(place, true);
    });
    while (!joiner.started) std::this_thread::yield();
    std::this_thread::sleep_for(kJoinTime);
}

TEST(WorkerLine, TurnsGoInTheOrderTheWorkersJoined) {
    WorkerLine line;
    std::atomic<bool> open{true};
    WorkerLine::Place first;
    ASSERT_TRUE(line.waitForTurn(first, open));  // an empty line: first at once
    std::mutex guard;
    std::vector<int> turns;
    Joiner joiners[3];
    for (int number = 0; number < 3; ++number) {
        startJoiner(line, open, number, joiners[number], guard, turns);
    }
    {
        std::lock_guard<std::mutex> lock(guard);
        EXPECT_TRUE(turns.empty()) << "a worker had a turn while the first held its place";
    }
    EXPECT_EQ(line.leave(first, true), 1u);
    for (Joiner& joiner : joiners) joiner.thread.join();
    EXPECT_EQ(turns, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(line.passes(), 4u);
}

TEST(WorkerLine, AWorkerWhoseBlockClosesLeavesAtOnceAndTheLineGoesOn) {
    WorkerLine line;
    std::atomic<bool> open{true};
    std::atomic<bool> otherOpen{true};
    WorkerLine::Place first;
    ASSERT_TRUE(line.waitForTurn(first, otherOpen));
    std::mutex guard;
    std::vector<int> turns;
    Joiner closing, staying;
    startJoiner(line, open, 0, closing, guard, turns);
    startJoiner(line, otherOpen, 1, staying, guard, turns);

    open = false;
    const Clock::time_point woken = Clock::now();
    line.wakeAll();
    closing.thread.join();
    const double tookMs = std::chrono::duration<double, std::milli>(Clock::now() - woken).count();
    EXPECT_LT(tookMs, kPromptlyMs) << "the closed block's worker slept on";

    // The one still open has not lost its place, and has its turn once the first leaves, though
    // the worker that was first after it has gone.
    line.leave(first, false);
    staying.thread.join();
    EXPECT_EQ(turns, std::vector<int>{1});
    EXPECT_EQ(line.passes(), 1u) << "a place left without the mutex is no pass";
}

TEST(WorkerLine, OpeningsOfOneMutexNameShareALine) {
    int firstOpening = 0, secondOpening = 0, otherMutex = 0, neverNoted = 0;
    noteWorkerLine(&firstOpening, "worker-line-test-mutex");
    noteWorkerLine(&secondOpening, "worker-line-test-mutex");
    noteWorkerLine(&otherMutex, "worker-line-test-other-mutex");
    WorkerLine* line = workerLineOf(&firstOpening);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(workerLineOf(&secondOpening), line);
    EXPECT_NE(workerLineOf(&otherMutex), line);
    EXPECT_NE(workerLineOf(&otherMutex), nullptr);
    EXPECT_EQ(workerLineOf(&neverNoted), nullptr);
}

#if !defined(_WIN32)
TEST(WorkerLine, AForkedChildDoesNotWaitBehindItsParentsWorkers) {
    int parentOpening = 0, childOpening = 0;
    noteWorkerLine(&parentOpening, "worker-line-test-fork");
    WorkerLine* line = workerLineOf(&parentOpening);
    std::atomic<bool> open{true};
    WorkerLine::Place parentFirst;
    ASSERT_TRUE(line->waitForTurn(parentFirst, open));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(5);  // a child that waits behind the parent's place ends by the signal
        // The opening it inherited keeps a line, a new one, which its own openings share.
        WorkerLine* inherited = workerLineOf(&parentOpening);
        noteWorkerLine(&childOpening, "worker-line-test-fork");
        WorkerLine::Place place;
        const bool first = inherited != nullptr && inherited->waitForTurn(place, open);
        _exit(first && inherited != line && workerLineOf(&childOpening) == inherited ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    line->leave(parentFirst, false);
    ASSERT_TRUE(WIFEXITED(status)) << "the child waited behind its parent's place";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's lines are not its own";
}
#endif

}  // namespace
