/*
 * Unit tests of the contract verifiers: manifests signed by the authority key, capabilities signed
 * by the owner key, and the permits check on capability claims. The helpers in the anonymous
 * namespace sign fixture data with fixed keys and key ids. Each test then changes one member or
 * one input at a time and checks which error the verifier reports. Together these pin down what
 * each signature covers and the order in which capability checks run. Capability outcomes are
 * compared as texts, so the expected error messages are part of what is tested.
 */
#include "orveldeveloper/verify.hpp"

#include "signing_fixture.hpp"

#include <gtest/gtest.h>

using namespace orveldeveloper;
using orvelcore::contract_error_text;
namespace mve = manifest_verify_error;

namespace {

// Two distinct keys: manifests are signed with AUTHORITY and capabilities with OWNER, so each can
// stand in as the wrong key for the other.
const orvelcore::SigningKey AUTHORITY = fixture::key_from(0x11);
const orvelcore::SigningKey OWNER = fixture::key_from(0x22);
// The verifier audience that the capability tests pass in; the cases below expect it to be matched
// byte for byte, with no case folding or trimming.
constexpr std::string_view AUDIENCE = "orveldeveloper-desktop-verifier";

// Signs the manifest's signing bytes with key (the authority by default) and pairs them with a
// fixed key id; tests that need a wrong signer pass OWNER.
SignedAppManifest signed_manifest(const AppManifest& manifest, const orvelcore::SigningKey& key = AUTHORITY)
{
    auto bytes = manifest_signing_bytes(manifest);
    EXPECT_TRUE(bytes);
    return {manifest, fixture::uuid("9e8d7c6b-5a49-4382-a716-151413121110"), fixture::sign(key, *bytes)};
}

SignedCapability signed_capability(const CapabilityClaims& claims)
{
    auto bytes = claims_signing_bytes(claims);
    EXPECT_TRUE(bytes);
    return {claims, fixture::uuid("01234567-89ab-4cde-8f01-23456789abcd"), fixture::sign(OWNER, *bytes)};
}

// True only for a failed result whose error holds BadSignature; a success or any other refusal
// gives false.
bool bad_signature(const std::expected<VerifiedManifest, ManifestVerifyError>& result)
{
    return !result && std::holds_alternative<mve::BadSignature>(result.error());
}

// Always verifies against OWNER's public key and flattens the outcome to "ok" or the error's text,
// so the cases can list their expected messages as plain strings.
std::string capability_result(const SignedCapability& capability, std::string_view audience, const Timestamp& now)
{
    auto result = verify_signed_capability(capability, OWNER.public_key, audience, now);
    return result ? "ok" : contract_error_text(result.error());
}

Timestamp plus_nanoseconds(Timestamp t, std::int64_t ns)
{
    // Widened to signed 64 bits first, so that a negative ns can be added to the unsigned
    // nanosecond field.
    std::int64_t total = static_cast<std::int64_t>(t.nanosecond) + ns;
    std::int64_t seconds = total / 1'000'000'000;
    total %= 1'000'000'000;
    // Division and remainder truncate toward zero, so the borrow is made by hand: nanosecond 0
    // plus -1 gives seconds 0 and total -1, corrected to seconds -1 and total 999999999.
    if (total < 0) {
        total += 1'000'000'000;
        --seconds;
    }
    return Timestamp{t.unix_seconds + seconds, static_cast<std::uint32_t>(total), 0};
}

} // namespace

TEST(VerifySignedManifest, AcceptsTheAuthoritysSignatureAndReturnsWhatWasVerified)
{
    SignedAppManifest record = signed_manifest(fixture::demo_manifest());
    record.key_id = fixture::uuid("00000000-0000-4000-8000-000000000000");  // never read
    const Timestamp reference = fixture::time("2026-04-01T00:00:00.000000001Z");
    const auto verified = verify_signed_manifest(record, AUTHORITY.public_key, reference);
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->verified_at, reference);
    // Compares addresses: the result is expected to refer to the caller's record itself, not to a
    // copy of it.
    EXPECT_EQ(&verified->signed_manifest, &record);
    EXPECT_EQ(verified->version, (ContractVersion{1, 0}));
}

