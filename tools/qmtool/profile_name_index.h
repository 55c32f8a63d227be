// Positions of names in a list, found by hash: a flat table of 8 bytes a slot, since a report
// may hold millions of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qmtool {

class NameIndex {
  public:
    // The position of the name. When it is absent, calls addName(), which puts the name at
    // `position`, records it there and returns that; if addName throws, the name stays unrecorded.
    // nameAt(position) gives the name at a position already recorded.
    template <typename NameAt, typename AddName>
    std::size_t findOrAdd(std::string_view name, std::size_t position, const NameAt& nameAt,
                          const AddName& addName) {
        const std::uint32_t tag = tagOf(name);
        std::size_t slot = 0;
        if (!slots_.empty()) {
            for (slot = homeOf(tag); slots_[slot] != 0; slot = (slot + 1) & mask()) {
                if (tagIn(slots_[slot]) == tag && nameAt(positionIn(slots_[slot])) == name) {
                    return positionIn(slots_[slot]);
                }
            }
        }
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
            slot = freeSlotFor(tag);
        }
        const std::uint64_t recorded = slotOf(tag, position);
        addName();
        slots_[slot] = recorded;
        ++count_;
        return position;
    }

  private:
    // The upper half of the name's hash. Its top bits choose the home slot, so the table grows
    // without hashing the names again.
    static std::uint32_t tagOf(std::string_view name) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>()(name) >> 32);
    }
    // A slot holds the tag and the position + 1; 0 is an empty slot.
    static std::uint64_t slotOf(std::uint32_t tag, std::size_t position);
    static std::uint32_t tagIn(std::uint64_t slot) {
        return static_cast<std::uint32_t>(slot >> 32);
    }
    static std::size_t positionIn(std::uint64_t slot) { return (slot & 0xFFFFFFFFu) - 1; }
    std::size_t homeOf(std::uint32_t tag) const { return tag >> homeShift_; }
    std::size_t mask() const { return slots_.size() - 1; }

    std::size_t freeSlotFor(std::uint32_t tag) const;
    void grow();

    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
    int homeShift_ = 32;  // 32 - log2 of the slots
};

}  // namespace qmtool
