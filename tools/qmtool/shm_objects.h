// The named objects under a shared memory block, as qmtool looks at them before it opens one:
// the block itself always creates what is missing, and the tool must not.
#pragma once

#include <functional>
#include <string>

namespace qmtool {

enum class ObjectProblem { None, Missing, BadName, AccessDenied, Other };

struct ObjectLook {
    ObjectProblem problem = ObjectProblem::None;
    long long size = -1;  // bytes, when the platform tells
    std::string reason;   // the platform's words, when there is a problem
};

// How the platform names the objects of a block, for messages.
std::string sharedObjectLabel(const std::string& sharedName);
std::string mutexObjectLabel(const std::string& mutexName);

ObjectLook lookAtSharedObject(const std::string& sharedName);
ObjectLook lookAtMutexObject(const std::string& mutexName);

// Removes both named objects; throws UsageError naming any that did not exist or could not go.
void removeBlockObjects(const std::string& sharedName, const std::string& mutexName);

// Runs `child` in a child process and gives back its exit status; -1 when this platform's
// qmtool starts no child this way.
int runInChildProcess(const std::function<int()>& child);

}  // namespace qmtool
