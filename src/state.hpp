// DesktopState: the one console state, built by the start-up hook and registered with the application.
//
// The identity is read-only after start-up and read without a lock. Each store's list is read and changed
// only under its own lock; no operation holds both locks at once. The grant store keeps an index of its
// list (grant_store.hpp).
#pragma once

#include "grant_store.hpp"
#include "store_records.hpp"

#include "orvelcore/ed25519.hpp"

#include <filesystem>
#include <mutex>
#include <vector>

namespace desktop {

struct AppStore {
    std::filesystem::path file_path;
    mutable std::mutex lock;        // guards records, and is held across each change and its save
    std::vector<AppRecord> records; // in stored order; new records are appended

    AppStore(std::filesystem::path path, std::vector<AppRecord> list)
        : file_path(std::move(path)), records(std::move(list)) {}
};

struct OperatorIdentity {
    IdentityRecord record;
    orvelcore::SigningKey signing_authority_key;
    orvelcore::SigningKey owner_key;
};

struct DesktopState {
    AppStore apps;
    GrantStore grants;
    OperatorIdentity identity;
};

} // namespace desktop
