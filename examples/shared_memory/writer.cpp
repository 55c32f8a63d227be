// writer NAME: puts a message into the block and waits (up to 10 s) for the reader's answer.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "block_names.h"

int main(int argc, char** argv) {
    const BlockNames names = blockNames(argc, argv);
    char buffer[kBlockSize] = "hello from the writer";
    // Whichever process comes first creates the objects; the other opens them.
    QMSharedMemory block(names.shared.c_str(), names.mutex.c_str(), QMSharedMemReadWrite, buffer,
                         kBlockSize);
    if (!block.IsInitialized()) {
        std::fprintf(stderr, "writer: cannot open the block %s\n", names.shared.c_str());
        return 1;
    }
    block.Write();  // one copy of the whole buffer, under the mutex
    std::printf("writer: wrote \"%s\"\n", buffer);

    for (int attempt = 0; attempt < 1000; ++attempt) {
        block.Read();
        if (std::strncmp(buffer, "answer: ", 8) == 0) {
            std::printf("writer: the reader answered \"%s\"\n", buffer);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "writer: no answer within 10 s\n");
    return 1;
}
