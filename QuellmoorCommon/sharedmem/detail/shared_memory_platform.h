// The named objects under a shared memory block, one implementation per platform.
// Handles are opaque pointers; empty (nullptr) means the object is not there.
#pragma once

namespace quellmoor::sharedmem {

// Why an open could not go on, where the platform can tell.
enum class OpenProblem {
    None,
    NoRoom,             // the file system has no room for the bytes
    ForeignOwner,       // the object belongs to another user
    OtherPidNamespace,  // a mutex made by a process of another PID namespace
};

// What opening the shared object gave: the handle (empty on failure), whether this open created
// the object, and why it failed when the platform can tell.
struct ObjectOpening {
    void* handle = nullptr;
    bool created = false;
    OpenProblem problem = OpenProblem::None;
};

// Creates the named object of `size` bytes, or opens the existing one of that name. A new
// object has room for all its bytes (POSIX reserves them) and appears under its name only whole;
// when it cannot be made whole, the open fails and nothing is left under the name.
ObjectOpening openSharedObject(const char* name, int size);

// Maps `size` bytes of the object read-write; empty when the object holds fewer, or when room for
// every one of them cannot be reserved (a touch of a page without room would kill the process).
// Afterwards `object` holds what the block keeps of the object: the handle itself on Windows; on
// POSIX, which needs no descriptor for a mapped view, the view (empty when it failed), the
// descriptor being closed.
void* mapSharedView(void*& object, int size, OpenProblem& problem);

// Undoes an open that fails after its object was opened: unmaps `view` and releases `object`, and
// removes the name when this open `created` the object.
void discardSharedObject(const char* name, void* object, void* view, int size, bool created);

// What opening the mutex gave: the handle (empty when there is none) and, when the platform could
// tell, why there is none.
struct MutexOpening {
    void* handle = nullptr;
    OpenProblem problem = OpenProblem::None;
    // Opened, but made by a process that could not tell its PID namespace while this one can:
    // nothing shows whether the two share one.
    bool namespaceUnchecked = false;
};

// Creates the named mutex, not owned, or opens the existing one.
MutexOpening openMutex(const char* name);

// The mutex's wait, release and mending are in detail/<platform>/mutex_wait.h.

}  // namespace quellmoor::sharedmem
