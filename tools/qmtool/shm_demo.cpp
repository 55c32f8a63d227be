// The shared-memory part of qmtool demo: a buffer goes to a child process and back.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "commands.h"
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

void runSharedMemoryDemo(std::ostream& out) {
    out << "== Shared memory block ==\n";
    const std::string sharedName =
        "qmtool-demo-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string mutexName = sharedName + "-mutex";
    char buffer[kMessageSize] = "hello from the host";
    QMSharedMemory block(sharedName.c_str(), mutexName.c_str(), QMSharedMemReadWrite, buffer,
                         kMessageSize);
    if (!block.IsInitialized()) {
        out << "Could not open " << sharedObjectLabel(sharedName) << "\n\n";
        return;
    }
    block.Write();
    out << "The host wrote \"" << buffer << "\" to " << sharedObjectLabel(sharedName) << '\n';

    // The child is this qmtool again, meeting the block under the same names.
    const int status = runThisToolAgain({"shm", "answer", sharedName, mutexName});
    if (status != 0) {
        out << "The child process " << (status < 0 ? "could not be started" : "failed") << "\n\n";
    } else {
        block.Read();
        out << "After the child ran, the block holds \"" << buffer << "\"\n\n";
    }
    block.Destroy();
    try {
        removeBlockObjects(sharedName, mutexName);
    } catch (const std::exception&) {
        // Nothing to remove on platforms whose objects go with their last handle.
    }
}

}  // namespace qmtool
