// The copy of a block's bytes: memcpy, or for a large block on x86-64 rep movsb or non-temporal
// stores, the way chosen once from what the processor reports.
#include "detail/block_bytes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "detail/sanitizers.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUELLMOOR_THREAD_SANITIZER) && \
    !defined(QUELLMOOR_ADDRESS_SANITIZER)
#define QUELLMOOR_STRING_COPIES 1
#include <cpuid.h>
#include <emmintrin.h>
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

}  // namespace
#endif

std::size_t streamingCopyBytes() {
#if defined(QUELLMOOR_STRING_COPIES)
    return kStreamingBytes;
#else
    return 0;
#endif
}

void copyStreaming(void* target, const void* source, std::size_t size) {
#if defined(QUELLMOOR_STRING_COPIES)
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    // Plain stores up to the target's first cache line, then whole lines past the caches (the
    // loads may be unaligned: on the target's side no store splits a line), then the rest.
    constexpr std::size_t kLine = 64;
    std::size_t head = (kLine - reinterpret_cast<std::uintptr_t>(to) % kLine) % kLine;
    if (head > size) head = size;
    std::memcpy(to, from, head);
    to += head;
    from += head;
    size -= head;
    const std::size_t lines = size / kLine;
    for (std::size_t i = 0; i < lines; ++i, to += kLine, from += kLine) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
    // The streamed stores reach memory before the unlock that publishes them.
    _mm_sfence();
    std::memcpy(to, from, size % kLine);
#else
    std::memcpy(target, source, size);
#endif
}

void copyLargeBlockBytes(void* target, const void* source, std::size_t size) {
#if defined(QUELLMOOR_STRING_COPIES)
    if (kStreamingBytes != 0 && size >= kStreamingBytes) return copyStreaming(target, source, size);
    if (kStringCopiesAreFast && stringCopyAvoidsAliasing(target, source)) {
        asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(size) : : "memory");
        return;
    }
#endif
    std::memcpy(target, source, size);
}

}  // namespace quellmoor::sharedmem
