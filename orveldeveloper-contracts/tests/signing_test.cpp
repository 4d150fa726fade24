#include "orveldeveloper/signing.hpp"

#include "signing_fixture.hpp"

#include <limits>

#include <gtest/gtest.h>

using namespace orveldeveloper;
using fixture::text_of;

TEST(ManifestSigningBytes, DemoManifestGivesTheKnownBytes)
{
    EXPECT_EQ(text_of(manifest_signing_bytes(fixture::demo_manifest())),
              R"({"app_id":"3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607","created_at":"2026-03-01T08:05:09.25Z",)"
              R"("declared_capabilities":["read_own_app_metadata","send_test_webhook"],)"
              R"("extension_target":"orvelbridge_connector","manifest_version":{"major":1,"minor":0},)"
              R"("name":"Demo App","tenant_id":"11111111-2222-4333-8444-555555555555",)"
              R"("workspace_id":"66666666-7777-4888-9999-aaaaaaaaaaaa"})");
}

TEST(ManifestSigningBytes, SameInstantAndComposedTextSignTheSame)
{
    const auto expected = text_of(manifest_signing_bytes(fixture::demo_manifest()));

    AppManifest offset = fixture::demo_manifest();
    offset.created_at = fixture::time("2026-03-01T09:05:09.25+01:00");
    EXPECT_EQ(text_of(manifest_signing_bytes(offset)), expected);
    // Even a value that still carries its offset is signed in UTC.
    offset.created_at.offset_seconds = 3600;
    EXPECT_EQ(text_of(manifest_signing_bytes(offset)), expected);

    AppManifest decomposed = fixture::demo_manifest();
    AppManifest composed = fixture::demo_manifest();
    decomposed.name = fixture::app_name("Cafe\xcc\x81");
    composed.name = fixture::app_name("Caf\xc3\xa9");
    EXPECT_EQ(text_of(manifest_signing_bytes(decomposed)), text_of(manifest_signing_bytes(composed)));
    EXPECT_EQ(decomposed.name.text(), "Cafe\xcc\x81");  // the record keeps what was typed
}

TEST(ClaimsSigningBytes, MinimalClaimsWriteEmptyConstraintsAndLeaveOutAbsentMembers)
{
    EXPECT_EQ(text_of(claims_signing_bytes(fixture::demo_claims())),
              R"({"allowed_operations":["write"],"audience":"orveldeveloper-desktop-verifier",)"
              R"("capability_id":"0b7c2f3e-1d4a-4c5b-8e6f-7a8b9c0d1e2f","constraints":{},)"
              R"("expires_at":"2026-03-02T08:00:00.5Z","issued_at":"2026-03-01T08:00:00Z",)"
              R"("issuer":"orveldeveloper-desktop-operator","nonce":"3b9f1c2d4e5a6b7c8d9e0f1a2b3c4d5e",)"
              R"("not_before":"2026-03-01T08:00:00Z","product_id":"orveldeveloper",)"
              R"("resource_scope":{"resource_type":"webhook"},"subject":"3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607",)"
              R"("tenant_id":"11111111-2222-4333-8444-555555555555",)"
              R"("workspace_id":"66666666-7777-4888-9999-aaaaaaaaaaaa"})");
}

TEST(ClaimsSigningBytes, EveryOptionalMemberHasItsNameAndPlace)
{
    CapabilityClaims claims = fixture::demo_claims();
    claims.service_id = fixture::slug("billing");
    claims.resource_scope.resource_id = "abc";
    claims.allowed_operations = {Operation::Export, Operation::Read, Operation::Write};
    claims.nonce = "Cafe\xcc\x81";
    claims.constraints = Constraints{
        .max_object_size_bytes = std::numeric_limits<std::uint64_t>::max(),
        .max_ttl_seconds = 3600,
        .region = "eu-west",
        .namespace_ = "team\"a",
        .max_uses = std::numeric_limits<std::uint32_t>::max(),
        .device_binding = fixture::uuid("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"),
        .approval_reference = "APR-1",
        .policy_decision_reference = "PDR-2",
    };
    EXPECT_EQ(text_of(claims_signing_bytes(claims)),
              R"({"allowed_operations":["read","write","export"],"audience":"orveldeveloper-desktop-verifier",)"
              R"("capability_id":"0b7c2f3e-1d4a-4c5b-8e6f-7a8b9c0d1e2f",)"
              R"("constraints":{"approval_reference":"APR-1","device_binding":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee",)"
              R"("max_object_size_bytes":18446744073709551615,"max_ttl_seconds":3600,"max_uses":4294967295,)"
              R"("namespace":"team\"a","policy_decision_reference":"PDR-2","region":"eu-west"},)"
              R"("expires_at":"2026-03-02T08:00:00.5Z","issued_at":"2026-03-01T08:00:00Z",)"
              R"("issuer":"orveldeveloper-desktop-operator","nonce":"Caf)" "\xc3\xa9" R"(",)"
              R"("not_before":"2026-03-01T08:00:00Z","product_id":"orveldeveloper",)"
              R"("resource_scope":{"resource_id":"abc","resource_type":"webhook"},"service_id":"billing",)"
              R"("subject":"3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607","tenant_id":"11111111-2222-4333-8444-555555555555",)"
              R"("workspace_id":"66666666-7777-4888-9999-aaaaaaaaaaaa"})");
}
