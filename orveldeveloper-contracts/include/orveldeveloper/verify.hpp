// Verification of the signed records and the scope test of a grant.
//
// verify_signed_manifest checks the signature before the version; verify_signed_capability checks
// audience, signature and validity window in that order. Each reports the first failure only; neither
// compares key_id or any member that the signature alone covers. A grant is valid at both ends of its
// window (not_before <= now <= expires_at, to the nanosecond). Pure functions, any thread.
#pragma once

#include "orveldeveloper/enums.hpp"
#include "orveldeveloper/grant.hpp"
#include "orveldeveloper/manifest.hpp"

#include "orvelcore/ed25519.hpp"
#include "orvelcore/error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace orveldeveloper {

struct VerifiedManifest {
    Timestamp verified_at;                      // the reference time the caller passed, unchanged
    const SignedAppManifest& signed_manifest;   // the record that was verified; the caller keeps it alive
    ContractVersion version;                    // always ACCEPTED_MANIFEST_VERSION
};

namespace manifest_verify_error {
struct BadSignature {};
// Version texts in the "major.minor" form; min and max are the accepted version's text.
struct VersionNotAccepted { std::string found; std::string min; std::string max; };
} // namespace manifest_verify_error

using ManifestVerifyError = std::variant<manifest_verify_error::BadSignature, manifest_verify_error::VersionNotAccepted>;

std::expected<VerifiedManifest, ManifestVerifyError> verify_signed_manifest(const SignedAppManifest& signed_manifest,
                                                                            const orvelcore::Ed25519PublicKey& signing_authority,
                                                                            const Timestamp& reference);
// The result refers to the record, so a temporary one is refused at compile time.
std::expected<VerifiedManifest, ManifestVerifyError> verify_signed_manifest(const SignedAppManifest&&,
                                                                            const orvelcore::Ed25519PublicKey&,
                                                                            const Timestamp&) = delete;

std::expected<void, orvelcore::ContractError> verify_signed_capability(const SignedCapability& capability,
                                                                       const orvelcore::Ed25519PublicKey& owner,
                                                                       std::string_view expected_audience,
                                                                       const Timestamp& now);

// True when the operation is allowed and the scope covers the resource: the type is equal and the
// scope names no resource id or the same one (bytes compared exactly).
bool permits(const CapabilityClaims& claims, Operation operation, std::string_view resource_type,
             std::string_view resource_id);

} // namespace orveldeveloper
