// What the shared memory tests share: unique object names, checks on the named objects, and
// peer processes started from the test helper executable.
#pragma once

#include <QuellmoorCommon/sharedmem/detail/sanitizers.h>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <string>
#include <vector>

namespace shmtest {

// A fresh pair of names for one test; removes both named objects when it goes.
class UniqueNames {
  public:
    UniqueNames();
    ~UniqueNames();
    UniqueNames(const UniqueNames&) = delete;
    UniqueNames& operator=(const UniqueNames&) = delete;

    const char* shared() const { return shared_.c_str(); }
    const char* mutex() const { return mutex_.c_str(); }

  private:
    std::string shared_;
    std::string mutex_;
};

// A name no test has used, for tests that build names of their own.
std::string uniqueName(const char* stem);

// The separator inside a name that the platform refuses for a named object: POSIX takes no "/"
// after the first, Windows knows no object namespace of the name before a "\\".
#if defined(_WIN32)
constexpr const char* kRefusedSeparator = "\\";
#else
constexpr const char* kRefusedSeparator = "/";
#endif

// The shm_open names the library uses for a block's two objects.
std::string sharedObjectPath(const std::string& sharedName);
std::string mutexObjectPath(const std::string& mutexName);

bool sharedMemoryObjectExists(const std::string& path);

// Creates "/" + name of `size` bytes filled with `fill`, as a peer other than the library would.
void createForeignObject(const std::string& sharedName, int size, unsigned char fill);

// Fills the first `size` bytes of an existing object with `fill`, without the library or mutex.
void writeForeignBytes(const std::string& sharedName, int size, unsigned char fill);

// The first `size` bytes of an existing object, read without the library.
std::vector<unsigned char> foreignObjectBytes(const std::string& sharedName, int size);

// A child process running the test helper with the given arguments; its stdout comes back
// line by line. The destructor kills it if it still runs.
class PeerProcess {
  public:
    explicit PeerProcess(const std::vector<std::string>& arguments);
#if !defined(_WIN32)
    // Another program than the test helper, qmtool for instance.
    PeerProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Sends SIGINT, as Ctrl-C would.
    void interrupt();
    pid_t pid() const { return pid_; }
#endif
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next line of output without its newline; empty when the peer ended or said nothing
    // for two minutes.
    std::string readLine();
    void killHard();
    // Exit status, or -1 when the peer did not exit normally.
    int waitForExit();

  private:
#if defined(_WIN32)
    void* process_ = nullptr;  // HANDLEs
    void* output_ = nullptr;
    bool killed_ = false;
#else
    pid_t pid_ = -1;
    int output_ = -1;
#endif
    std::string pending_;
};

}  // namespace shmtest
