/*
 * Keeps grant records in a vector and indexes them with two open-addressing hash tables of
 * positions into it: one keyed by app and capability for the current record of a pair, and one
 * keyed by capability id for revoked records. append and revoke update the tables in place, while
 * remove_app erases records and rebuilds both tables because positions shift. A lookup hashes the
 * key, then confirms candidate positions with a predicate that compares the record's own fields,
 * so a match rests on the fields and not on the hash alone.
 */
#include "grant_store.hpp"

#include <cstring>

namespace desktop {

namespace {

// A 64-bit finaliser (MurmurHash3's), so that ids that differ in a few bits still spread over the table.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

std::uint32_t id_hash(const Uuid& id, std::uint64_t salt = 0)
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, id.bytes.data(), 8);
    std::memcpy(&low, id.bytes.data() + 8, 8);
    // Folds the salt into the low half, mixes, xors with the high half and mixes again, keeping
    // the top 32 bits; the halves are read in host byte order.
    return static_cast<std::uint32_t>(mix(high ^ mix(low ^ salt)) >> 32);
}

std::uint32_t pair_hash(const Uuid& app_id, AppCapability capability)
{
    // Adding 1 makes every pair's salt different from the zero salt used for plain ids.
    return id_hash(app_id, static_cast<std::uint64_t>(capability) + 1);
}

// Whether the record at a position carries the key.
auto has_pair(const std::vector<GrantRecord>& records, const Uuid& app_id, AppCapability capability)
{
    // Captures by reference, so the records and the key must outlive each lookup that uses the
    // predicate.
    return [&records, &app_id, capability](std::uint32_t p) {
        return records[p].app_id == app_id && records[p].capability == capability;
    };
}

auto has_capability_id(const std::vector<GrantRecord>& records, const Uuid& capability_id)
{
    return [&records, &capability_id](std::uint32_t p) { return records[p].signed_.claims.capability_id == capability_id; };
}

} // namespace

void PositionTable::clear()
{
    slots_.clear();
    used_ = 0;
}

void PositionTable::make_room()
{
    // Grows once one more entry would pass half full: 16 slots hold 8 entries, and a 9th gives
    // 2*(8+1)=18 > 16, so the table doubles to 32.
    if (2 * (used_ + 1) <= slots_.size())
        return;
    std::vector<Slot> old = std::move(slots_);
    // Sizes stay powers of two (16, 32, …), which the mask relies on; entries are reinserted by
    // their stored hash with linear probing, and used_ is unchanged.
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == EMPTY)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].position != EMPTY)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

GrantStore::GrantStore(std::filesystem::path path, std::vector<GrantRecord> list)
    : file_path(std::move(path)), records_(std::move(list))
{
    rebuild_index();
}

const GrantRecord* GrantStore::current(const Uuid& app_id, AppCapability capability) const
{
    const auto position = current_.find(pair_hash(app_id, capability), has_pair(records_, app_id, capability));
    // The pointer refers into records_ and becomes invalid when append grows the vector or
    // remove_app erases records.
    return position ? &records_[*position] : nullptr;
}

bool GrantStore::revoked(const Uuid& capability_id) const
{
    return revoked_.find(id_hash(capability_id), has_capability_id(records_, capability_id)).has_value();
}

void GrantStore::append(GrantRecord record)
{
    records_.push_back(std::move(record));
    const auto position = static_cast<std::uint32_t>(records_.size() - 1);
    index_current(position);
    if (records_.back().revoked)
        index_revoked(position);
}

bool GrantStore::revoke(const Uuid& capability_id)
{
    for (std::size_t position = 0; position < records_.size(); ++position) {
        GrantRecord& record = records_[position];
        if (record.signed_.claims.capability_id != capability_id)
            continue;
        // Only the first record with the id is considered; if it is already revoked, the call
        // still returns true but does not index it again.
        if (!record.revoked) {
            record.revoked = true;
            index_revoked(static_cast<std::uint32_t>(position));
        }
        return true;
    }
    return false;
}

std::size_t GrantStore::remove_app(const Uuid& app_id)
{
    // erase_if keeps the remaining records in their original order.
    const std::size_t removed =
        std::erase_if(records_, [&](const GrantRecord& record) { return record.app_id == app_id; });
    // The records behind the removed ones have moved, so every position is found again.
    if (removed > 0)
        rebuild_index();
    return removed;
}

void GrantStore::rebuild_index()
{
    current_.clear();
    revoked_.clear();
    for (std::uint32_t position = 0; position < records_.size(); ++position) {
        index_current(position);
        if (records_[position].revoked)
            index_revoked(position);
    }
}

void GrantStore::index_current(std::uint32_t position)
{
    const GrantRecord& record = records_[position];
    current_.assign(pair_hash(record.app_id, record.capability), position,
                    has_pair(records_, record.app_id, record.capability));
}

void GrantStore::index_revoked(std::uint32_t position)
{
    const Uuid& id = records_[position].signed_.claims.capability_id;
    revoked_.insert(id_hash(id), position, has_capability_id(records_, id));
}

} // namespace desktop
