// The copy of a block's bytes: memcpy, or for a large block on x86-64 rep movsb or non-temporal
// stores (16 or 32 bytes each), the way chosen once from what the processor reports.
#include "detail/block_bytes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "detail/sanitizers.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUELLMOOR_THREAD_SANITIZER) && \
    !defined(QUELLMOOR_ADDRESS_SANITIZER)
#define QUELLMOOR_STRING_COPIES 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quellmoor::sharedmem {

#if defined(QUELLMOOR_STRING_COPIES)
namespace {

bool stringCopiesAreFast() {
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & (1u << 9)) != 0;  // enhanced rep movsb
}

// The size of the last level of data cache the processor describes (cpuid leaf 4 on Intel,
// 0x8000001D on AMD), 0 if it describes none.
std::size_t lastLevelCacheBytes() {
    std::size_t largest = 0;
    for (unsigned int leaf : {4u, 0x8000001Du}) {
        if (static_cast<unsigned int>(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf)
            continue;
        for (unsigned int index = 0; index < 16; ++index) {
            unsigned int eax, ebx, ecx, edx;
            __cpuid_count(leaf, index, eax, ebx, ecx, edx);
            const unsigned int type = eax & 31;  // 0: no more caches; 2: instructions only
            if (type == 0) break;
            if (type == 2) continue;
            const std::size_t ways = ((ebx >> 22) & 1023) + 1,
                              partitions = ((ebx >> 12) & 1023) + 1, line = (ebx & 4095) + 1,
                              sets = std::size_t{ecx} + 1;
            const std::size_t bytes = ways * partitions * line * sets;
            if (bytes > largest) largest = bytes;
        }
        if (largest != 0) break;
    }
    return largest;
}

const bool kStringCopiesAreFast = stringCopiesAreFast();
const std::size_t kStreamingBytes = lastLevelCacheBytes() / 2;

// rep movsb falls behind memcpy when the target is less than a cache line ahead of the source
// within a page: its loads then meet its own recent stores at the same page offsets (4K
// aliasing), which memcpy's loop avoids. Host buffers from malloc often sit so beside a view.
bool stringCopyAvoidsAliasing(void* target, const void* source) {
    constexpr std::uintptr_t kPage = 4096, kLine = 64;
    const std::uintptr_t ahead =
        (reinterpret_cast<std::uintptr_t>(target) - reinterpret_cast<std::uintptr_t>(source)) %
        kPage;
    return ahead == 0 || ahead >= kLine;
}

// Whole cache lines of the target written past the caches, the loads unaligned (on the target's
// side no store splits a line).
void streamLinesSse2(unsigned char* to, const unsigned char* from, std::size_t lines) {
    for (std::size_t i = 0; i < lines; ++i, to += 64, from += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
}

// The same in two stores a line. Built for AVX alone, and called only where the processor and
// the system have it; its values stay in registers (no stack slot of 32 bytes, which Win64 does
// not align).
__attribute__((target("avx"))) void streamLinesAvx(unsigned char* to, const unsigned char* from,
                                                   std::size_t lines) {
    for (std::size_t i = 0; i < lines; ++i, to += 64, from += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + 32), b);
    }
}

// AVX's registers: the processor has them (cpuid 1, ecx bit 28) and the system saves them
// (OSXSAVE, bit 27, and XCR0's SSE and AVX state bits).
bool avxRuns() {
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & (1u << 27)) == 0 || (ecx & (1u << 28)) == 0) return false;
    unsigned int low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
}

const bool kAvxRuns = avxRuns();

}  // namespace
#endif

std::size_t streamingCopyBytes() {
#if defined(QUELLMOOR_STRING_COPIES)
    return kStreamingBytes;
#else
    return 0;
#endif
}

bool streamingStoresRun(StreamingStores stores) {
#if defined(QUELLMOOR_STRING_COPIES)
    return stores == StreamingStores::sse2 || kAvxRuns;
#else
    (void)stores;
    return false;
#endif
}

void copyStreaming(void* target, const void* source, std::size_t size, StreamingStores stores) {
#if defined(QUELLMOOR_STRING_COPIES)
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    // Plain stores up to the target's first cache line, then whole lines past the caches, then
    // the rest.
    constexpr std::size_t kLine = 64;
    std::size_t head = (kLine - reinterpret_cast<std::uintptr_t>(to) % kLine) % kLine;
    if (head > size) head = size;
    std::memcpy(to, from, head);
    to += head;
    from += head;
    size -= head;
    const std::size_t lines = size / kLine;
    if (stores == StreamingStores::avx) {
        streamLinesAvx(to, from, lines);
    } else {
        streamLinesSse2(to, from, lines);
    }
    // The streamed stores reach memory before the unlock that publishes them.
    _mm_sfence();
    std::memcpy(to + lines * kLine, from + lines * kLine, size % kLine);
#else
    (void)stores;
    std::memcpy(target, source, size);
#endif
}

void copyLargeBlockBytes(void* target, const void* source, std::size_t size) {
#if defined(QUELLMOOR_STRING_COPIES)
    if (kStreamingBytes != 0 && size >= kStreamingBytes) {
        // Two stores a line where AVX runs: at 12 to 64 MiB one store of 16 bytes took 1.05 to
        // 1.2 times as long.
        return copyStreaming(target, source, size,
                             kAvxRuns ? StreamingStores::avx : StreamingStores::sse2);
    }
    if (kStringCopiesAreFast && stringCopyAvoidsAliasing(target, source)) {
        asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(size) : : "memory");
        return;
    }
#endif
    std::memcpy(target, source, size);
}

}  // namespace quellmoor::sharedmem
