// A host that returns from main while its detached threads are still ending scopes, saving,
// clearing, and starting and ending threads of their own: the library's destructors run among
// them. Exits 0 unless something crashes.
#include <QuellmoorCommon/profile/Profile.h>
#include <pthread.h>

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

void* endOneScope(void*) {
    { QMProfileScope scope("short"); }
    shortThreadsEnded.fetch_add(1);
    return nullptr;
}

// Threads that end a scope and end, one after another, so that thread exits come during the
// library's end too. Made detached: a thread joined, or detached after it is made, may be left
// unjoined by the exit, which ThreadSanitizer reports as a leak.
void startShortThreads() {
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    for (;;) {
        const long ended = shortThreadsEnded.load();
        pthread_t thread;
        if (pthread_create(&thread, &detached, endOneScope, nullptr) != 0) continue;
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
