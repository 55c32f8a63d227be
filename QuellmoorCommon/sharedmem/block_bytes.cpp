#include "detail/block_bytes.h"

#include <cstdint>
#include <cstring>

#include "detail/thread_sanitizer.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUELLMOOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELLMOOR_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUELLMOOR_THREAD_SANITIZER) && \
    !defined(QUELLMOOR_ADDRESS_SANITIZER)
#define QUELLMOOR_STRING_COPIES 1
#include <cpuid.h>
#endif

namespace quellmoor::sharedmem {

#if defined(QUELLMOOR_STRING_COPIES)
namespace {

bool stringCopiesAreFast() {
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & (1u << 9)) != 0;  // enhanced rep movsb
}

const bool kStringCopiesAreFast = stringCopiesAreFast();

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

void copyLargeBlockBytes(void* target, const void* source, std::size_t size) {
#if defined(QUELLMOOR_STRING_COPIES)
    if (kStringCopiesAreFast && stringCopyAvoidsAliasing(target, source)) {
        asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(size) : : "memory");
        return;
    }
#endif
    std::memcpy(target, source, size);
}

}  // namespace quellmoor::sharedmem
