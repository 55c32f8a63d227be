/*
 * These helpers act on shared memory objects straight through POSIX calls and run peer programs as
 * child processes. Names come from one generator, and the path functions turn them into object
 * paths, which the object helpers open, map and close again within each call. A peer is spawned
 * with its stdout on a pipe; reading lines drains that pipe through a buffer. The process id is
 * the state that the signalling and waiting methods share: once a wait has reaped the child it is
 * reset, and later calls do nothing.
 */
#include "shm_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace shmtest {

// The process id keeps test processes running side by side apart, and the counter, shared by all
// stems, separates calls within one. In process 4242 the first UniqueNames gets
// "qmtest-shm-4242-0" and "qmtest-mutex-4242-1".
std::string uniqueName(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string("qmtest-") + stem + "-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++);
}

UniqueNames::UniqueNames() : shared_(uniqueName("shm")), mutex_(uniqueName("mutex")) {}

// Unlinking a name that was never created merely fails, and the result is ignored, so a test need
// not create either object.
UniqueNames::~UniqueNames() {
    shm_unlink(sharedObjectPath(shared_).c_str());
    shm_unlink(mutexObjectPath(mutex_).c_str());
}

std::string sharedObjectPath(const std::string& sharedName) { return "/" + sharedName; }

std::string mutexObjectPath(const std::string& mutexName) { return "/qm-mutex." + mutexName; }

bool sharedMemoryObjectExists(const std::string& path) {
    const int descriptor = shm_open(path.c_str(), O_RDONLY, 0);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

void createForeignObject(const std::string& sharedName, int size, unsigned char fill) {
    const std::string path = sharedObjectPath(sharedName);
    // O_EXCL makes a name already in use an error instead of overwriting another object.
    const int descriptor = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0) throw std::runtime_error("cannot create " + path);
    // A new object has length zero, and touching a mapping beyond the object's end raises SIGBUS,
    // so it is sized before the fill.
    if (ftruncate(descriptor, size) != 0) throw std::runtime_error("cannot size " + path);
    void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    close(descriptor);
    if (bytes == MAP_FAILED) throw std::runtime_error("cannot map " + path);
    std::memset(bytes, fill, size);
    munmap(bytes, size);
}

void writeForeignBytes(const std::string& sharedName, int size, unsigned char fill) {
    const std::string path = sharedObjectPath(sharedName);
    const int descriptor = shm_open(path.c_str(), O_RDWR, 0);
    if (descriptor < 0) throw std::runtime_error("cannot open " + path);
    void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    // The mapping stays valid without the descriptor.
    close(descriptor);
    if (bytes == MAP_FAILED) throw std::runtime_error("cannot map " + path);
    std::memset(bytes, fill, size);
    munmap(bytes, size);
}

std::vector<unsigned char> foreignObjectBytes(const std::string& sharedName, int size) {
    const std::string path = sharedObjectPath(sharedName);
    const int descriptor = shm_open(path.c_str(), O_RDONLY, 0);
    if (descriptor < 0) throw std::runtime_error("cannot open " + path);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    close(descriptor);
    if (bytes == MAP_FAILED) throw std::runtime_error("cannot map " + path);
    const auto* first = static_cast<const unsigned char*>(bytes);
    std::vector<unsigned char> copy(first, first + size);
    munmap(bytes, size);
    return copy;
}

PeerProcess::PeerProcess(const std::vector<std::string>& arguments)
    : PeerProcess(QUELLMOOR_SHM_PEER, arguments) {}

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in order: the pipe must become its stdout before the original
    // ends are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of `all`, which must not grow or go away before the
    // spawn.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int status = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, reading would never report the end of output after the
    // peer exits.
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
    if (status != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

PeerProcess::~PeerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Waiting after the kill reaps the child, so no zombie remains.
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
}

// Bytes after a newline stay in pending_ for the next call: a chunk "working\ndo" returns
// "working" and keeps "do". An unfinished last line is not returned.
std::string PeerProcess::readLine() {
    for (;;) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        pollfd waiting{output_, POLLIN, 0};
        // The timeout, in milliseconds, starts afresh after each chunk.
        if (poll(&waiting, 1, 120000) <= 0) return "";
        char chunk[256];
        const ssize_t count = read(output_, chunk, sizeof chunk);
        if (count <= 0) return "";
        pending_.append(chunk, static_cast<std::size_t>(count));
    }
}

void PeerProcess::interrupt() {
    if (pid_ > 0) kill(pid_, SIGINT);
}

// pid_ stays set, so waitForExit can still reap the peer; it then returns -1 for a death by
// signal.
void PeerProcess::killHard() {
    if (pid_ > 0) kill(pid_, SIGKILL);
}

int PeerProcess::waitForExit() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    // Once reaped, the id may be reused by another process, so it must not be signalled again.
    pid_ = -1;
    if (ended < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace shmtest
