// qmtool shm read, write, watch and remove: a guarded peer and inspector for shared memory blocks;
// their options are set up in shm_command_line.cpp.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "json_writer.h"
#include "shm_commands.h"
#include "shm_hexdump.h"
#include "shm_objects.h"
#include "standard_streams.h"
#include "usage_error.h"

namespace qmtool {
namespace {

// Digits only: no sign, no blanks, no base prefix.
int parseSize(const std::string& token) {
    const bool digits =
        !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
    char* end = nullptr;
    errno = 0;
    const long long value = digits ? std::strtoll(token.c_str(), &end, 10) : 0;
    if (!digits || errno == ERANGE || value < 1 || value > INT_MAX) {
        throw UsageError("SIZE must be a whole number of bytes from 1 to " +
                         std::to_string(INT_MAX) + ", got '" + token + "'");
    }
    return static_cast<int>(value);
}

// Throws the one line that says why an object cannot be used as it is.
void requireObject(const ObjectLook& look, const std::string& label, bool mayCreate,
                   const char* createHint) {
    switch (look.problem) {
        case ObjectProblem::None:
            return;
        case ObjectProblem::Missing:
            if (mayCreate) return;
            throw UsageError(label + " does not exist (" + createHint + ")");
        case ObjectProblem::BadName:
            throw UsageError("bad name for " + label + ": " + look.reason);
        case ObjectProblem::AccessDenied:
            throw UsageError("access denied to " + label + ": " + look.reason);
        case ObjectProblem::Other:
            throw UsageError("cannot open " + label + ": " + look.reason);
    }
}

// SIZE as given, or, when it is left out, the size of the existing shared object (on Windows the
// whole pages of its view).
int blockSize(const BlockArguments& block) {
    if (!block.size.empty()) return parseSize(block.size);
    const std::string label = sharedObjectLabel(block.name);
    const ObjectLook shared = lookAtSharedObject(block.name);
    if (shared.problem == ObjectProblem::Missing) {
        throw UsageError("SIZE is needed: " + label + " does not exist");
    }
    requireObject(shared, label, false, "");
    if (shared.size < 1 || shared.size > INT_MAX) {
        throw UsageError(
            "SIZE is needed: " + label + " holds " +
            (shared.size < 0 ? std::string("an unknown number of") : std::to_string(shared.size)) +
            " bytes, and a block holds 1 to " + std::to_string(INT_MAX));
    }
    return static_cast<int>(shared.size);
}

void requireUsableBlock(const BlockArguments& block, int size, bool mayCreate, bool withMutex) {
    const std::string label = sharedObjectLabel(block.name);
    const ObjectLook shared = lookAtSharedObject(block.name);
    requireObject(shared, label, mayCreate, "--create makes it");
    if (shared.problem == ObjectProblem::None && shared.size >= 0 && shared.size < size) {
        throw UsageError(label + " is too small: " + std::to_string(shared.size) + " bytes, " +
                         std::to_string(size) + " asked for");
    }
    if (!withMutex) return;
    requireObject(lookAtMutexObject(block.mutex), mutexObjectLabel(block.mutex), mayCreate,
                  "--create makes it; --unsafe reads without it");
}

// The block is opened only after the checks, so a failure here is one the checks cannot see (no
// room for the bytes) or a race with a peer. A mutex that cannot be taken would make every
// guarded copy copy nothing, silently: it is refused here.
void requireOpened(QMSharedMemory& block, const BlockArguments& arguments, int size,
                   bool withMutex) {
    if (!block.IsInitialized()) {
        const std::string reason =
            whyBlockDidNotOpen(arguments.name, withMutex ? arguments.mutex : "", size);
        throw UsageError("cannot open " + sharedObjectLabel(arguments.name) +
                         (reason.empty() ? "" : ": " + reason));
    }
    if (!withMutex) return;
    const std::string label = mutexObjectLabel(arguments.mutex);
    if (block.mutexHandle == nullptr) {
        const std::string reason = whyNoMutex(arguments.mutex);
        throw UsageError("cannot use " + label + ": " +
                         (reason.empty() ? "it is not a block's mutex" : reason));
    }
    const std::string problem = mutexProblem(block.mutexHandle);
    if (!problem.empty())
        throw UsageError("the mutex in " + label + " cannot be taken: " + problem);
}

// The exit status of a command whose --timeout ran out before it had the mutex.
constexpr int kTimedOutStatus = 3;

[[noreturn]] void giveUpWaiting(const ShmOptions& options) {
    std::cout.flush();
    throw UsageError("the mutex in " + mutexObjectLabel(options.block.mutex) + " stayed held for " +
                         std::to_string(options.timeout) + " ms (--timeout)",
                     kTimedOutStatus);
}

// Takes the mutex in waits of at most 16 ms until `timeout` ms have passed; false then.
bool lockWithin(QMSharedMemory& block, const ShmOptions& options) {
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout);
    for (;;) {
        if (block.WaitMutex()) return true;
        const std::string problem = mutexProblem(block.mutexHandle);
        if (!problem.empty()) {
            throw UsageError("the mutex in " + mutexObjectLabel(options.block.mutex) +
                             " cannot be taken: " + problem);
        }
        if (std::chrono::steady_clock::now() >= giveUp) return false;
    }
}

// One guarded copy: Read or Write, waiting as long as it takes, or with --timeout the same copy
// under a mutex taken within the limit (exit status 3 when it is not).
void guardedCopy(QMSharedMemory& block, const ShmOptions& options, bool reading) {
    if (options.timeout < 0) {
        reading ? block.Read() : block.Write();
        return;
    }
    if (!lockWithin(block, options)) giveUpWaiting(options);
    reading ? block.ReadUnsafe() : block.WriteUnsafe();
    block.UnlockMutex();
}

std::string hexOf(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

}  // namespace

void readOnce(const ShmOptions& options) {
    const int size = blockSize(options.block);
    const bool withMutex = !options.unsafe;
    requireUsableBlock(options.block, size, options.create, withMutex);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size), 0);
    // Unguarded reads never touch the mutex, so they create no mutex object either.
    QMSharedMemory block(options.block.name.c_str(),
                         withMutex ? options.block.mutex.c_str() : nullptr, QMSharedMemRead,
                         bytes.data(), size);
    requireOpened(block, options.block, size, withMutex);
    if (withMutex) {
        guardedCopy(block, options, true);
    } else {
        block.ReadUnsafe();
    }
    if (options.json) {
        std::cout << JsonObject()
                         .add("name", jsonString(options.block.name))
                         .add("mutex", jsonString(options.block.mutex))
                         .add("size", std::to_string(size))
                         .add("bytes", jsonString(hexOf(bytes)))
                         .str()
                  << '\n';
    } else if (options.raw) {
        writeStandardOutputAsBytes();
        std::cout.write(reinterpret_cast<const char*>(bytes.data()), size);
    } else {
        writeHexdump(std::cout, bytes, {}, false);
    }
    std::cout.flush();
}