TEST(VerifySignedManifest, AnyChangeAfterSigningIsABadSignature)
{
    const SignedAppManifest original = signed_manifest(fixture::demo_manifest());
    // Each entry changes one member of an already signed manifest; every change must surface as
    // BadSignature, which shows that the member is covered by the signing bytes.
    const std::pair<const char*, void (*)(AppManifest&)> changes[] = {
        {"name", [](AppManifest& m) { m.name = fixture::app_name("Demo Apq"); }},
        {"capability", [](AppManifest& m) { m.declared_capabilities.insert(AppCapability::CreateSandbox); }},
        {"version", [](AppManifest& m) { m.manifest_version = {2, 0}; }},  // signature before version
        {"app_id", [](AppManifest& m) { m.app_id.bytes[15] ^= 1; }},
        {"tenant_id", [](AppManifest& m) { m.tenant_id.bytes[0] ^= 1; }},
        {"workspace_id", [](AppManifest& m) { m.workspace_id.bytes[7] ^= 1; }},
        {"extension_target", [](AppManifest& m) { m.extension_target = ProductKind::OrvelflowAction; }},
        {"created_at", [](AppManifest& m) { m.created_at.nanosecond += 1; }},
    };
    for (const auto& [member, change] : changes) {
        // A fresh copy for each change, so each case differs from the signed manifest in exactly
        // one member.
        SignedAppManifest tampered = original;
        change(tampered.manifest);
        EXPECT_TRUE(bad_signature(verify_signed_manifest(tampered, AUTHORITY.public_key, Timestamp{}))) << member;
    }

    SignedAppManifest bad_bytes = original;
    // Flips the top bit of one signature byte while the manifest itself stays intact.
    bad_bytes.signature[40] ^= 0x80;
    EXPECT_TRUE(bad_signature(verify_signed_manifest(bad_bytes, AUTHORITY.public_key, Timestamp{})));

    // A valid signature made with the wrong key is also reported as BadSignature, not as a
    // separate error.
    const SignedAppManifest by_owner = signed_manifest(fixture::demo_manifest(), OWNER);
    EXPECT_TRUE(bad_signature(verify_signed_manifest(by_owner, AUTHORITY.public_key, Timestamp{})));
}

TEST(VerifySignedManifest, RefusesAWellSignedManifestOfAnotherVersion)
{
    // Versions on either side of 1.0 and a large major number; each is signed correctly, so the
    // refusal can only come from the version check.
    for (const auto& [version, text] : {std::pair{ContractVersion{1, 1}, "1.1"}, std::pair{ContractVersion{0, 0}, "0.0"},
                                        std::pair{ContractVersion{65535, 10}, "65535.10"}}) {
        AppManifest manifest = fixture::demo_manifest();
        manifest.manifest_version = version;
        const SignedAppManifest record = signed_manifest(manifest);
        const auto result = verify_signed_manifest(record, AUTHORITY.public_key, Timestamp{});
        ASSERT_FALSE(result);
        // get_if yields nullptr for any other error alternative; the ASSERT_NE stops the case
        // before the pointer is dereferenced.
        const auto* refusal = std::get_if<mve::VersionNotAccepted>(&result.error());
        ASSERT_NE(refusal, nullptr) << text;
        EXPECT_EQ(refusal->found, text);
        // Both ends of the accepted range are 1.0, so only exactly 1.0 passes.
        EXPECT_EQ(refusal->min, "1.0");
        EXPECT_EQ(refusal->max, "1.0");
    }
}

TEST(VerifySignedCapability, ValidAtBothEndsOfTheWindowToTheNanosecond)
{
    const SignedCapability grant = signed_capability(fixture::demo_claims());
    const Timestamp not_before = grant.claims.not_before;  // 2026-03-01T08:00:00Z
    const Timestamp expires_at = grant.claims.expires_at;  // 2026-03-02T08:00:00.5Z
    // Both bounds are inclusive: each end, and one nanosecond inside, passes. One nanosecond
    // outside fails, with the bound in the message. A +01:00 time equal to not_before passes, so
    // offsets are normalised, and the timestamp extremes fall outside the window like any other
    // instant.
    const std::pair<Timestamp, std::string> cases[] = {
        {not_before, "ok"},
        {expires_at, "ok"},
        {plus_nanoseconds(not_before, 1), "ok"},
        {plus_nanoseconds(not_before, -1), "envelope is not yet valid until 2026-03-01T08:00:00Z"},
        {plus_nanoseconds(expires_at, 1), "envelope expired at 2026-03-02T08:00:00.5Z"},
        {fixture::time("2026-03-01T09:00:00+01:00"), "ok"},
        {orvelcore::TIMESTAMP_MIN, "envelope is not yet valid until 2026-03-01T08:00:00Z"},
        {orvelcore::TIMESTAMP_MAX, "envelope expired at 2026-03-02T08:00:00.5Z"},
    };
    for (const auto& [now, expected] : cases)
        EXPECT_EQ(capability_result(grant, AUDIENCE, now), expected) << orvelcore::format_rfc3339(now);
}

