// The app registry: installed apps, each with a manifest that this console's signing-authority key signed.
//
// Every operation takes the apps lock only for its own list access (and the save that follows a change);
// none holds the grants lock at the same time. A manifest is verified again wherever an app is used.
#pragma once

#include "desktop_error.hpp"
#include "state.hpp"

#include "orveldeveloper/verify.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

using orveldeveloper::ProductKind;

struct CapabilityStatus {
    AppCapability capability{};
    bool granted = false;                  // a grant was found and it is not revoked
    bool revoked = false;                  // a grant was found and it is revoked
    std::optional<Uuid> capability_id;     // of the found grant's claims
    std::optional<Timestamp> expires_at;   // the found grant record's expires_at
};

struct AppView {
    Uuid app_id;
    std::string name;
    ProductKind extension_target{};
    std::vector<AppCapability> declared_capabilities;
    std::string pinned_version;
    Timestamp installed_at;
    std::vector<CapabilityStatus> capability_status;
};

struct CreateAppInput {
    std::string name;
    ProductKind extension_target{};
    std::vector<AppCapability> declared_capabilities;  // any order, repeats allowed
};

// A copy of the first record whose manifest has the id; not_found "no app with id {}".
std::expected<AppRecord, DesktopError> find_app(const AppStore& store, const Uuid& app_id);

// Appends and saves; refuses an id that is installed already. A failed save keeps the record in the list.
std::expected<void, DesktopError> insert_app(AppStore& store, AppRecord record);

DesktopError manifest_error(const orveldeveloper::ManifestVerifyError& error);

// Verifies the manifest (with the record's installation time) and the status of every declared capability.
std::expected<AppView, DesktopError> build_app_view(const DesktopState& state, const AppRecord& record);

std::expected<AppView, DesktopError> app_create(DesktopState& state, CreateAppInput input);
std::expected<AppView, DesktopError> app_import(DesktopState& state, std::string_view signed_manifest_json);
std::expected<void, DesktopError> app_remove(DesktopState& state, const Uuid& app_id);
std::expected<std::vector<AppView>, DesktopError> apps_list(const DesktopState& state);

} // namespace desktop
