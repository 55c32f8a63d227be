#include "profile_name_index.h"

#include <stdexcept>

namespace qmtool {

void NameIndex::place(std::uint64_t hash, std::size_t position) {
    if (position >= 0xFFFFFFFFu) throw std::length_error("more than 2^32 - 1 scope names");
    std::size_t slot = hash & mask();
    while (slots_[slot] != 0) slot = (slot + 1) & mask();
    slots_[slot] = (tagOf(hash) << 32) | (position + 1);
}

}  // namespace qmtool
