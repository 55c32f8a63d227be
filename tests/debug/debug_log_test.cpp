// Debug::Log prints exactly what printf would, in a printing build, and reads nothing otherwise.
// QUELLMOOR_LOG_PRINTS tells which build this executable is linked with.
#include <QuellmoorCommon/debug/Debug.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "stderr_capture.h"

namespace {

constexpr bool kLogPrints = QUELLMOOR_LOG_PRINTS;

using testsupport::StderrCapture;

// One call to Debug::Log and the text a printing build must produce; a build that does not print
// is expected to give an empty string instead.
struct LogCase {
    const char* name;
    std::function<void()> log;
    const char* printed;
};

TEST(DebugLog, PrintsWhatPrintfWouldOrNothing) {
    const LogCase cases[] = {
        {"shared memory message", [] { Debug::Log("Opened %s for read\n", "qm_block"); },
         "Opened qm_block for read\n"},
        {"numbers", [] { Debug::Log("%d %5.2f %x\n", -3, 2.5, 255u); }, "-3  2.50 ff\n"},
        {"escaped percent", [] { Debug::Log("100%% done\n"); }, "100% done\n"},
        {"no newline of its own", [] { Debug::Log("%s", "part"); }, "part"},
        {"no format", [] { Debug::Log(nullptr); }, ""},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps one case's output out of the next comparison.
        StderrCapture capture;
        c.log();
        EXPECT_EQ(capture.finish(), kLogPrints ? c.printed : "");
    }
}

TEST(DebugLog, ReadsTheArgumentsOnlyWhenItPrints) {
    StderrCapture capture;
    int charactersSoFar = -1;
    // %n prints nothing but stores the count of characters written so far, so a printing build
    // turns -1 into 3 after "abc". An untouched -1 shows that the argument was never used.
    Debug::Log("abc%n", &charactersSoFar);
    capture.finish();
    EXPECT_EQ(charactersSoFar, kLogPrints ? 3 : -1);
}

TEST(DebugLog, AssignmentsReturnTheObjectAssignedTo) {
    Debug target;
    Debug source;
    // Comparing addresses proves that the result is target itself, not source or some other Debug.
    EXPECT_EQ(&(target = source), &target);
    EXPECT_EQ(&(target = std::move(source)), &target);
}

}  // namespace