namespace {

// At most `limit` bytes of stdin ("" or "-") or of the file, so that endless input (/dev/zero)
// costs no more than the block holds; the buffer grows with what arrives.
std::vector<unsigned char> readInput(const std::string& file, std::size_t limit) {
    const bool fromStdin = file.empty() || file == "-";
    const std::string source = fromStdin ? "stdin" : file;
    std::FILE* in = stdin;
    if (fromStdin) {
        readStandardInputAsBytes();
    } else {
        std::error_code error;
        if (std::filesystem::is_directory(file, error)) {
            throw UsageError("cannot read " + file + ": it is a directory");
        }
        in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) throw UsageError("cannot read " + file + ": " + std::strerror(errno));
    }
    constexpr std::size_t kChunk = 1 << 16;
    std::vector<unsigned char> bytes;
    while (bytes.size() < limit) {
        const std::size_t had = bytes.size();
        bytes.resize(had + std::min(kChunk, limit - had));
        const std::size_t got = std::fread(bytes.data() + had, 1, bytes.size() - had, in);
        bytes.resize(had + got);
        if (got == 0) break;
    }
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    if (!fromStdin) std::fclose(in);
    if (failed) throw UsageError("cannot read " + source + ": " + std::strerror(error));
    return bytes;
}

}  // namespace

