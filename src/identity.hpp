// The operator identity: identity.json, the two key seeds in the OS keychain, and the identity view.
//
// load_or_create_identity runs once, inside the start-up hook, before any command: on first launch it
// makes the identity (both seeds into the keychain, then the file); on every later start it reads the
// file and takes the seeds from the keychain. The key seeds exist only in the keychain and in memory.
// After start-up the identity never changes and is read without a lock.
#pragma once

#include "desktop_error.hpp"
#include "state.hpp"

#include "platform/keychain/keychain.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace desktop {

// The keychain service of both items.
inline constexpr std::string_view KEYCHAIN_SERVICE = "com.orvel.developer.operator-keys";

inline constexpr std::string_view ROLE_SIGNING_AUTHORITY = "signing-authority";
inline constexpr std::string_view ROLE_OWNER = "owner";

// "<instance id>:<role>", the instance id in its 36-character lower-case form.
std::string keychain_account(const orvelcore::Uuid& instance_id, std::string_view role);

std::expected<std::unique_ptr<platform::keychain::Entry>, DesktopError>
keychain_entry(platform::keychain::Keychain& keychain, std::string_view account);

std::expected<void, DesktopError> store_seed(platform::keychain::Keychain& keychain, std::string_view account,
                                             const orvelcore::SigningKey& key);

std::expected<orvelcore::SigningKey, DesktopError> load_seed(platform::keychain::Keychain& keychain,
                                                             std::string_view account);

std::expected<OperatorIdentity, DesktopError> load_or_create_identity(const std::filesystem::path& data_folder,
                                                                      platform::keychain::Keychain& keychain);

struct IdentityView {
    Uuid signing_authority_key_id;
    std::string signing_authority_fingerprint;
    Uuid owner_key_id;
    std::string owner_fingerprint;
    Uuid tenant_id;
    Uuid workspace_id;
    Timestamp created_at;
};

IdentityView identity_get(const DesktopState& state);

} // namespace desktop
