// Debug::Log prints exactly what printf would, in a printing build, and reads nothing otherwise.
// QUELLMOOR_LOG_PRINTS tells which build this executable is linked with.
#include <QuellmoorCommon/debug/Debug.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace {

constexpr bool kLogPrints = QUELLMOOR_LOG_PRINTS;

// Sends file descriptor 2 to a temporary file until finish() hands back what was written.
class StderrCapture {
  public:
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        if (file_ != nullptr) finish();
    }

    std::string finish() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string text;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            text += static_cast<char>(c);
        }
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

  private:
    std::FILE* file_;
    int saved_;
};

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
        StderrCapture capture;
        c.log();
        EXPECT_EQ(capture.finish(), kLogPrints ? c.printed : "");
    }
}

TEST(DebugLog, ReadsTheArgumentsOnlyWhenItPrints) {
    StderrCapture capture;
    int charactersSoFar = -1;
    Debug::Log("abc%n", &charactersSoFar);
    capture.finish();
    EXPECT_EQ(charactersSoFar, kLogPrints ? 3 : -1);
}

TEST(DebugLog, AssignmentsReturnTheObjectAssignedTo) {
    Debug target;
    Debug source;
    EXPECT_EQ(&(target = source), &target);
    EXPECT_EQ(&(target = std::move(source)), &target);
}

}  // namespace
