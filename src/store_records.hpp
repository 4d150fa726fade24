// The records of the three store files: IdentityRecord (identity.json), AppRecord (apps.json) and
// GrantRecord (grants.json). Plain aggregates, members in the order in which they are written.
#pragma once

#include "orveldeveloper/enums.hpp"
#include "orveldeveloper/grant.hpp"
#include "orveldeveloper/manifest.hpp"

namespace desktop {

using orveldeveloper::AppCapability;
using orveldeveloper::SignedAppManifest;
using orveldeveloper::SignedCapability;
using orvelcore::Timestamp;
using orvelcore::Uuid;

struct IdentityRecord {
    Uuid instance_id;
    Uuid signing_authority_key_id;
    Uuid owner_key_id;
    Uuid tenant_id;
    Uuid workspace_id;
    Timestamp created_at;
};

struct AppRecord {
    SignedAppManifest signed_manifest;
    Timestamp installed_at;  // when the app was created or imported on this console
};

struct GrantRecord {
    Uuid app_id;
    AppCapability capability{};
    SignedCapability signed_;  // JSON member "signed"
    Timestamp issued_at;
    Timestamp expires_at;
    bool revoked = false;  // set by revocation, never cleared
};

} // namespace desktop
