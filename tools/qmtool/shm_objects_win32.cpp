// Windows: the block's objects are the kernel objects named exactly as given; they go away with
// the last handle, so there is nothing to remove.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QuellmoorCommon/sharedmem/detail/win32/command_line.h>

#include <string>
#include <vector>

#include "shm_objects.h"
#include "usage_error.h"

namespace qmtool {
namespace {

// Must run right after the call that failed: a later API call may replace the thread's last error.
// Only the problem and the reason are filled in, so size keeps the default ObjectLook gives it.
ObjectLook lookAfterFailure() {
    ObjectLook look;
    const DWORD error = GetLastError();
    look.problem = error == ERROR_FILE_NOT_FOUND  ? ObjectProblem::Missing
                   : error == ERROR_ACCESS_DENIED ? ObjectProblem::AccessDenied
                   : error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME
                       ? ObjectProblem::BadName
                       : ObjectProblem::Other;
    look.reason = "Windows error " + std::to_string(error);
    return look;
}

}  // namespace

std::string sharedObjectLabel(const std::string& sharedName) {
    return "file mapping " + sharedName;
}

std::string mutexObjectLabel(const std::string& mutexName) { return "mutex " + mutexName; }

ObjectLook lookAtSharedObject(const std::string& sharedName) {
    if (sharedName.empty()) return {ObjectProblem::BadName, -1, "the name is empty"};
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, sharedName.c_str());
    if (mapping == nullptr) return lookAfterFailure();
    ObjectLook look;
    // A view of the whole object tells its size, rounded up to whole pages.
    if (void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        // VirtualQuery measures from the view's first page, so with 4096-byte pages an object of
        // 5000 bytes gives 8192. If mapping or querying fails, size stays at its default and no
        // problem is set, because the object did open.
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(view, &region, sizeof region) == sizeof region) {
            look.size = static_cast<long long>(region.RegionSize);
        }
        UnmapViewOfFile(view);
    }
    // Left open, this handle would keep the mapping alive after its other users are gone.
    CloseHandle(mapping);
    return look;
}

ObjectLook lookAtMutexObject(const std::string& mutexName) {
    if (mutexName.empty()) return {ObjectProblem::BadName, -1, "the name is empty"};
    // SYNCHRONIZE is the right needed to wait on a mutex. Opening it takes no ownership, so there
    // is nothing to release here.
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, mutexName.c_str());
    if (mutex == nullptr) return lookAfterFailure();
    CloseHandle(mutex);
    return {};
}

std::string whyBlockDidNotOpen(const std::string&, const std::string&, long long) { return ""; }

std::string whyNoMutex(const std::string&) { return ""; }

std::string mutexProblem(void* mutexHandle) {
    if (mutexHandle == nullptr) return "there is no mutex";
    // A timeout of 0 makes this a probe that never blocks. Both WAIT_OBJECT_0 and WAIT_ABANDONED
    // make this thread the owner, so both must release, or other waiters would stay locked out.
    switch (WaitForSingleObject(mutexHandle, 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            ReleaseMutex(mutexHandle);
            return "";
        case WAIT_TIMEOUT:
            return "";  // held, and given back in time
        default:
            return "Windows error " + std::to_string(GetLastError());
    }
}

void removeBlockObjects(const std::string&, const std::string&) {
    throw UsageError("Windows removes a block's objects when the last process holding them ends");
}

int runThisToolAgain(const std::vector<std::string>& arguments) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A path too long for the buffer is cut and its length returned as MAX_PATH, so that value
    // counts as failure too.
    if (length == 0 || length == MAX_PATH) return -1;
    std::string commandLine = quellmoor::sharedmem::commandLineOf(self, arguments);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    // Without this wait the exit code could be read while the child still runs, giving
    // STILL_ACTIVE instead of its status.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &status) != 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(status) : -1;
}

}  // namespace qmtool
