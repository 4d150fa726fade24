// Example records for the signing and verification tests: the manifest whose signing input is known,
// a grant's claims, and helpers that parse the validated members or fail the test.
#pragma once

#include "orveldeveloper/grant.hpp"
#include "orveldeveloper/manifest.hpp"
#include "orveldeveloper/signing.hpp"

#include "orvelcore/ed25519.hpp"
#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"
#include "orvelcore/validated.hpp"

#include <string>

#include <gtest/gtest.h>

namespace fixture {

using namespace orveldeveloper;

// Parses a UUID for a test record. On failure it records a test failure naming the text and
// returns a default Uuid, so the test runs on to its later checks.
inline Uuid uuid(std::string_view text)
{
    auto id = orvelcore::parse_uuid(text);
    EXPECT_TRUE(id) << text;
    return id.value_or(Uuid{});
}

// Same pattern for RFC 3339 timestamps: a failed parse is reported with its text.
inline Timestamp time(std::string_view text)
{
    auto t = orvelcore::parse_rfc3339(text);
    EXPECT_TRUE(t) << text;
    return t.value_or(Timestamp{});
}

// Same pattern for slugs.
inline Slug slug(std::string_view text)
{
    auto s = orvelcore::parse_slug(text);
    EXPECT_TRUE(s) << text;
    return s.value_or(Slug{});
}

// The returned AppName keeps the text as typed, which signing_test checks with a decomposed
// accent.
inline AppName app_name(std::string text)
{
    auto n = orvelcore::validate_app_name(text);
    EXPECT_TRUE(n) << text;
    return n.value_or(AppName{});
}

// Returns the bytes as a string on success, or the contract error's text on failure. A failed
// signing then shows its error in the EXPECT_EQ message instead of matching an expected string.
inline std::string text_of(const std::expected<SigningBytes, orvelcore::ContractError>& bytes)
{
    if (!bytes)
        return orvelcore::contract_error_text(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

// Capabilities are declared with send_test_webhook first, while the known signing input lists
// read_own_app_metadata first.
inline AppManifest demo_manifest()
{
    return AppManifest{
        .app_id = uuid("3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607"),
        .tenant_id = uuid("11111111-2222-4333-8444-555555555555"),
        .workspace_id = uuid("66666666-7777-4888-9999-aaaaaaaaaaaa"),
        .name = app_name("Demo App"),
        .extension_target = ProductKind::OrvelbridgeConnector,
        .manifest_version = {1, 0},
        .declared_capabilities = {AppCapability::SendTestWebhook, AppCapability::ReadOwnAppMetadata},
        .created_at = time("2026-03-01T08:05:09.25Z"),
    };
}

// Every optional member is absent here: no service_id, no resource_id, and empty constraints.
inline CapabilityClaims demo_claims()
{
    return CapabilityClaims{
        .capability_id = uuid("0b7c2f3e-1d4a-4c5b-8e6f-7a8b9c0d1e2f"),
        .issuer = "orveldeveloper-desktop-operator",
        .subject = "3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607",
        .audience = "orveldeveloper-desktop-verifier",
        .tenant_id = uuid("11111111-2222-4333-8444-555555555555"),
        .workspace_id = uuid("66666666-7777-4888-9999-aaaaaaaaaaaa"),
        .product_id = slug("orveldeveloper"),
        .service_id = std::nullopt,
        .resource_scope = {"webhook", std::nullopt},
        .allowed_operations = {Operation::Write},
        .issued_at = time("2026-03-01T08:00:00Z"),
        .not_before = time("2026-03-01T08:00:00Z"),
        .expires_at = time("2026-03-02T08:00:00.5Z"),
        .nonce = "3b9f1c2d4e5a6b7c8d9e0f1a2b3c4d5e",
        .constraints = {},
    };
}

// Every seed byte equals fill, so the same fill always rebuilds the same key.
inline orvelcore::SigningKey key_from(std::uint8_t fill)
{
    orvelcore::Ed25519Seed seed{};
    seed.fill(fill);
    auto key = orvelcore::signing_key_from_seed(seed);
    EXPECT_TRUE(key);
    return key.value_or(orvelcore::SigningKey{});
}

// A failed signing records a test failure and yields a default Signature.
inline Signature sign(const orvelcore::SigningKey& key, const SigningBytes& bytes)
{
    auto signature = orvelcore::sign_message(key, bytes);
    EXPECT_TRUE(signature);
    return signature.value_or(Signature{});
}

} // namespace fixture
