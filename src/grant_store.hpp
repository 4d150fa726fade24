// GrantStore: the grant ledger's records in stored order, and an index of them kept in step.
//
// The index answers the two questions that the app views and the authorization check ask of the ledger
// without walking it: the current record of an (app, capability) pair, which is the last record in
// ledger order whose app_id and capability match, revoked or not; and whether some record with a given
// capability id is revoked. The records change only through the members below, and each of them changes
// the index in the same step, so the two cannot disagree. The lock guards records and index alike;
// callers hold it around every member call but the constructor.
#pragma once

#include "store_records.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace desktop {

// Positions in a list of records, found by a hash of a key that the records themselves carry: open
// addressing with linear probing, at most half full. A slot holds a position and its key's hash (8 bytes),
// so a probe reads a record only when the hashes agree. Positions stay below 2^32 - 1: a ledger of that
// many records would not fit in memory.
class PositionTable {
public:
    // The position of the entry whose record matches, if any.
    template <class Matches>
    std::optional<std::uint32_t> find(std::uint32_t hash, const Matches& matches) const
    {
        if (slots_.empty())
            return std::nullopt;
        const Slot& slot = slots_[probe(hash, matches)];
        if (slot.position == EMPTY)
            return std::nullopt;
        return slot.position;
    }

    // Sets the matching entry's position, or adds the entry.
    template <class Matches>
    void assign(std::uint32_t hash, std::uint32_t position, const Matches& matches)
    {
        make_room();
        Slot& slot = slots_[probe(hash, matches)];
        if (slot.position == EMPTY)
            ++used_;
        slot = {position, hash};
    }

    // Adds the entry unless one matches already.
    template <class Matches>
    void insert(std::uint32_t hash, std::uint32_t position, const Matches& matches)
    {
        make_room();
        Slot& slot = slots_[probe(hash, matches)];
        if (slot.position != EMPTY)
            return;
        ++used_;
        slot = {position, hash};
    }

    void clear();
    std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    static constexpr std::uint32_t EMPTY = UINT32_MAX;

    struct Slot {
        std::uint32_t position = EMPTY;
        std::uint32_t hash = 0;
    };

    // The slot of the matching entry, or the free slot where it belongs; the table has a free slot.
    template <class Matches>
    std::size_t probe(std::uint32_t hash, const Matches& matches) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == EMPTY || (slot.hash == hash && matches(slot.position)))
                return i;
        }
    }

    // Doubles the table before it would become more than half full.
    void make_room();

    std::vector<Slot> slots_;  // a power of two in size, or empty
    std::size_t used_ = 0;
};

class GrantStore {
public:
    // Indexes the records, as loaded or given.
    GrantStore(std::filesystem::path path, std::vector<GrantRecord> list);

    std::filesystem::path file_path;
    mutable std::mutex lock;  // guards the records and the index, and is held across each change and its save

    // In stored order; changed only through the members below.
    const std::vector<GrantRecord>& records() const { return records_; }

    // The current record of the pair, or null.
    const GrantRecord* current(const Uuid& app_id, AppCapability capability) const;
    // True when some record with the capability id is revoked.
    bool revoked(const Uuid& capability_id) const;

    void append(GrantRecord record);
    // Flags the first record with the capability id revoked; false when no record has it.
    bool revoke(const Uuid& capability_id);
    // Removes every record of the app, keeping the order of the others; the number removed.
    std::size_t remove_app(const Uuid& app_id);

    // Any other change of the list, as an edit of grants.json makes it (tests use it): the index is
    // built again afterwards.
    template <class Edit>
    void edit(Edit&& edit)
    {
        edit(records_);
        rebuild_index();
    }

    // What the index holds beyond the records.
    std::size_t index_bytes() const { return current_.bytes() + revoked_.bytes(); }

private:
    void rebuild_index();
    // The record at the position is the newest of its pair.
    void index_current(std::uint32_t position);
    // The record at the position is revoked.
    void index_revoked(std::uint32_t position);

    std::vector<GrantRecord> records_;
    PositionTable current_;  // (app_id, capability) -> the position of the pair's last record
    PositionTable revoked_;  // capability id -> the position of one revoked record with it
};

} // namespace desktop