TEST(VerifySignedCapability, ChecksAudienceThenSignatureThenWindow)
{
    const SignedCapability grant = signed_capability(fixture::demo_claims());
    const Timestamp inside = fixture::time("2026-03-01T12:00:00Z");
    const Timestamp after = fixture::time("2027-01-01T00:00:00Z");

    SignedCapability wrong_case = grant;
    // Differs only in letter case and is checked at a time past expiry, yet the audience error is
    // the one reported.
    wrong_case.claims.audience = "OrvelDeveloper-desktop-verifier";
    wrong_case.signature = {};  // the audience is refused before any signature work
    EXPECT_EQ(capability_result(wrong_case, AUDIENCE, after),
              "validation failed: capability audience \"OrvelDeveloper-desktop-verifier\" does not match this "
              "verifier (\"orveldeveloper-desktop-verifier\")");
    // Here the verifier's own audience carries a trailing space; the match is exact in both
    // directions, and the error quotes both texts.
    EXPECT_EQ(capability_result(grant, "orveldeveloper-desktop-verifier ", inside),
              "validation failed: capability audience \"orveldeveloper-desktop-verifier\" does not match this "
              "verifier (\"orveldeveloper-desktop-verifier \")");

    // Members that only the signature covers.
    const std::pair<const char*, void (*)(CapabilityClaims&)> changes[] = {
        {"nonce", [](CapabilityClaims& c) { c.nonce += "x"; }},
        {"constraints", [](CapabilityClaims& c) { c.constraints.max_uses = 1; }},
        {"service_id", [](CapabilityClaims& c) { c.service_id = fixture::slug("other"); }},
        {"operations", [](CapabilityClaims& c) { c.allowed_operations.insert(Operation::Delete); }},
        {"resource_id", [](CapabilityClaims& c) { c.resource_scope.resource_id = "abc"; }},
        {"expires_at", [](CapabilityClaims& c) { c.expires_at.unix_seconds += 86400; }},
    };
    for (const auto& [member, change] : changes) {
        SignedCapability tampered = grant;
        change(tampered.claims);
        // Expired as well: the signature is reported first.
        EXPECT_EQ(capability_result(tampered, AUDIENCE, after), "signature verification failed") << member;
    }

    // Clearing the key id still yields ok: the key id does not influence the outcome, and the
    // public key passed in decides it.
    SignedCapability other_key_id = grant;
    other_key_id.key_id = Uuid{};
    EXPECT_EQ(capability_result(other_key_id, AUDIENCE, inside), "ok");

    // A genuine owner signature checked against the authority key must fail with
    // SignatureVerification.
    const auto with_authority = verify_signed_capability(grant, AUTHORITY.public_key, AUDIENCE, inside);
    ASSERT_FALSE(with_authority);
    EXPECT_TRUE(std::holds_alternative<orvelcore::contract_error::SignatureVerification>(with_authority.error()));
}

TEST(Permits, NeedsTheOperationTheTypeAndACoveringResourceId)
{
    CapabilityClaims any_id = fixture::demo_claims();  // webhook, write, no resource_id
    CapabilityClaims one_id = any_id;
    one_id.resource_scope.resource_id = "3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607";
    // No allowed operations at all, so every request is expected to be denied.
    CapabilityClaims nothing = any_id;
    nothing.allowed_operations = {};

    // Claims are held by pointer so that the rows can share the three claim variants built above.
    struct Case {
        const CapabilityClaims* claims;
        Operation operation;
        std::string_view type;
        std::string_view id;
        bool permitted;
    };
    // Type and resource id are matched case-sensitively and exactly. With no resource_id in scope,
    // any id is covered, even an empty one, while a set resource_id covers only itself.
    const Case cases[] = {
        {&any_id, Operation::Write, "webhook", "anything", true},
        {&any_id, Operation::Write, "webhook", "", true},
        {&any_id, Operation::Read, "webhook", "anything", false},
        {&any_id, Operation::Write, "Webhook", "anything", false},
        {&any_id, Operation::Write, "webhook ", "anything", false},
        {&one_id, Operation::Write, "webhook", "3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607", true},
        {&one_id, Operation::Write, "webhook", "3F2A6C1E-8B4D-4E7F-9A01-B2C3D4E5F607", false},
        {&one_id, Operation::Write, "webhook", "11111111-2222-4333-8444-555555555555", false},
        {&nothing, Operation::Write, "webhook", "anything", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(permits(*c.claims, c.operation, c.type, c.id), c.permitted)
            << operation_name(c.operation) << " " << c.type << " " << c.id;
}
