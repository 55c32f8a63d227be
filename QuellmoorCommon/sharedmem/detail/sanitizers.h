// Which sanitizer this translation unit is built with, as GCC and Clang each say it:
// QUELLMOOR_THREAD_SANITIZER and QUELLMOOR_ADDRESS_SANITIZER are defined to 1 under them.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QUELLMOOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELLMOOR_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QUELLMOOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELLMOOR_ADDRESS_SANITIZER 1
#endif
#endif
