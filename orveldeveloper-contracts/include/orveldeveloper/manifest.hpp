// App manifests: AppManifest, SignedAppManifest and ContractVersion.
//
// Plain aggregates, members in declaration order (the order of the store files and the array form).
// Copying a record copies all it owns. Nothing here checks, locks, logs or fails.
#pragma once

#include "orveldeveloper/enums.hpp"

#include "orvelcore/ed25519.hpp"
#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"
#include "orvelcore/validated.hpp"

#include <cstdint>
#include <string>

namespace orveldeveloper {

using orvelcore::AppName;
using orvelcore::Signature;
using orvelcore::Slug;
using orvelcore::Timestamp;
using orvelcore::Uuid;

struct ContractVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;

    friend bool operator==(const ContractVersion&, const ContractVersion&) = default;
};

// "major.minor" in decimal: 1.0, 0.10, 65535.65535.
std::string contract_version_text(const ContractVersion& version);

// The only manifest version that verification accepts.
inline constexpr ContractVersion ACCEPTED_MANIFEST_VERSION{1, 0};

struct AppManifest {
    Uuid app_id;
    Uuid tenant_id;
    Uuid workspace_id;
    AppName name;
    ProductKind extension_target{};
    ContractVersion manifest_version;
    AppCapabilitySet declared_capabilities;
    Timestamp created_at;
};

struct SignedAppManifest {
    AppManifest manifest;
    Uuid key_id;
    Signature signature{};
};

} // namespace orveldeveloper
