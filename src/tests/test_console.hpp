// TestConsole: a DesktopState in a fresh temporary folder for the registry, ledger and authorization tests.
//
// The identity is fixed (keys from constant seeds), the clock is pinned to `now` (move it with
// advance), and the stores start empty with no file written. Helpers create apps and grants through the
// engine, and sign hand-made manifests and claims for import and tampering cases; restart loads the files
// again as a start would. One console per test; the clock override is process-wide, so tests run
// single-threaded.
#pragma once

#include "apps.hpp"
#include "authorize.hpp"
#include "clock.hpp"
#include "grants.hpp"
#include "random.hpp"
#include "store_files.hpp"

#include "orveldeveloper/signing.hpp"
#include "orveldeveloper/verify.hpp"

#include "orvelcore/canonical_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace desktop::testing {

using orveldeveloper::AppManifest;
using orveldeveloper::CapabilityClaims;
using orveldeveloper::Operation;
using orveldeveloper::ProductKind;
using C = orveldeveloper::AppCapability;

inline Uuid uuid(const char* text) { return orvelcore::parse_uuid(text).value(); }
inline Timestamp time(const char* text) { return orvelcore::parse_rfc3339(text).value(); }
inline std::string text(const Uuid& id) { return orvelcore::uuid_text(id); }
inline std::string text(const Timestamp& t) { return orvelcore::format_rfc3339(t); }

inline orvelcore::SigningKey key_from_byte(std::uint8_t byte)
{
    orvelcore::Ed25519Seed seed;
    seed.fill(byte);
    return orvelcore::signing_key_from_seed(seed).value();
}

inline OperatorIdentity fixed_identity()
{
    return {{uuid("0a000000-0000-4000-8000-000000000001"), uuid("0a000000-0000-4000-8000-000000000002"),
             uuid("0a000000-0000-4000-8000-000000000003"), uuid("0a000000-0000-4000-8000-000000000004"),
             uuid("0a000000-0000-4000-8000-000000000005"), time("2026-01-01T00:00:00Z")},
            key_from_byte(1),
            key_from_byte(2)};
}

inline SignedAppManifest sign_manifest(AppManifest manifest, const orvelcore::SigningKey& key)
{
    SignedAppManifest signed_manifest{std::move(manifest), uuid("0b000000-0000-4000-8000-0000000000ff"), {}};
    signed_manifest.signature =
        orvelcore::sign_message(key, orveldeveloper::manifest_signing_bytes(signed_manifest.manifest).value()).value();
    return signed_manifest;
}

inline SignedCapability sign_claims(CapabilityClaims claims, const orvelcore::SigningKey& key)
{
    SignedCapability signed_capability{std::move(claims), uuid("0c000000-0000-4000-8000-0000000000ff"), {}};
    signed_capability.signature =
        orvelcore::sign_message(key, orveldeveloper::claims_signing_bytes(signed_capability.claims).value()).value();
    return signed_capability;
}

// The import document of a signed manifest, as a JSON value that a test may change before writing it.
inline nlohmann::json manifest_document(const SignedAppManifest& s)
{
    const AppManifest& m = s.manifest;
    nlohmann::json declared = nlohmann::json::array();
    for (C capability : m.declared_capabilities)
        declared.push_back(orveldeveloper::enum_name(capability));
    return {{"manifest",
             {{"app_id", text(m.app_id)},
              {"tenant_id", text(m.tenant_id)},
              {"workspace_id", text(m.workspace_id)},
              {"name", m.name.text()},
              {"extension_target", orveldeveloper::enum_name(m.extension_target)},
              {"manifest_version", {{"major", m.manifest_version.major}, {"minor", m.manifest_version.minor}}},
              {"declared_capabilities", declared},
              {"created_at", text(m.created_at)}}},
            {"key_id", text(s.key_id)},
            {"signature", orvelcore::signature_hex(s.signature)}};
}

inline std::string status_text(const CapabilityStatus& s)
{
    return fmt::format("{}:{}:{}:{}:{}", orveldeveloper::enum_name(s.capability), s.granted, s.revoked,
                       s.capability_id ? text(*s.capability_id) : "none", s.expires_at ? text(*s.expires_at) : "none");
}

