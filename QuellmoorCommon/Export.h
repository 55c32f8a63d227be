// Export macro: marks the functions and classes that the shared library offers its hosts.
#pragma once

#if defined(QUELLMOOR_STATIC)
#define QUELLMOOR_API
#elif defined(_WIN32)
#if defined(QUELLMOOR_BUILDING)
#define QUELLMOOR_API __declspec(dllexport)
#else
#define QUELLMOOR_API __declspec(dllimport)
#endif
#else
#define QUELLMOOR_API __attribute__((visibility("default")))
#endif
