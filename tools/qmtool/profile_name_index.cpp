/*
 * Grows the table behind findOrAdd, which keeps at least half of the slots empty, so that a linear
 * probe always ends at a zero.
 */
#include "profile_name_index.h"

#include <stdexcept>

namespace qmtool {

std::uint64_t NameIndex::slotOf(std::uint32_t tag, std::size_t position) {
    if (position >= 0xFFFFFFFFu) throw std::length_error("more than 2^32 - 1 scope names");
    return (std::uint64_t{tag} << 32) | (position + 1);
}

std::size_t NameIndex::freeSlotFor(std::uint32_t tag) const {
    std::size_t slot = homeOf(tag);
    while (slots_[slot] != 0) slot = (slot + 1) & mask();
    return slot;
}

void NameIndex::grow() {
    if (homeShift_ == 0) throw std::length_error("more than 2^31 scope names");
    std::vector<std::uint64_t> old;
    old.swap(slots_);
    // The first growth makes 1024 slots (shift 22); each later one lowers the shift by one and
    // doubles them.
    homeShift_ = old.empty() ? 32 - 10 : homeShift_ - 1;
    slots_.assign(std::size_t{1} << (32 - homeShift_), 0);
    for (std::uint64_t slot : old) {
        if (slot != 0) slots_[freeSlotFor(tagIn(slot))] = slot;
    }
}

}  // namespace qmtool
