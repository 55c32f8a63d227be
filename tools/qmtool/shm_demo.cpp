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

namespace qmtool {
namespace {

constexpr int kMessageSize = 64;

}  // namespace

bool answerDemoBlock(const std::string& sharedName, const std::string& mutexName) {
    char message[kMessageSize] = {};
    QMSharedMemory block(sharedName.c_str(), mutexName.c_str(), QMSharedMemReadWrite, message,
                         kMessageSize);
    if (!block.IsInitialized()) return false;
    block.Read();
    char answer[kMessageSize] = {};
    std::snprintf(answer, sizeof answer, "child read \"%.30s\"", message);
    std::memcpy(message, answer, kMessageSize);
    block.Write();
    return true;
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
    char buffer[kMessageSize] = "hello from the host";
    QMSharedMemory block(sharedName.c_str(), mutexName.c_str(), QMSharedMemReadWrite, buffer,
                         kMessageSize);
    if (json != nullptr) json->add("shared_object", jsonString(sharedObjectLabel(sharedName)));
    if (!block.IsInitialized()) {
        text << "Could not open " << sharedObjectLabel(sharedName) << "\n\n";
        if (json != nullptr) json->add("opened", "false");
        return;
    }
    block.Write();
    text << "The host wrote \"" << buffer << "\" to " << sharedObjectLabel(sharedName) << '\n';
    if (json != nullptr) json->add("host_wrote", jsonString(buffer));

    // The child is this qmtool again, meeting the block under the same names.
    const int status = runThisToolAgain({"shm", "answer", sharedName, mutexName});
    if (status != 0) {
        text << "The child process " << (status < 0 ? "could not be started" : "failed") << "\n\n";
        if (json != nullptr) json->add("child_answered", "null");
    } else {
        block.Read();
        text << "After the child ran, the block holds \"" << buffer << "\"\n\n";
        if (json != nullptr) json->add("child_answered", jsonString(buffer));
    }
    block.Destroy();
    try {
        removeBlockObjects(sharedName, mutexName);
    } catch (const std::exception&) {
        // Nothing to remove on platforms whose objects go with their last handle.
    }
}

}  // namespace qmtool
