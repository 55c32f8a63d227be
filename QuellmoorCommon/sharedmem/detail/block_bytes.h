// The copy of a block's bytes, between the view and the host's buffer.
#pragma once

#include <cstddef>
#include <cstring>

namespace quellmoor::sharedmem {

// The sizes that take rep movsb where it is fast: from where glibc's memcpy stops taking it on
// every processor that has it fast, up to where memcpy streams past the caches with
// non-temporal stores, which keep a huge copy from evicting the rest of the host's data.
constexpr std::size_t kLargeBlockBytes = 256 * 1024;
constexpr std::size_t kHugeBlockBytes = 4 * 1024 * 1024;

// rep movsb on x86-64 processors that say it is fast (ERMS), unless the buffers' page offsets
// would slow it down; memcpy elsewhere. glibc's memcpy takes rep movsb itself below the L2
// cache's size but stops there on AMD processors, where its vector loop beyond took about 15 %
// longer from 1 MiB on (on the AMD EPYC of docs/performance.md). Sanitizer builds always take
// memcpy, whose accesses they check.
void copyLargeBlockBytes(void* target, const void* source, std::size_t size);

// Inline, so that a small copy costs one comparison more than memcpy.
inline void copyBlockBytes(void* target, const void* source, std::size_t size) {
    if (size >= kLargeBlockBytes && size < kHugeBlockBytes) {
        return copyLargeBlockBytes(target, source, size);
    }
    std::memcpy(target, source, size);
}

}  // namespace quellmoor::sharedmem
