/*
 * Maps the first 8 bytes of an identity to a row id in a flat array of slots. Lookups and inserts
 * walk the same path from key & mask, and since no entry is ever taken out, the first empty slot
 * proves a key absent. An insert may first double the array, which places the old entries anew
 * because the mask has changed.
 */
#include "store/PlayerIds.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zorvane::server {

// Identities are SHA-256 digests, so their first 8 bytes are spread evenly.
std::uint64_t PlayerIds::keyOf(const Digest& identity)
{
    std::uint64_t key = 0;
    std::memcpy(&key, identity.data(), sizeof key);
    return key;
}

void PlayerIds::reserve(std::size_t players)
{
    players = std::min(players, most_);
    // For 1000 players this asks for 2000 slots, rounded up to 2048, so that key & mask can stand
    // in for a modulo.
    if (players * 2 > slots_.size())
        grow(std::bit_ceil(std::max<std::size_t>(players * 2, 64)));
}

std::optional<std::int64_t> PlayerIds::find(const Digest& identity) const
{
    if (slots_.empty())
        return std::nullopt;
    const std::uint64_t key = keyOf(identity);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = key & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.id == 0)
            return std::nullopt;
        if (slot.key == key)
            return slot.id;
    }
}

void PlayerIds::remember(const Digest& identity, std::int64_t id)
{
    if (id <= 0)
        return;
    if ((used_ + 1) * 2 > slots_.size() && used_ < most_)
        grow(std::max<std::size_t>(64, slots_.size() * 2));
    // Still empty when most_ is 0; the mask below would wrap around.
    if (slots_.empty())
        return;
    const std::uint64_t key = keyOf(identity);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = key & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.id != 0 && slot.key != key)
            continue;
        if (slot.id == 0) {
            // Full: a newcomer is found through the index; a known player's
            // row id is still kept up to date.
            if (used_ >= most_ || (used_ + 1) * 2 > slots_.size())
                return;
            ++used_;
        }
        // An entry with the same key is overwritten, so the newest id wins.
        slot = Slot{key, id};
        return;
    }
}

void PlayerIds::grow(std::size_t slots)
{
    std::vector<Slot> old(slots, Slot{});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.id == 0)
            continue;
        std::size_t at = slot.key & mask;
        while (slots_[at].id != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

} // namespace zorvane::server
