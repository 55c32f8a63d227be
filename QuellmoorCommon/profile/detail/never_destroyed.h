// Process-wide state whose destructor never runs: threads may still touch it while the
// library's destructors run (a host's detached threads at exit), so those close it instead.
#pragma once

namespace quellmoor {

// Holds a T made at static initialisation and never destroyed: a union's member is destroyed
// only by name.
template <typename T>
union NeverDestroyed {
    NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    T value;
};

}  // namespace quellmoor
