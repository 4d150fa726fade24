// The console's error events: the 21 failures of a store's folder, file, JSON or keychain operation.
//
// Each failure writes one ERROR event (target: the store's module path, message: the dotted code, one
// field `error` holding the cause's text) and becomes a DesktopError of kind "storage_failure". Beside
// them the engine logs one warning: a store file that was replaced while its folder could not be flushed.
#pragma once

#include "desktop_error.hpp"

#include <string_view>

namespace desktop {

enum class StoreId { Identity, Apps, Grants };

enum class StoreStep {
    CreateDir, Read, Parse, Serialise, Write, Rename, // every store
    KeyringEntry, KeyringSet, KeyringGet,              // the identity's keychain items
};

// The store's file name: "identity.json", "apps.json" or "grants.json".
std::string_view store_file_name(StoreId store);

// Logs the event of (store, step) and returns its error. account is the keychain account of the three
// keychain steps, which name it before the cause.
DesktopError store_failure(StoreId store, StoreStep step, std::string_view cause, std::string_view account = {});

// Logs, at WARN under the store's target, that its file was replaced but the folder flush after the
// rename failed with cause. The save itself stands.
void folder_flush_warning(StoreId store, std::string_view cause);

} // namespace desktop
