/*
 * Checks signed manifests and capabilities against a public key and then against the rules each
 * record carries. Both verifiers rebuild the canonical bytes from the record's fields through the
 * signing functions and test the stored signature over them, so a signature made over any other
 * serialization fails. permits answers whether claims allow one operation on one resource. It
 * looks at neither signature nor time, so its callers verify first.
 */
#include "orveldeveloper/verify.hpp"

#include "orveldeveloper/signing.hpp"

#include "orvelcore/expected.hpp"
#include "orvelcore/quote.hpp"
#include "orvelcore/time.hpp"

#include <fmt/format.h>

namespace orveldeveloper {

namespace ce = orvelcore::contract_error;
namespace mve = manifest_verify_error;

std::expected<VerifiedManifest, ManifestVerifyError> verify_signed_manifest(const SignedAppManifest& signed_manifest,
                                                                            const orvelcore::Ed25519PublicKey& signing_authority,
                                                                            const Timestamp& reference)
{
    // The signature comes first, so a tampered manifest never reports its version.
    const auto bytes = manifest_signing_bytes(signed_manifest.manifest);
    // A failure to build the bytes and a signature that does not verify both yield the same
    // BadSignature, so callers cannot tell the two apart.
    if (!bytes || !orvelcore::verify_signature(signing_authority, *bytes, signed_manifest.signature))
        return std::unexpected(mve::BadSignature{});

    const ContractVersion version = signed_manifest.manifest.manifest_version;
    // Only exact equality passes: if 1.0 is accepted, a correctly signed manifest marked 1.1 is
    // still refused.
    if (version != ACCEPTED_MANIFEST_VERSION) {
        const std::string accepted = contract_version_text(ACCEPTED_MANIFEST_VERSION);
        return std::unexpected(mve::VersionNotAccepted{contract_version_text(version), accepted, accepted});
    }
    // reference is stored in the result as given; nothing here compares it with the manifest's
    // created_at.
    return VerifiedManifest{reference, signed_manifest, version};
}

std::expected<void, orvelcore::ContractError> verify_signed_capability(const SignedCapability& capability,
                                                                       const orvelcore::Ed25519PublicKey& owner,
                                                                       std::string_view expected_audience,
                                                                       const Timestamp& now)
{
    const CapabilityClaims& claims = capability.claims;
    // The audience is compared byte for byte before any signature work. A claim meant for another
    // verifier therefore fails with this message whether or not its signature holds.
    if (claims.audience != expected_audience)
        return std::unexpected(orvelcore::validation_error(
            fmt::format("capability audience {} does not match this verifier ({})", orvelcore::quote_text(claims.audience),
                        orvelcore::quote_text(expected_audience))));

    const SigningBytes bytes = TRY(claims_signing_bytes(claims));
    TRY(orvelcore::verify_signature(owner, bytes, capability.signature));

    // Both ends of the window are inclusive: a now equal to not_before or to expires_at passes.
    // With not_before at 08:00Z and expires_at at 08:00Z the next day, both instants verify.
    if (now < claims.not_before)
        return std::unexpected(ce::EnvelopeNotYetValid{orvelcore::format_rfc3339(claims.not_before)});
    if (claims.expires_at < now)
        return std::unexpected(ce::EnvelopeExpired{orvelcore::format_rfc3339(claims.expires_at)});
    return {};
}

bool permits(const CapabilityClaims& claims, Operation operation, std::string_view resource_type,
             std::string_view resource_id)
{
    const ResourceScope& scope = claims.resource_scope;
    // An absent resource_id in the scope matches any id of the right type; a present one must
    // match exactly. So scope {"sdk", none} with write allowed permits write on ("sdk", "x") but
    // not on ("sbom", "x").
    return claims.allowed_operations.contains(operation) && scope.resource_type == resource_type
           && (!scope.resource_id || *scope.resource_id == resource_id);
}

} // namespace orveldeveloper
