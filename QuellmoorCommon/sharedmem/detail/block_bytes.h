// The copy of a block's bytes, between the view and the host's buffer.
#pragma once

#include <cstddef>
#include <cstring>

namespace quellmoor::sharedmem {

// From this size on glibc's memcpy no longer takes rep movsb on every processor that has it fast.
constexpr std::size_t kLargeBlockBytes = 256 * 1024;

// rep movsb on x86-64 processors that say it is fast (ERMS), memcpy elsewhere. glibc's memcpy
// takes rep movsb itself below the L2 cache's size but stops there on AMD processors, where its
// vector loop beyond took 15 to 30 % longer from 1 MiB on (on the AMD EPYC of
// docs/performance.md). Sanitizer builds always take memcpy, whose accesses they check.
void copyLargeBlockBytes(void* target, const void* source, std::size_t size);

// Inline, so that a small copy costs one comparison more than memcpy.
inline void copyBlockBytes(void* target, const void* source, std::size_t size) {
    if (size >= kLargeBlockBytes) return copyLargeBlockBytes(target, source, size);
    std::memcpy(target, source, size);
}

}  // namespace quellmoor::sharedmem