void writeOnce(const ShmOptions& options) {
    const int size = blockSize(options.block);
    const auto wanted = static_cast<std::size_t>(size);
    std::vector<unsigned char> bytes = readInput(options.file, wanted + 1);
    const std::string source = options.file.empty() ? "stdin" : options.file;
    if (bytes.size() > wanted) {
        throw UsageError(source + " gave more than " + std::to_string(size) + " bytes, exactly " +
                         std::to_string(size) + " needed");
    }
    if (bytes.size() < wanted && !options.pad) {
        throw UsageError(source + " gave " + std::to_string(bytes.size()) + " bytes, exactly " +
                         std::to_string(size) + " needed (--pad fills the rest with zeros)");
    }
    bytes.resize(wanted, 0);
    requireUsableBlock(options.block, size, true, true);
    QMSharedMemory block(options.block.name.c_str(), options.block.mutex.c_str(), QMSharedMemWrite,
                         bytes.data(), size);
    requireOpened(block, options.block, size, true);
    guardedCopy(block, options, false);
    std::cout << "wrote " << size << " bytes to " << sharedObjectLabel(options.block.name) << '\n';
}

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

// Ctrl-C and SIGTERM end the watch at its next look; the defaults come back however it ends.
class StopOnSignals {
  public:
    StopOnSignals() {
        stopRequested = 0;
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
    }
    ~StopOnSignals() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

// Sleeps `interval`, in slices short enough that a stop request ends it soon.
void pauseFor(std::chrono::milliseconds interval) {
    constexpr std::chrono::milliseconds kSlice(50);
    const auto end = std::chrono::steady_clock::now() + interval;
    for (auto now = std::chrono::steady_clock::now(); stopRequested == 0 && now < end;
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
    }
}

void drawWatch(const std::string& label, const std::vector<unsigned char>& bytes,
               const std::vector<bool>& changed, bool terminal, int draws) {
    if (terminal) {
        std::cout << "\x1b[H\x1b[2J";
        std::cout << label << ", " << bytes.size() << " bytes; Ctrl-C stops\n";
    } else {
        std::cout << "--- " << label << ", view " << draws << " ---\n";
    }
    writeHexdump(std::cout, bytes, changed, terminal);
    std::cout.flush();
}

}  // namespace

// A guarded look every interval, redrawn only when the bytes changed. Each look takes the mutex
// with WaitMutex (at most 16 ms), copies and lets go: under the mutex, so never half of a peer's
// copy, yet a peer that holds the mutex long only delays the look, and never a stop.
void watch(const ShmOptions& options) {
    const int size = blockSize(options.block);
    requireUsableBlock(options.block, size, options.create, true);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size), 0);
    QMSharedMemory block(options.block.name.c_str(), options.block.mutex.c_str(), QMSharedMemRead,
                         bytes.data(), size);
    requireOpened(block, options.block, size, true);

    const StopOnSignals stopping;
    const std::string label = sharedObjectLabel(options.block.name);
    const bool terminal = standardOutputIsTerminal();
    std::vector<unsigned char> shown;
    int draws = 0;
    // Since when the looks have found the mutex held, for --timeout.
    bool held = false;
    std::chrono::steady_clock::time_point heldSince;
    while (stopRequested == 0) {
        if (block.WaitMutex()) {
            held = false;
            block.ReadUnsafe();
            block.UnlockMutex();
            if (draws == 0 || bytes != shown) {
                std::vector<bool> changed(bytes.size(), false);
                for (std::size_t i = 0; i < bytes.size() && draws != 0; ++i) {
                    changed[i] = bytes[i] != shown[i];
                }
                drawWatch(label, bytes, changed, terminal, ++draws);
                shown = bytes;
            }
        } else {
            const std::string problem = mutexProblem(block.mutexHandle);
            if (!problem.empty()) {
                throw UsageError("the mutex in " + mutexObjectLabel(options.block.mutex) +
                                 " cannot be taken: " + problem);
            }
            const auto now = std::chrono::steady_clock::now();
            if (!held) heldSince = now;
            held = true;
            if (options.timeout >= 0 &&
                now - heldSince >= std::chrono::milliseconds(options.timeout)) {
                giveUpWaiting(options);
            }
        }
        pauseFor(std::chrono::milliseconds(options.interval));
    }
    std::cout << "stopped watching " << label << '\n';
}

void removeObjects(const ShmOptions& options) {
    removeBlockObjects(options.block.name, options.block.mutex);
    std::cout << "removed " << sharedObjectLabel(options.block.name) << " and "
              << mutexObjectLabel(options.block.mutex) << '\n';
}

}  // namespace qmtool
