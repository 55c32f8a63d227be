// POSIX: the block's objects are "/" + name and "/qm-mutex." + mutex name under shm_open.
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shm_objects.h"
#include "usage_error.h"

extern char** environ;

namespace qmtool {
namespace {

std::string sharedObjectPath(const std::string& sharedName) { return "/" + sharedName; }

std::string mutexObjectPath(const std::string& mutexName) { return "/qm-mutex." + mutexName; }

// The same rules as the library's: no slash, not "." or "..", at most NAME_MAX after the slash.
std::string nameProblem(const std::string& path) {
    const std::string name = path.substr(1);
    if (name.empty()) return "the name is empty";
    if (name.find('/') != std::string::npos) return "the name holds a '/'";
    if (name == "." || name == "..") return "the name is '" + name + "'";
    if (name.size() > NAME_MAX) return "the name is longer than " + std::to_string(NAME_MAX);
    return "";
}

ObjectLook lookAtPath(const std::string& path) {
    ObjectLook look;
    const std::string badName = nameProblem(path);
    if (!badName.empty()) {
        look.problem = ObjectProblem::BadName;
        look.reason = badName;
        return look;
    }
    const int descriptor = shm_open(path.c_str(), O_RDWR, 0);
    if (descriptor < 0) {
        const int error = errno;
        look.problem = error == ENOENT                            ? ObjectProblem::Missing
                       : error == EACCES || error == EPERM        ? ObjectProblem::AccessDenied
                       : error == ENAMETOOLONG || error == EINVAL ? ObjectProblem::BadName
                                                                  : ObjectProblem::Other;
        look.reason = std::strerror(error);
        return look;
    }
    struct stat status;
    if (fstat(descriptor, &status) == 0) look.size = status.st_size;
    close(descriptor);
    return look;
}

}  // namespace

std::string sharedObjectLabel(const std::string& sharedName) {
    return "shared memory object " + sharedObjectPath(sharedName);
}

std::string mutexObjectLabel(const std::string& mutexName) {
    return "mutex object " + mutexObjectPath(mutexName);
}

ObjectLook lookAtSharedObject(const std::string& sharedName) {
    if (sharedName.rfind("qm-mutex.", 0) == 0) {
        return {ObjectProblem::BadName, -1, "names starting with 'qm-mutex.' belong to mutexes"};
    }
    return lookAtPath(sharedObjectPath(sharedName));
}

ObjectLook lookAtMutexObject(const std::string& mutexName) {
    return lookAtPath(mutexObjectPath(mutexName));
}

void removeBlockObjects(const std::string& sharedName, const std::string& mutexName) {
    std::string failures;
    const auto removeOne = [&failures](const std::string& path, const std::string& label) {
        const std::string badName = nameProblem(path);
        if (!badName.empty()) {
            failures += (failures.empty() ? "" : "; ") + label + ": " + badName;
        } else if (shm_unlink(path.c_str()) != 0) {
            const int error = errno;
            failures +=
                (failures.empty() ? "" : "; ") + label +
                (error == ENOENT ? " does not exist" : ": " + std::string(std::strerror(error)));
        }
    };
    removeOne(sharedObjectPath(sharedName), sharedObjectLabel(sharedName));
    removeOne(mutexObjectPath(mutexName), mutexObjectLabel(mutexName));
    if (!failures.empty()) throw UsageError(failures);
}

int runThisToolAgain(const std::vector<std::string>& arguments) {
    std::string self(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0) return -1;
    self.resize(static_cast<std::size_t>(length));

    std::vector<std::string> all{self};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace qmtool
