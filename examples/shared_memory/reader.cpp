// reader NAME: waits (up to 10 s) for the writer's message in the block and answers in it.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "block_names.h"

// Polls the block 10 ms apart, each Read refreshing the local buffer, until the text begins with
// "hello". The reply goes back through that same buffer and Write. The exit code is 0 after
// answering, and 1 if the block cannot be opened or 1000 attempts pass.
int main(int argc, char** argv) {
    const BlockNames names = blockNames(argc, argv);
    char buffer[kBlockSize] = {};
    QMSharedMemory block(names.shared.c_str(), names.mutex.c_str(), QMSharedMemReadWrite, buffer,
                         kBlockSize);
    if (!block.IsInitialized()) {
        std::fprintf(stderr, "reader: cannot open the block %s\n", names.shared.c_str());
        return 1;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        block.Read();
        if (std::strncmp(buffer, "hello", 5) == 0) {
            // The bytes come from another process, so the terminator is forced before they are
            // printed as a string.
            buffer[kBlockSize - 1] = '\0';
            std::printf("reader: read \"%s\"\n", buffer);
            char answer[kBlockSize] = {};
            // Twelve characters of prefix, at most 40 quoted and the terminator make 53 bytes,
            // within the 64. The separate array is needed because snprintf's source and
            // destination must not overlap.
            std::snprintf(answer, sizeof answer, "answer: got %.40s", buffer);
            std::memcpy(buffer, answer, kBlockSize);
            block.Write();
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "reader: no message within 10 s\n");
    return 1;
}
