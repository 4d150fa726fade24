/*
 * Keeps the registry of installed apps: it creates, imports, removes and lists them, and builds
 * their views. A manifest is verified against the signing-authority public key before it is
 * stored, and again each time a view is built, with the installation time as the reference. A view
 * pairs each declared capability with its grant status, read from the grant store under the grant
 * store's own lock. app_remove drops an app's grants only after its record is removed and the apps
 * lock is released.
 */
#include "apps.hpp"

#include "clock.hpp"
#include "fatal.hpp"
#include "grants.hpp"
#include "random.hpp"
#include "store_files.hpp"
#include "store_readers.hpp"

#include "orveldeveloper/signing.hpp"

#include "orvelcore/expected.hpp"

#include <fmt/format.h>

#include <span>

namespace desktop {

namespace {

using orveldeveloper::AppCapabilitySet;
namespace mve = orveldeveloper::manifest_verify_error;

DesktopError no_such_app(const Uuid& app_id)
{
    return not_found(fmt::format("no app with id {}", orvelcore::uuid_text(app_id)));
}

std::expected<orveldeveloper::VerifiedManifest, DesktopError> verify_manifest(const DesktopState& state,
                                                                              const SignedAppManifest& signed_manifest,
                                                                              const Timestamp& reference)
{
    // The reference timestamp is what the verification checks against; the result carries the
    // version and verified_at used in the view.
    auto verified = orveldeveloper::verify_signed_manifest(
        signed_manifest, state.identity.signing_authority_key.public_key, reference);
    if (!verified)
        return std::unexpected(manifest_error(verified.error()));
    return *verified;
}

// The status of one declared capability, from the app's current grant for it in the ledger's index; read
// under the grants lock, taken for each capability as for a snapshot of the ledger.
CapabilityStatus capability_status(const GrantStore& grants, const Uuid& app_id, AppCapability capability)
{
    std::lock_guard lock(grants.lock);
    const GrantRecord* found = grants.current(app_id, capability);
    if (found == nullptr)
        return {capability, false, false, std::nullopt, std::nullopt};
    // When a grant exists, granted and revoked are always opposite.
    return {capability, !found->revoked, found->revoked, found->signed_.claims.capability_id, found->expires_at};
}

// The step of apps_list: the view of the next remaining record, or nothing at the end of the records.
std::optional<std::expected<AppView, DesktopError>> next_app_view(const DesktopState& state,
                                                                  std::span<const AppRecord>& remaining)
{
    if (remaining.empty())
        return std::nullopt;
    const AppRecord& record = remaining.front();
    // Advancing the caller's span is what moves apps_list forward; record still refers into
    // apps_list's own copy, not the span.
    remaining = remaining.subspan(1);
    return build_app_view(state, record);
}

} // namespace

std::expected<AppRecord, DesktopError> find_app(const AppStore& store, const Uuid& app_id)
{
    // A copy is returned so the caller can use it after the lock is released.
    std::lock_guard lock(store.lock);
    for (const AppRecord& record : store.records)
        if (record.signed_manifest.manifest.app_id == app_id)
            return record;
    return std::unexpected(no_such_app(app_id));
}

std::expected<void, DesktopError> insert_app(AppStore& store, AppRecord record)
{
    std::lock_guard lock(store.lock);
    const Uuid& app_id = record.signed_manifest.manifest.app_id;
    // The duplicate scan and the push_back run under one lock, so two inserts with the same id
    // cannot both pass.
    for (const AppRecord& existing : store.records)
        if (existing.signed_manifest.manifest.app_id == app_id)
            return std::unexpected(
                invalid(fmt::format("an app with id {} is already installed", orvelcore::uuid_text(app_id))));
    store.records.push_back(std::move(record));
    return save_apps(store);
}

DesktopError manifest_error(const orveldeveloper::ManifestVerifyError& error)
{
    // Only a version mismatch gets its own message; every other verification error becomes the one
    // signature message.
    if (const auto* version = std::get_if<mve::VersionNotAccepted>(&error))
        return invalid(fmt::format("manifest schema version {} is not accepted by this platform (supports {}..={})",
                                   version->found, version->min, version->max));
    return invalid("manifest signature verification failed");
}

std::expected<AppView, DesktopError> build_app_view(const DesktopState& state, const AppRecord& record)
{
    // Verification runs again on every view; a failure aborts the view through TRY.
    const auto verified = TRY(verify_manifest(state, record.signed_manifest, record.installed_at));
    const orveldeveloper::AppManifest& manifest = record.signed_manifest.manifest;
    // The two empty vectors are filled below; the pinned version and installed_at come from the
    // verification result.
    AppView view{manifest.app_id,
                 manifest.name.text(),
                 manifest.extension_target,
                 {},
                 orveldeveloper::contract_version_text(verified.version),
                 verified.verified_at,
                 {}};
    // Views follow the order of the manifest's capability set, not the order of the original
    // input.
    for (AppCapability capability : manifest.declared_capabilities) {
        view.declared_capabilities.push_back(capability);
        view.capability_status.push_back(capability_status(state.grants, manifest.app_id, capability));
    }
    return view;
}

std::expected<AppView, DesktopError> app_create(DesktopState& state, CreateAppInput input)
{
    // This is rejected before any id is drawn or anything is signed.
    if (input.declared_capabilities.empty())
        return std::unexpected(invalid("declare at least one capability for the app to request"));
    const Timestamp now = utc_now();
    const Uuid app_id = random_uuid();
    const IdentityRecord& identity = state.identity.record;
    auto name = orvelcore::validate_app_name(std::move(input.name));
    if (!name)
        return std::unexpected(invalid(orvelcore::contract_error_text(name.error())));
    AppCapabilitySet declared;
    for (AppCapability capability : input.declared_capabilities)
        declared.insert(capability);

    SignedAppManifest signed_manifest;
    signed_manifest.manifest = {app_id,   identity.tenant_id,
                                identity.workspace_id, std::move(*name),
                                input.extension_target, orveldeveloper::ACCEPTED_MANIFEST_VERSION,
                                declared, now};
    // Each manifest gets its own random key_id.
    signed_manifest.key_id = random_uuid();
    auto bytes = orveldeveloper::manifest_signing_bytes(signed_manifest.manifest);
    if (!bytes)
        return std::unexpected(invalid(orvelcore::contract_error_text(bytes.error())));
    // A signing failure stops the program instead of being returned to the caller.
    auto signature = orvelcore::sign_message(state.identity.signing_authority_key, *bytes);
    if (!signature)
        fatal_stop("Error: " + signature.error());
    signed_manifest.signature = *signature;
    // The new manifest is checked at now, the same time stored as installed_at, so later views
    // verify against that same reference.
    TRY(verify_manifest(state, signed_manifest, now));

    AppRecord record{std::move(signed_manifest), now};
    // record is copied into the store so it stays available here for build_app_view.
    TRY(insert_app(state.apps, record));
    return build_app_view(state, record);
}

std::expected<AppView, DesktopError> app_import(DesktopState& state, std::string_view signed_manifest_json)
{
    // A parse error becomes invalid, with the parser's text after "malformed JSON:".
    auto parsed = parse_signed_manifest_document(signed_manifest_json);
    if (!parsed)
        return std::unexpected(invalid(fmt::format("malformed JSON: {}", parsed.error())));
    const Timestamp now = utc_now();
    // An imported manifest must verify against this console's signing-authority key before it is
    // stored.
    TRY(verify_manifest(state, *parsed, now));
    AppRecord record{std::move(*parsed), now};
    TRY(insert_app(state.apps, record));
    return build_app_view(state, record);
}

std::expected<void, DesktopError> app_remove(DesktopState& state, const Uuid& app_id)
{
    {
        std::lock_guard lock(state.apps.lock);
        const auto removed = std::erase_if(state.apps.records, [&](const AppRecord& record) {
            return record.signed_manifest.manifest.app_id == app_id;
        });
        if (removed == 0)
            return std::unexpected(no_such_app(app_id));
        // If the save fails, the record is already gone from memory and the app's grants are left
        // as they were.
        TRY(save_apps(state.apps));
    }
    // The grants lock is taken only after the block above has released the apps lock.
    std::lock_guard lock(state.grants.lock);
    state.grants.remove_app(app_id);
    return save_grants(state.grants);
}

std::expected<std::vector<AppView>, DesktopError> apps_list(const DesktopState& state)
{
    // The records are copied under the lock and the views are built without it, so the grants lock
    // taken by build_app_view is never held together with the apps lock.
    std::vector<AppRecord> records;
    {
        std::lock_guard lock(state.apps.lock);
        records = state.apps.records;
    }
    std::vector<AppView> views;
    views.reserve(records.size());
    std::span<const AppRecord> remaining(records);
    // The first view that fails aborts the whole list and returns its error.
    while (auto view = next_app_view(state, remaining))
        views.push_back(TRY(std::move(*view)));
    return views;
}

} // namespace desktop
