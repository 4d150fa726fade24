/*
 * Decides whether an app may use a capability now, and lists every capability with its resource
 * type and operation name. The app record is copied under the apps lock and the grant under the
 * grants lock, in separate steps. The refusal tests then run on those copies in a fixed order, and
 * the answer gives the first one that fails.
 */
#include "authorize.hpp"

#include "apps.hpp"
#include "clock.hpp"
#include "grants.hpp"

#include "orveldeveloper/verify.hpp"

#include "orvelcore/expected.hpp"

#include <fmt/format.h>

namespace desktop {

namespace {

// The six refusals, in the order in which they are tested.
enum class DenialReason { NotDeclared, NoGrant, Revoked, SubjectMismatch, FailedVerification, ScopeNotCovered };

// Only NotDeclared and NoGrant mention the capability's name; the other four reasons have fixed
// text.
std::string denial_text(DenialReason reason, AppCapability capability)
{
    const std::string name = orveldeveloper::app_capability_text(capability);
    switch (reason) {
    case DenialReason::NotDeclared:
        return fmt::format("capability {} was never declared in the app's signed manifest", name);
    case DenialReason::NoGrant:
        return fmt::format("no grant has been issued for capability {}; absence of a grant is never permission", name);
    case DenialReason::Revoked:
        return "grant has been revoked";
    case DenialReason::SubjectMismatch:
        return "grant subject does not match the requesting app";
    case DenialReason::FailedVerification:
        return "grant failed verification (bad signature, wrong audience, or expired)";
    case DenialReason::ScopeNotCovered:
        return "grant does not cover the requested resource/operation scope";
    }
    // Reached only by a value outside the six enumerators.
    return {};
}

struct CurrentGrant {
    SignedCapability signed_;
    bool revoked_anywhere;  // some record of the ledger with this capability id is revoked
};

// The signed capability of the current record for (app, capability), and whether its capability id is
// revoked in any record of the ledger; both from the ledger's index, and only that one record copied.
std::optional<CurrentGrant> current_grant(const GrantStore& grants, const Uuid& app_id, AppCapability capability)
{
    std::lock_guard lock(grants.lock);
    const GrantRecord* current = grants.current(app_id, capability);
    if (current == nullptr)
        return std::nullopt;
    // Revocation is looked up by capability id across the whole ledger, so any revoked record
    // sharing the id refuses the current one.
    return CurrentGrant{clone_grant_record(*current).signed_, grants.revoked(current->signed_.claims.capability_id)};
}

AuthorizeDecision refuse(DenialReason reason, AppCapability capability)
{
    return {false, denial_text(reason, capability)};
}

} // namespace

std::expected<AuthorizeDecision, DesktopError> authorize_check(const DesktopState& state, const Uuid& app_id,
                                                               AppCapability capability)
{
    // A missing app is an error, not a refusal.
    const AppRecord app = TRY(find_app(state.apps, app_id));
    if (auto verified = orveldeveloper::verify_signed_manifest(
            app.signed_manifest, state.identity.signing_authority_key.public_key, app.installed_at);
        !verified)
        return std::unexpected(manifest_error(verified.error()));
    // The grant is read before the declaration test, but it is used only after that test passes.
    const std::optional<CurrentGrant> grant = current_grant(state.grants, app_id, capability);
    const Timestamp now = utc_now();

    // Because the order is fixed, an undeclared capability is refused as NotDeclared even when a
    // grant exists.
    if (!app.signed_manifest.manifest.declared_capabilities.contains(capability))
        return refuse(DenialReason::NotDeclared, capability);
    if (!grant)
        return refuse(DenialReason::NoGrant, capability);
    if (grant->revoked_anywhere)
        return refuse(DenialReason::Revoked, capability);
    const std::string app_id_text = orvelcore::uuid_text(app_id);
    // The subject is compared with the app id's text form.
    if (grant->signed_.claims.subject != app_id_text)
        return refuse(DenialReason::SubjectMismatch, capability);
    // Grants are checked against the owner key, not the signing-authority key, with the grant
    // audience and the current time.
    if (!orveldeveloper::verify_signed_capability(grant->signed_, state.identity.owner_key.public_key, GRANT_AUDIENCE,
                                                  now))
        return refuse(DenialReason::FailedVerification, capability);
    const CapabilityScope& scope = capability_scope(capability);
    // The grant's claims must permit the capability's operation on its resource type for this
    // app's own id.
    if (!orveldeveloper::permits(grant->signed_.claims, scope.operation, scope.resource_type, app_id_text))
        return refuse(DenialReason::ScopeNotCovered, capability);
    return AuthorizeDecision{true, std::nullopt};
}

std::vector<CapabilityCatalogEntry> capability_catalog()
{
    std::vector<CapabilityCatalogEntry> entries;
    // There is one entry for each enum value, in enum_values order.
    for (AppCapability capability : orveldeveloper::enum_values<AppCapability>()) {
        const CapabilityScope& scope = capability_scope(capability);
        entries.push_back({capability, std::string(scope.resource_type),
                           orveldeveloper::operation_display_name(scope.operation)});
    }
    return entries;
}

} // namespace desktop