// Every field of a view in one line, so that two views compare (and print) as texts.
inline std::string view_text(const AppView& v)
{
    std::string out = fmt::format("{} \"{}\" {} {} {} [", text(v.app_id), v.name,
                                  orveldeveloper::enum_name(v.extension_target), v.pinned_version, text(v.installed_at));
    for (C capability : v.declared_capabilities)
        out += fmt::format(" {}", orveldeveloper::enum_name(capability));
    out += " ] {";
    for (const CapabilityStatus& s : v.capability_status)
        out += " " + status_text(s);
    return out + " }";
}

// The refusal reasons of the authorization check, and "allowed" for a decision without one.
inline constexpr const char* ALLOWED = "allowed";
inline constexpr const char* REVOKED = "grant has been revoked";
inline constexpr const char* SUBJECT_MISMATCH = "grant subject does not match the requesting app";
inline constexpr const char* FAILED_VERIFICATION = "grant failed verification (bad signature, wrong audience, or expired)";
inline constexpr const char* SCOPE_NOT_COVERED = "grant does not cover the requested resource/operation scope";

inline std::string not_declared_text(C capability)
{
    return fmt::format("capability {} was never declared in the app's signed manifest", orveldeveloper::enum_name(capability));
}

inline std::string no_grant_text(C capability)
{
    return fmt::format("no grant has been issued for capability {}; absence of a grant is never permission",
                       orveldeveloper::enum_name(capability));
}

inline std::string reason_text(const AuthorizeDecision& d) { return d.reason.value_or(ALLOWED); }

// Counts the random draws, and fills draw number i (from 1) with the byte i in every position.
struct CountedRandom {
    std::vector<std::size_t> draws;  // the size of each draw, in order
    RandomOverride override_{[this](std::span<std::uint8_t> out) {
        draws.push_back(out.size());
        std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(draws.size()));
    }};

    static std::array<std::uint8_t, 16> draw_bytes(std::uint8_t number)
    {
        std::array<std::uint8_t, 16> bytes;
        bytes.fill(number);
        return bytes;
    }
};

class TestConsole {
public:
    TestConsole()
        : folder_(make_folder()),
          state_(new DesktopState{AppStore(folder_ / "apps.json", {}), GrantStore(folder_ / "grants.json", {}),
                                  fixed_identity()})
    {
    }
    ~TestConsole() { std::filesystem::remove_all(folder_); }

    Timestamp now = time("2026-03-01T08:00:00.123456789Z");

    DesktopState& state() { return *state_; }
    const OperatorIdentity& identity() const { return state_->identity; }
    const std::filesystem::path& folder() const { return folder_; }

    void advance(std::int64_t seconds, std::int64_t nanoseconds = 0)
    {
        std::int64_t nanos = now.nanosecond + nanoseconds;
        now.unix_seconds += seconds + nanos / 1'000'000'000;
        nanos %= 1'000'000'000;
        if (nanos < 0) {
            nanos += 1'000'000'000;
            --now.unix_seconds;
        }
        now.nanosecond = static_cast<std::uint32_t>(nanos);
    }

    AppView create(std::vector<C> capabilities, std::string name = "Demo app")
    {
        auto view = app_create(state(), {std::move(name), ProductKind::OrvelflowAction, std::move(capabilities)});
        EXPECT_TRUE(view) << (view ? "" : view.error().message);
        return view.value();
    }

    GrantView issue(const Uuid& app_id, C capability, std::int64_t ttl_seconds = 3600)
    {
        auto view = grant_issue(state(), {app_id, capability, ttl_seconds});
        EXPECT_TRUE(view) << (view ? "" : view.error().message);
        return view.value();
    }

    AuthorizeDecision authorize(const Uuid& app_id, C capability)
    {
        auto decision = authorize_check(state(), app_id, capability);
        EXPECT_TRUE(decision) << (decision ? "" : decision.error().message);
        return decision.value();
    }

    std::vector<AppView> list()
    {
        auto views = apps_list(state());
        EXPECT_TRUE(views) << (views ? "" : views.error().message);
        return views.value();
    }

