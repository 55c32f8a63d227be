// The names the writer and the reader meet under: NAME from the command line, and NAME-mutex.
#pragma once

#include <string>

struct BlockNames {
    std::string shared;
    std::string mutex;
};

inline BlockNames blockNames(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "QuellmoorExampleBlock";
    return {name, name + "-mutex"};
}

// The size of the buffer both processes exchange.
constexpr int kBlockSize = 64;
