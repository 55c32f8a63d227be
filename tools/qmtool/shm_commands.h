// The work of qmtool shm read, write, watch and remove, on the options their command line gave.
#pragma once

#include <string>

namespace qmtool {

struct BlockArguments {
    std::string name;
    std::string mutex;
    std::string size;  // empty: the existing object's own size
};

struct ShmOptions {
    BlockArguments block;
    bool raw = false;
    bool hex = false;
    bool json = false;
    bool unsafe = false;
    bool create = false;
    bool pad = false;
    int interval = 50;  // watch: milliseconds between two looks
    int timeout = -1;   // milliseconds without the mutex before giving up; -1: no limit
    std::string file;
};

void readOnce(const ShmOptions& options);
void writeOnce(const ShmOptions& options);
void watch(const ShmOptions& options);
void removeObjects(const ShmOptions& options);

}  // namespace qmtool
