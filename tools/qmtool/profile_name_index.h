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
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    // The position of the name, or kNotFound; nameAt(position) gives the name at a position.
    template <typename NameAt>
    std::size_t find(std::string_view name, const NameAt& nameAt) const {
        if (slots_.empty()) return kNotFound;
        const std::uint64_t hash = hashOf(name);
        for (std::size_t slot = hash & mask(); slots_[slot] != 0; slot = (slot + 1) & mask()) {
            if (tagOf(slots_[slot]) == tagOf(hash) && nameAt(positionIn(slots_[slot])) == name) {
                return positionIn(slots_[slot]);
            }
        }
        return kNotFound;
    }

    // Records that the name, absent, is at `position`.
    template <typename NameAt>
    void add(std::string_view name, std::size_t position, const NameAt& nameAt) {
        if ((count_ + 1) * 2 > slots_.size()) grow(nameAt);
        place(hashOf(name), position);
        ++count_;
    }

  private:
    static std::uint64_t hashOf(std::string_view name) {
        return std::hash<std::string_view>()(name);
    }
    // A slot holds the hash's upper half and the position + 1; 0 is an empty slot.
    static std::uint64_t tagOf(std::uint64_t value) { return value >> 32; }
    static std::size_t positionIn(std::uint64_t slot) { return (slot & 0xFFFFFFFFu) - 1; }
    std::size_t mask() const { return slots_.size() - 1; }

    void place(std::uint64_t hash, std::size_t position);

    template <typename NameAt>
    void grow(const NameAt& nameAt) {
        std::vector<std::uint64_t> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
        for (std::uint64_t slot : old) {
            if (slot != 0) place(hashOf(nameAt(positionIn(slot))), positionIn(slot));
        }
    }

    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

}  // namespace qmtool
