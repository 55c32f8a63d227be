// A hint that memory will be read soon, for loops over far-apart objects in an order the
// processor cannot guess (the summary's names in sorted order). Nothing without the hint.
#pragma once

#include <cstddef>

namespace qmtool {

inline void prefetchForReading([[maybe_unused]] const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#endif
}

// How many objects ahead the loops ask for: enough to hide a cache miss behind the work on the
// objects between.
constexpr std::size_t kPrefetchDistance = 16;

}  // namespace qmtool
