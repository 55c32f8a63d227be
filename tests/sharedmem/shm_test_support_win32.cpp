// The shared memory test helpers on Windows: named kernel objects, and peers started with
// CreateProcess whose stdout comes back through an anonymous pipe.
#include "shm_test_support.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QuellmoorCommon/sharedmem/detail/win32/command_line.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace shmtest {

namespace {

// The helpers speak of objects by path, "/" and the name, as on POSIX; Windows names have no "/".
std::string objectName(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path.substr(1) : path;
}

// shm_peer.exe is built into the same folder as the test executable.
std::string peerProgram() {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) throw std::runtime_error("cannot find the test itself");
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + "shm_peer.exe";
}

HANDLE asHandle(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

std::string uniqueName(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string("qmtest-") + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
}

UniqueNames::UniqueNames() : shared_(uniqueName("shm")), mutex_(uniqueName("mutex")) {}

// Windows removes a named object with its last handle; the names are never used again.
UniqueNames::~UniqueNames() = default;

std::string sharedObjectPath(const std::string& sharedName) { return "/" + sharedName; }

// The mutex is a kernel object under the host's own name.
std::string mutexObjectPath(const std::string& mutexName) { return "/" + mutexName; }

bool sharedMemoryObjectExists(const std::string& path) {
    const std::string name = objectName(path);
    if (HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str())) {
        CloseHandle(mapping);
        return true;
    }
    if (HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str())) {
        CloseHandle(mutex);
        return true;
    }
    // The name is taken by an object of another kind.
    return GetLastError() == ERROR_INVALID_HANDLE;
}

void createForeignObject(const std::string& sharedName, int size, unsigned char fill) {
    const std::string name = objectName(sharedName);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), name.c_str());
    if (mapping == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        throw std::runtime_error("cannot create " + name);
    }
    void* bytes = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(size));
    if (bytes == nullptr) throw std::runtime_error("cannot map " + name);
    std::memset(bytes, fill, static_cast<std::size_t>(size));
    UnmapViewOfFile(bytes);
    // The mapping handle stays open: Windows removes a named object with its last handle.
}

std::vector<unsigned char> foreignObjectBytes(const std::string& sharedName, int size) {
    const std::string name = objectName(sharedName);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    if (mapping == nullptr) throw std::runtime_error("cannot open " + name);
    void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    CloseHandle(mapping);
    if (bytes == nullptr) throw std::runtime_error("cannot map " + name);
    const auto* first = static_cast<const unsigned char*>(bytes);
    std::vector<unsigned char> copy(first, first + size);
    UnmapViewOfFile(bytes);
    return copy;
}

void writeForeignBytes(const std::string& sharedName, int size, unsigned char fill) {
    const std::string name = objectName(sharedName);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    if (mapping == nullptr) throw std::runtime_error("cannot open " + name);
    void* bytes = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
    CloseHandle(mapping);
    if (bytes == nullptr) throw std::runtime_error("cannot map " + name);
    std::memset(bytes, fill, static_cast<std::size_t>(size));
    UnmapViewOfFile(bytes);
}

PeerProcess::PeerProcess(const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) throw std::runtime_error("no pipe");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    const std::string program = peerProgram();
    std::string commandLine = quellmoor::sharedmem::commandLineOf(program, arguments);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &started);
    CloseHandle(writeEnd);
    output_ = readEnd;
    if (!created) throw std::runtime_error("cannot start " + program);
    CloseHandle(started.hThread);
    process_ = started.hProcess;
}

PeerProcess::~PeerProcess() {
    if (process_ != nullptr) {
        TerminateProcess(asHandle(process_), 1);
        WaitForSingleObject(asHandle(process_), INFINITE);
        CloseHandle(asHandle(process_));
    }
    if (output_ != nullptr) CloseHandle(asHandle(output_));
}

std::string PeerProcess::readLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();  // text-mode stdout
            return line;
        }
        // Anonymous pipes have no timed read: look, and read only what is there.
        DWORD available = 0;
        if (!PeekNamedPipe(asHandle(output_), nullptr, 0, nullptr, &available, nullptr)) {
            return "";  // the peer ended and its end of the pipe is closed
        }
        if (available == 0) {
            if (std::chrono::steady_clock::now() > deadline) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        char chunk[256];
        DWORD count = 0;
        if (!ReadFile(asHandle(output_), chunk, sizeof chunk, &count, nullptr) || count == 0) {
            return "";
        }
        pending_.append(chunk, count);
    }
}

// TerminateProcess ends the peer at once; a mutex it holds is left abandoned.
void PeerProcess::killHard() {
    if (process_ != nullptr && TerminateProcess(asHandle(process_), 1)) killed_ = true;
}

int PeerProcess::waitForExit() {
    if (process_ == nullptr) return -1;
    HANDLE process = asHandle(process_);
    process_ = nullptr;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    const BOOL known = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (!known || killed_) return -1;
    return static_cast<int>(code);
}

}  // namespace shmtest
