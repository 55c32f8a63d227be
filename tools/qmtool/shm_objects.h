// The named objects under a shared memory block, as qmtool looks at them before it opens one:
// the block itself always creates what is missing, and the tool must not.
#pragma once

#include <string>
#include <vector>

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

// Why a block whose objects passed the checks above did not open, when the platform can tell
// (no room for its bytes or its mutex object, a mutex object another user made meanwhile);
// empty otherwise. `mutexName` is empty for a block opened without a mutex.
std::string whyBlockDidNotOpen(const std::string& sharedName, const std::string& mutexName,
                               long long size);

// Why an opened block got no mutex from an existing mutex object (half-made, not a block's, made
// in another PID namespace); empty when the platform cannot tell.
std::string whyNoMutex(const std::string& mutexName);

// Empty when the mutex behind an open block's handle can be taken, now or once its holder lets
// go; otherwise why it cannot (a mutex left unrecoverable, bytes that are no mutex).
std::string mutexProblem(void* mutexHandle);

// Removes both named objects; throws UsageError naming any that did not exist or could not go.
void removeBlockObjects(const std::string& sharedName, const std::string& mutexName);

// Runs this qmtool again as a child process with `arguments` and waits for it; gives back its
// exit status, or -1 when it could not be started or did not exit normally.
int runThisToolAgain(const std::vector<std::string>& arguments);

}  // namespace qmtool
