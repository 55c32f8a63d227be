// The shared-memory part of qmtool demo: a buffer goes to a child process and back.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "commands.h"
#include "json_writer.h"
#include "shm_demo.h"
#include "shm_objects.h"
#include "usage_error.h"

namespace qmtool {
namespace {

constexpr int kMessageSize = 64;
constexpr char kHostMessage[] = "hello from the host";

// The child's answer to `message`.
std::string answerTo(const char* message) {
    char answer[kMessageSize] = {};
    std::snprintf(answer, sizeof answer, "child read \"%.30s\"", message);
    return answer;
}

// Takes the objects away however the demo ends.
struct DemoObjects {
    std::string sharedName;
    std::string mutexName;
    ~DemoObjects() {
        try {
            removeBlockObjects(sharedName, mutexName);
        } catch (const std::exception&) {
            // Nothing to remove on platforms whose objects go with their last handle.
        }
    }
};

}  // namespace

void answerDemoBlock(const std::string& sharedName, const std::string& mutexName) {
    char message[kMessageSize] = {};
    QMSharedMemory block(sharedName.c_str(), mutexName.c_str(), QMSharedMemReadWrite, message,
                         kMessageSize);
    if (!block.IsInitialized()) throw UsageError("cannot open " + sharedObjectLabel(sharedName));
    block.Read();
    // A Read that copied nothing leaves the message empty: the host then sees no answer.
    if (message[0] == '\0') {
        throw UsageError(sharedObjectLabel(sharedName) + " held no message to answer");
    }
    const std::string answer = answerTo(message);
    std::memset(message, 0, kMessageSize);
    std::memcpy(message, answer.c_str(), answer.size());
    block.Write();
}

void runSharedMemoryDemo(std::ostream& out, JsonObject* json) {
    // With JSON the story is told by what lands in json, not by out.
    std::ostringstream unused;
    std::ostream& text = json != nullptr ? unused : out;
    text << "== Shared memory block ==\n";
    const std::string sharedName =
        "qmtool-demo-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string mutexName = sharedName + "-mutex";
    const DemoObjects objects{sharedName, mutexName};
    char buffer[kMessageSize] = {};
    std::memcpy(buffer, kHostMessage, sizeof kHostMessage);
    QMSharedMemory block(sharedName.c_str(), mutexName.c_str(), QMSharedMemReadWrite, buffer,
                         kMessageSize);
    if (json != nullptr) json->add("shared_object", jsonString(sharedObjectLabel(sharedName)));
    // Each step must really copy: a block that opened without a working mutex copies nothing
    // and says so only in a log that is off by default.
    if (!block.IsInitialized()) {
        throw UsageError("the shared memory demo could not open " + sharedObjectLabel(sharedName));
    }
    if (!block.WaitMutex()) {
        throw UsageError("the shared memory demo could not take the mutex of " +
                         sharedObjectLabel(sharedName));
    }
    block.UnlockMutex();
    block.Write();
    text << "The host wrote \"" << buffer << "\" to " << sharedObjectLabel(sharedName) << '\n';
    if (json != nullptr) json->add("host_wrote", jsonString(buffer));

    // The child is this qmtool again, meeting the block under the same names.
    const int status = runThisToolAgain({"shm", "answer", sharedName, mutexName});
    if (status != 0) {
        throw UsageError(std::string("the shared memory demo's child process ") +
                         (status < 0 ? "could not be started" : "did not get the host's bytes"));
    }
    block.Read();
    const std::string expected = answerTo(kHostMessage);
    if (std::string(buffer) != expected) {
        throw UsageError("the shared memory demo's block holds \"" + std::string(buffer) +
                         "\" after the child ran, not its answer \"" + expected + "\"");
    }
    text << "After the child ran, the block holds \"" << buffer << "\"\n\n";
    if (json != nullptr) json->add("child_answered", jsonString(buffer));
    block.Destroy();
}

}  // namespace qmtool
