/*
 * Issues, revokes and lists capability grants kept in the GrantStore. grant_issue does its checks
 * and signing without the grants lock: it verifies the app's signed manifest, checks that the
 * capability was declared, checks the validity window, fills claims from the capability's scope
 * row and signs them with the owner key. Only then does it append the record and save the ledger,
 * both under the lock. grant_revoke flags and saves under the same lock. grants_list filters a
 * deep copy, so the lock is released before any view is built.
 */
#include "grants.hpp"

#include "apps.hpp"
#include "clock.hpp"
#include "fatal.hpp"
#include "random.hpp"
#include "store_files.hpp"

#include "orveldeveloper/signing.hpp"

#include "orvelcore/expected.hpp"
#include "orvelcore/hex.hpp"

#include <fmt/format.h>

namespace desktop {

static_assert(GRANT_AUDIENCE.size() == 31);

namespace {

std::string random_nonce()
{
    // 16 random bytes give a 32-character hex nonce.
    std::array<std::uint8_t, 16> bytes{};
    fill_random(bytes, "Error: ");
    return orvelcore::hex_text(bytes);
}

// Carries the contract error's text into an invalid-input DesktopError.
DesktopError contract_invalid(const orvelcore::ContractError& error)
{
    return invalid(orvelcore::contract_error_text(error));
}

} // namespace

GrantView grant_view(const GrantRecord& record)
{
    return {record.signed_.claims.capability_id, record.app_id, record.capability,
            record.issued_at, record.expires_at, record.revoked};
}

std::expected<void, orvelcore::ContractError> require_declared_capability(const orveldeveloper::AppManifest& manifest,
                                                                          AppCapability capability)
{
    if (manifest.declared_capabilities.contains(capability))
        return {};
    return std::unexpected(orvelcore::validation_error(fmt::format(
        "cannot grant {} \u2014 the app's signed manifest never declared it", orveldeveloper::app_capability_text(capability))));
}

std::expected<void, orvelcore::ContractError> check_validity_window(const Timestamp& not_before,
                                                                    const Timestamp& expires_at)
{
    // The test is strict, so a window where not_before equals expires_at is refused as empty.
    if (not_before < expires_at)
        return {};
    return std::unexpected(orvelcore::validation_error(fmt::format(
        "capability validity window is empty: not_before {} >= expires_at {}", not_before, expires_at)));
}

GrantRecord clone_grant_record(const GrantRecord& record)
{
    return record;  // records own all of their texts and sets, so a copy is a deep copy
}

std::vector<GrantRecord> grants_snapshot(const GrantStore& store)
{
    std::lock_guard lock(store.lock);
    std::vector<GrantRecord> snapshot;
    snapshot.reserve(store.records().size());
    for (const GrantRecord& record : store.records())
        snapshot.push_back(clone_grant_record(record));
    return snapshot;
}

std::expected<GrantView, DesktopError> grant_issue(DesktopState& state, const GrantInput& input)
{
    // A ttl of zero or below is refused before any lookup or verification.
    if (input.ttl_seconds < 1)
        return std::unexpected(invalid("ttl_seconds must be positive"));
    // The app record is copied, so the steps below use the app as it was at lookup.
    const AppRecord app = TRY(find_app(state.apps, input.app_id));
    // The manifest is checked against the signing authority's public key as of the app's install
    // time, not the current time.
    if (auto verified = orveldeveloper::verify_signed_manifest(
            app.signed_manifest, state.identity.signing_authority_key.public_key, app.installed_at);
        !verified)
        return std::unexpected(manifest_error(verified.error()));
    const Timestamp now = utc_now();
    // A very large ttl saturates instead of overflowing, for example 3600 gives one hour after
    // now; the window check below still needs now < expires_at.
    const Timestamp expires_at = orvelcore::add_seconds_saturating(now, input.ttl_seconds);
    const Uuid key_id = random_uuid();  // drawn before the declared test, also when it then refuses
    if (auto declared = require_declared_capability(app.signed_manifest.manifest, input.capability); !declared)
        return std::unexpected(contract_invalid(declared.error()));
    const CapabilityScope& scope = capability_scope(input.capability);
    const std::string app_id_text = orvelcore::uuid_text(input.app_id);
    auto product_id = orvelcore::parse_slug(GRANT_PRODUCT_ID);
    // The product id is a constant, so a parse failure stops the program instead of refusing the
    // request.
    if (!product_id)
        fatal_stop("the grant product id is not a valid slug: " + orvelcore::contract_error_text(product_id.error()));
    if (auto window = check_validity_window(now, expires_at); !window)
        return std::unexpected(contract_invalid(window.error()));

    orveldeveloper::CapabilityClaims claims;
    claims.allowed_operations.insert(scope.operation);
    claims.nonce = random_nonce();
    claims.capability_id = random_uuid();
    claims.issuer = GRANT_ISSUER;
    claims.subject = app_id_text;
    claims.audience = GRANT_AUDIENCE;
    claims.tenant_id = state.identity.record.tenant_id;
    claims.workspace_id = state.identity.record.workspace_id;
    claims.product_id = std::move(*product_id);
    // Scopes the grant to this one app's resources, for example read_own_app_metadata gives
    // ("developer_app", the app id text).
    claims.resource_scope = {std::string(scope.resource_type), app_id_text};
    claims.issued_at = now;
    claims.not_before = now;
    claims.expires_at = expires_at;

    auto bytes = orveldeveloper::claims_signing_bytes(claims);
    if (!bytes)
        return std::unexpected(contract_invalid(bytes.error()));
    // A failure to produce the signing bytes is a refusal, while a signing failure stops the
    // program.
    auto signature = orvelcore::sign_message(state.identity.owner_key, *bytes);
    if (!signature)
        fatal_stop("Error: " + signature.error());

    GrantRecord record{input.app_id, input.capability, {std::move(claims), key_id, *signature}, now, expires_at, false};
    // The view is taken before the record is moved into the store.
    const GrantView view = grant_view(record);
    // Holding the lock across both the append and the save keeps another change from coming
    // between them.
    std::lock_guard lock(state.grants.lock);
    state.grants.append(std::move(record));
    TRY(save_grants(state.grants));
    return view;
}

std::expected<void, DesktopError> grant_revoke(DesktopState& state, const Uuid& capability_id)
{
    std::lock_guard lock(state.grants.lock);
    // A missing capability id is reported as not found and nothing is saved.
    if (state.grants.revoke(capability_id))
        return save_grants(state.grants);
    return std::unexpected(
        not_found(fmt::format("no grant with capability id {}", orvelcore::uuid_text(capability_id))));
}

std::vector<GrantView> grants_list(const DesktopState& state, const std::optional<Uuid>& app_id)
{
    std::vector<GrantView> views;
    // The snapshot is copied under the lock, and filtering runs after the lock is released;
    // without an app id every grant is listed.
    for (const GrantRecord& record : grants_snapshot(state.grants))
        if (!app_id || record.app_id == *app_id)
            views.push_back(grant_view(record));
    return views;
}

} // namespace desktop
