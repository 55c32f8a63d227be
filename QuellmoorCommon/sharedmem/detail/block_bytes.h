// The copy of a block's bytes, between the view and the host's buffer.
#pragma once

#include <cstddef>
#include <cstring>

namespace quellmoor::sharedmem {

// From here on a copy may take another way than memcpy; below, memcpy is as fast as any.
constexpr std::size_t kLargeBlockBytes = std::size_t{256} * 1024;

// A large copy on x86-64, the way chosen once from what the processor reports:
// - from half the last-level cache's size on (the two buffers then fill it), non-temporal
//   stores, 32 bytes each where AVX runs, which write the target past the caches instead of
//   first reading it into them: here 0.80-0.85 of rep movsb's time at 16 and 64 MiB, while
//   glibc's memcpy streams only from 3/4 of the size the processor reports for its shared cache
//   (about 270 MiB in the VM of docs/performance.md, where the real one is 32 MiB);
// - below that, rep movsb where the processor says it is fast (ERMS), unless the buffers' page
//   offsets would slow it down: glibc's memcpy takes it itself below the L2 cache's size but
//   stops there on AMD processors, where its vector loop took 1.15-1.35 of rep movsb's time from
//   1 MiB on;
// - else memcpy. Sanitizer builds always take memcpy, whose accesses they check.
void copyLargeBlockBytes(void* target, const void* source, std::size_t size);

// Inline, so that a small copy costs one comparison more than memcpy.
inline void copyBlockBytes(void* target, const void* source, std::size_t size) {
    if (size >= kLargeBlockBytes) return copyLargeBlockBytes(target, source, size);
    std::memcpy(target, source, size);
}

// The copies' parts, for the tests: the size from which copyLargeBlockBytes streams (0 where it
// never does), and the streaming copy itself, for any size and alignment, in stores of 16 bytes
// (SSE2) or, where the processor and the system have AVX, of 32 (the ones it takes there).
std::size_t streamingCopyBytes();
enum class StreamingStores { sse2, avx };
bool streamingStoresRun(StreamingStores stores);  // false for both where the copy never streams
// Called only with stores that run.
void copyStreaming(void* target, const void* source, std::size_t size, StreamingStores stores);

}  // namespace quellmoor::sharedmem
