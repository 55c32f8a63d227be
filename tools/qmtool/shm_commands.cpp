// qmtool shm read, write, watch and remove: a guarded peer and inspector for shared memory blocks.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "shm_demo.h"
#include "shm_hexdump.h"
#include "shm_objects.h"
#include "usage_error.h"

namespace qmtool {
namespace {

struct BlockArguments {
    std::string name;
    std::string mutex;
    std::string size;
};

struct ShmOptions {
    BlockArguments block;
    bool raw = false;
    bool hex = false;
    bool unsafe = false;
    bool create = false;
    bool pad = false;
    std::string file;
};

int parseSize(const std::string& token) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(token.c_str(), &end, 10);
    if (token.empty() || end != token.c_str() + token.size() || errno == ERANGE || value < 1 ||
        value > INT_MAX) {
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

// The block is opened only after the checks, so its failure here means a race with a peer.
void requireOpened(QMSharedMemory& block, const BlockArguments& arguments, bool withMutex) {
    if (!block.IsInitialized()) {
        throw UsageError("cannot open " + sharedObjectLabel(arguments.name));
    }
    if (withMutex && block.mutexHandle == nullptr) {
        throw UsageError("cannot open " + mutexObjectLabel(arguments.mutex) +
                         ": it is not a block's mutex");
    }
}

void readOnce(const ShmOptions& options) {
    const int size = parseSize(options.block.size);
    const bool withMutex = !options.unsafe;
    requireUsableBlock(options.block, size, options.create, withMutex);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size), 0);
    // Unguarded reads never touch the mutex, so they create no mutex object either.
    QMSharedMemory block(options.block.name.c_str(),
                         withMutex ? options.block.mutex.c_str() : nullptr, QMSharedMemRead,
                         bytes.data(), size);
    requireOpened(block, options.block, withMutex);
    if (withMutex) {
        block.Read();
    } else {
        block.ReadUnsafe();
    }
    if (options.raw) {
        std::cout.write(reinterpret_cast<const char*>(bytes.data()), size);
    } else {
        writeHexdump(std::cout, bytes, {}, false);
    }
    std::cout.flush();
}

std::vector<unsigned char> readInput(const std::string& file) {
    if (file.empty() || file == "-") {
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(std::cin), {});
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UsageError("cannot read " + file + ": " + std::strerror(errno));
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeOnce(const ShmOptions& options) {
    const int size = parseSize(options.block.size);
    std::vector<unsigned char> bytes = readInput(options.file);
    const std::string source = options.file.empty() ? "stdin" : options.file;
    if (bytes.size() > static_cast<std::size_t>(size) ||
        (bytes.size() < static_cast<std::size_t>(size) && !options.pad)) {
        throw UsageError(source + " gave " + std::to_string(bytes.size()) + " bytes, exactly " +
                         std::to_string(size) + " needed" +
                         (bytes.size() < static_cast<std::size_t>(size)
                              ? " (--pad fills the rest with zeros)"
                              : ""));
    }
    bytes.resize(static_cast<std::size_t>(size), 0);
    requireUsableBlock(options.block, size, true, true);
    QMSharedMemory block(options.block.name.c_str(), options.block.mutex.c_str(), QMSharedMemWrite,
                         bytes.data(), size);
    requireOpened(block, options.block, true);
    block.Write();
    std::cout << "wrote " << size << " bytes to " << sharedObjectLabel(options.block.name) << '\n';
}

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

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

void watch(const ShmOptions& options) {
    const int size = parseSize(options.block.size);
    requireUsableBlock(options.block, size, options.create, true);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size), 0);
    QMSharedMemory block(options.block.name.c_str(), options.block.mutex.c_str(), QMSharedMemRead,
                         bytes.data(), size);
    requireOpened(block, options.block, true);

    block.Read();  // the first view shows the bytes, not the zeros the worker has yet to replace
    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    block.workerThread = new std::thread([&block] { block.ThreadRead(); });

    const std::string label = sharedObjectLabel(options.block.name);
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    std::vector<unsigned char> shown;
    int draws = 0;
    while (stopRequested == 0) {
        // The worker fills `bytes` under the mutex; a snapshot under it is never half a copy.
        if (block.WaitMutex()) {
            std::vector<unsigned char> snapshot = bytes;
            block.UnlockMutex();
            if (snapshot != shown) {
                std::vector<bool> changed(snapshot.size(), false);
                for (std::size_t i = 0; i < snapshot.size() && !shown.empty(); ++i) {
                    changed[i] = snapshot[i] != shown[i];
                }
                drawWatch(label, snapshot, changed, terminal, ++draws);
                shown.swap(snapshot);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    block.Destroy();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::cout << "stopped watching " << label << '\n';
}

void removeObjects(const ShmOptions& options) {
    removeBlockObjects(options.block.name, options.block.mutex);
    std::cout << "removed " << sharedObjectLabel(options.block.name) << " and "
              << mutexObjectLabel(options.block.mutex) << '\n';
}

void addBlockArguments(CLI::App* command, BlockArguments& block, bool withSize) {
    command->add_option("NAME", block.name, "name of the shared memory object")->required();
    command->add_option("MUTEX", block.mutex, "name of the block's mutex")->required();
    if (withSize) command->add_option("SIZE", block.size, "size of the block in bytes")->required();
}

}  // namespace

void addShmCommands(CLI::App& app) {
    auto options = std::make_shared<ShmOptions>();
    auto* shm = app.add_subcommand("shm", "read, write, watch or remove a shared memory block");
    shm->require_subcommand(1);

    auto* read = shm->add_subcommand("read", "one Read, then a hexdump or the raw bytes");
    addBlockArguments(read, options->block, true);
    auto* hex = read->add_flag("--hex", options->hex, "a hexdump (the default)");
    read->add_flag("--raw", options->raw, "the raw bytes")->excludes(hex);
    read->add_flag("--unsafe", options->unsafe, "ReadUnsafe: no mutex");
    read->add_flag("--create", options->create, "create objects that do not exist");
    read->callback([options] { readOnce(*options); });

    auto* write = shm->add_subcommand("write", "fill the block from stdin or a file, one Write");
    addBlockArguments(write, options->block, true);
    write->add_option("--file", options->file, "read the bytes from this file, not stdin");
    write->add_flag("--pad", options->pad, "zero-fill input shorter than SIZE");
    write->callback([options] { writeOnce(*options); });

    auto* watching = shm->add_subcommand("watch", "redraw the bytes whenever they change");
    addBlockArguments(watching, options->block, true);
    watching->add_flag("--create", options->create, "create objects that do not exist");
    watching->callback([options] { watch(*options); });

    // The child of qmtool demo; kept out of the help.
    auto* answer = shm->add_subcommand("answer", "");
    answer->group("");
    addBlockArguments(answer, options->block, false);
    answer->callback([options] {
        if (!answerDemoBlock(options->block.name, options->block.mutex)) {
            throw UsageError("cannot open " + sharedObjectLabel(options->block.name));
        }
    });

    auto* remove = shm->add_subcommand("remove", "remove the block's two named objects");
    addBlockArguments(remove, options->block, false);
    remove->callback([options] { removeObjects(*options); });
}

}  // namespace qmtool