    // A manifest that this console's signing-authority key would accept, for import cases.
    AppManifest foreign_manifest(std::vector<C> capabilities = {C::ReadOwnAppMetadata}) const
    {
        AppManifest m;
        m.app_id = uuid("3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607");
        m.tenant_id = uuid("11111111-2222-4333-8444-555555555555");  // not the identity's
        m.workspace_id = uuid("66666666-7777-4888-9999-aaaaaaaaaaaa");
        m.name = orvelcore::validate_app_name("Imported").value();
        m.extension_target = ProductKind::OrvelpolicyPack;
        m.manifest_version = {1, 0};
        for (C capability : capabilities)
            m.declared_capabilities.insert(capability);
        m.created_at = time("2020-05-05T05:05:05Z");
        return m;
    }

    SignedAppManifest signed_by_console(AppManifest manifest) const
    {
        return sign_manifest(std::move(manifest), identity().signing_authority_key);
    }

    // The claims that grant_issue would make for this app and capability, valid from now for ttl seconds.
    CapabilityClaims claims_for(const Uuid& app_id, C capability, std::int64_t ttl_seconds = 3600) const
    {
        const CapabilityScope& scope = capability_scope(capability);
        CapabilityClaims c;
        c.capability_id = uuid("0d000000-0000-4000-8000-000000000001");
        c.issuer = GRANT_ISSUER;
        c.subject = text(app_id);
        c.audience = GRANT_AUDIENCE;
        c.tenant_id = identity().record.tenant_id;
        c.workspace_id = identity().record.workspace_id;
        c.product_id = orvelcore::parse_slug(GRANT_PRODUCT_ID).value();
        c.resource_scope = {std::string(scope.resource_type), text(app_id)};
        c.allowed_operations.insert(scope.operation);
        c.issued_at = now;
        c.not_before = now;
        c.expires_at = orvelcore::add_seconds_saturating(now, ttl_seconds);
        c.nonce = "00112233445566778899aabbccddeeff";
        return c;
    }

    // Appends a record straight to the ledger, as an edit of grants.json would have left it.
    void file_grant(const Uuid& app_id, C capability, SignedCapability signed_capability, bool revoked = false)
    {
        const Timestamp issued = signed_capability.claims.issued_at;
        const Timestamp expires = signed_capability.claims.expires_at;
        state().grants.append({app_id, capability, std::move(signed_capability), issued, expires, revoked});
    }

    // Changes the newest record of the ledger, as an edit of grants.json would have left it.
    void edit_last_grant(const std::function<void(GrantRecord&)>& change)
    {
        state().grants.edit([&](std::vector<GrantRecord>& records) { change(records.back()); });
    }

    // Starts the console again on its files, as the start-up hook loads them; the lists in memory are
    // replaced by what apps.json and grants.json hold.
    void restart()
    {
        auto apps = load_app_store(folder_);
        auto grants = load_grant_store(folder_);
        ASSERT_TRUE(apps && grants);
        state_.reset(new DesktopState{AppStore(folder_ / "apps.json", std::move(*apps)),
                                      GrantStore(folder_ / "grants.json", std::move(*grants)), fixed_identity()});
    }

    std::filesystem::path path(std::string_view name) const { return folder_ / name; }
    bool exists(std::string_view name) const { return std::filesystem::exists(path(name)); }
    void remove(std::string_view name) const { std::filesystem::remove(path(name)); }

    std::string file(std::string_view name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // A folder in place of "<store>.json.tmp" makes every save of that store fail until unblocked.
    void block_save(std::string_view store) const { std::filesystem::create_directory(path(fmt::format("{}.json.tmp", store))); }
    void unblock_save(std::string_view store) const { std::filesystem::remove(path(fmt::format("{}.json.tmp", store))); }

private:
    static std::filesystem::path make_folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = fmt::format("console-{}-{}", info->test_suite_name(), info->name());
        std::replace(name.begin(), name.end(), '/', '_');
        auto folder = std::filesystem::path(::testing::TempDir()) / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::filesystem::path folder_;
    std::unique_ptr<DesktopState> state_;
    ClockOverride clock_{[this] { return now; }};
};

} // namespace desktop::testing
