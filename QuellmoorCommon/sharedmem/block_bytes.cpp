#include "detail/block_bytes.h"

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

}  // namespace
#endif

void copyLargeBlockBytes(void* target, const void* source, std::size_t size) {
#if defined(QUELLMOOR_STRING_COPIES)
    if (kStringCopiesAreFast) {
        asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(size) : : "memory");
        return;
    }
#endif
    std::memcpy(target, source, size);
}

}  // namespace quellmoor::sharedmem
