#pragma once

#include "core/Sha256.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::server {

// Each player's row id by identity, kept by the SQLite writer (its thread
// only) so that a coin sync reads its row by id instead of walking the
// identity index first: with a million players that walk is a third of the
// writer's work. A hint, never the truth: the caller checks the identity of
// the row it finds (a row id remembered in a group that was rolled back, or
// two identities sharing the first 8 bytes, cost a walk of the index, never a
// wrong player).
class PlayerIds {
public:
    // Remembers at most this many players; the rest are found through the index.
    explicit PlayerIds(std::size_t mostPlayers) : most_(mostPlayers) {}

    // Room for this many without growing (growing moves every entry).
    void reserve(std::size_t players);
    std::optional<std::int64_t> find(const Digest& identity) const;
    void remember(const Digest& identity, std::int64_t id);
    std::size_t size() const { return used_; }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::int64_t id = 0;  // 0: empty (row ids start at 1)
    };

    static std::uint64_t keyOf(const Digest& identity);
    void grow(std::size_t slots);

    std::size_t most_;
    std::size_t used_ = 0;
    std::vector<Slot> slots_;  // a power of two, at most half full; linear probing
};

} // namespace zorvane::server
