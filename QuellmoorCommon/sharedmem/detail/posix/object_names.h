// The names of a block's two POSIX objects and the rules shm_open holds them to: one place for
// the library and qmtool, so that both refuse the same names for the same reasons.
#pragma once

#include <limits.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace quellmoor::sharedmem {

// A block's mutex object is "/" + kMutexObjectPrefix + mutexName; no shared object's name may
// start with the prefix, so the two can never meet.
inline constexpr char kMutexObjectPrefix[] = "qm-mutex.";
inline constexpr std::size_t kMutexObjectPrefixLength = sizeof kMutexObjectPrefix - 1;

inline std::string sharedObjectPath(const std::string& sharedName) { return "/" + sharedName; }

inline std::string mutexObjectPath(const std::string& mutexName) {
    return "/" + std::string(kMutexObjectPrefix) + mutexName;
}

// Why `name` cannot stand after the slash of an object's name once `prefixLength` characters go
// before it, or nullptr when it can. glibc's shm_open takes up to NAME_MAX characters there.
inline const char* objectNameProblem(const char* name, std::size_t prefixLength) {
    if (name == nullptr || name[0] == '\0') return "the name is empty";
    if (std::strchr(name, '/') != nullptr) return "the name holds a '/'";
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return "the name is '.' or '..'";
    if (std::strlen(name) + prefixLength > NAME_MAX) return "the name is too long";
    return nullptr;
}

inline const char* sharedNameProblem(const char* name) {
    if (const char* problem = objectNameProblem(name, 0)) return problem;
    if (std::strncmp(name, kMutexObjectPrefix, kMutexObjectPrefixLength) == 0) {
        return "names starting with 'qm-mutex.' belong to mutexes";
    }
    return nullptr;
}

inline const char* mutexNameProblem(const char* name) {
    return objectNameProblem(name, kMutexObjectPrefixLength);
}

}  // namespace quellmoor::sharedmem
