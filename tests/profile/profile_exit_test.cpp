// The process exits while threads still end scopes, save and clear: the library's destructors
// close the store under them, and nothing crashes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The exits stop at this many or when the time is up, whichever comes first.
constexpr int kExits = 20;
constexpr auto kTimeForExits = std::chrono::seconds(10);

TEST(ProfileExit, ThreadsStillProfilingWhenTheProcessExitsDoNotCrashIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quellmoor-exit-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(folder);
    // The probe's report lands in its own folder.
    const std::string command =
        "cd '" + folder.string() + "' && '" + std::string(QUELLMOOR_EXIT_PROBE) + "' 4";
    const auto deadline = std::chrono::steady_clock::now() + kTimeForExits;
    int exits = 0;
    for (; exits < kExits && std::chrono::steady_clock::now() < deadline; ++exits) {
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "exit " << exits << ": killed by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "exit " << exits;
    }
    EXPECT_GE(exits, 3) << "too few exits within the time to tell";
    std::filesystem::remove_all(folder);
}

}  // namespace
