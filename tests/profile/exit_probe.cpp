// A host that returns from main while its detached threads are still ending scopes, saving,
// clearing, and starting and ending threads of their own: the library's destructors run among
// them. Exits 0 unless something crashes.
#include <QuellmoorCommon/profile/Profile.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<long> scopesEnded{0};

void endScopes(int thread) {
    const std::string name = "worker" + std::to_string(thread);
    for (;;) {
        QMProfileScope outer(name);
        { QMProfileScope inner("inner"); }
        scopesEnded.fetch_add(1, std::memory_order_relaxed);
    }
}

void saveAgainAndAgain() {
    for (;;) QMPROFILE_SAVE();
}

void clearAgainAndAgain() {
    for (;;) {
        QMPROFILE_CLEAR();
        std::this_thread::yield();
    }
}

std::atomic<long> shortThreadsEnded{0};

// Threads that end a scope and end, one after another, so that thread exits come during the
// library's end too. Detached, as a join under way at the exit would leave one unjoined.
void startShortThreads() {
    for (;;) {
        const long ended = shortThreadsEnded.load();
        std::thread([] {
            { QMProfileScope scope("short"); }
            shortThreadsEnded.fetch_add(1);
        }).detach();
        while (shortThreadsEnded.load() == ended) std::this_thread::yield();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    for (int t = 0; t < threads; ++t) std::thread(endScopes, t).detach();
    std::thread(saveAgainAndAgain).detach();
    std::thread(clearAgainAndAgain).detach();
    std::thread(startShortThreads).detach();
    // Returns once every thread is busy, or after a second on a crowded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (scopesEnded.load(std::memory_order_relaxed) < 1000L * threads &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return 0;
}
