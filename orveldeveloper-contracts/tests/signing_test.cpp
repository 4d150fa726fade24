/*
 * Checks the exact bytes that manifest_signing_bytes and claims_signing_bytes produce. Fixed
 * records are compared against known canonical JSON: members sorted by name, sets written in a
 * fixed order, times written in UTC, and text brought to a single Unicode composition. A final
 * sweep rebuilds each record as a generic nlohmann::json value under the members' names and runs
 * it through orvelcore's canonicalizer. It requires the directly written signing input to equal
 * that canonical text across awkward strings, times, and optional members.
 */
#include "orveldeveloper/signing.hpp"

#include "signing_fixture.hpp"

#include "orvelcore/canonical_json.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    // 09:05:09.25+01:00 is the same instant as 08:05:09.25Z, so the signing input must not change.
    offset.created_at = fixture::time("2026-03-01T09:05:09.25+01:00");
    EXPECT_EQ(text_of(manifest_signing_bytes(offset)), expected);
    // Even a value that still carries its offset is signed in UTC.
    offset.created_at.offset_seconds = 3600;
    EXPECT_EQ(text_of(manifest_signing_bytes(offset)), expected);

    AppManifest decomposed = fixture::demo_manifest();
    AppManifest composed = fixture::demo_manifest();
    // "e" followed by a combining acute accent, against the single precomposed "é" on the next
    // line.
    decomposed.name = fixture::app_name("Cafe\xcc\x81");
    composed.name = fixture::app_name("Caf\xc3\xa9");
    // Equal bytes show that the signing input brings both spellings to one composition.
    EXPECT_EQ(text_of(manifest_signing_bytes(decomposed)), text_of(manifest_signing_bytes(composed)));
    EXPECT_EQ(decomposed.name.text(), "Cafe\xcc\x81");  // the record keeps what was typed
}

TEST(ClaimsSigningBytes, MinimalClaimsWriteEmptyConstraintsAndLeaveOutAbsentMembers)
{
    // Empty constraints are still written as {}. The absent service_id and resource_id leave no
    // member at all rather than null.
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
    // The operations are given here as Export, Read, Write, yet the signing input writes read,
    // write, export. That is the set's own order, neither alphabetical nor as listed.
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
    // Constraint members are sorted too, and namespace_ is written as "namespace". The uppercase
    // device_binding UUID comes out lowercase, both integer maxima are written in full, the quote
    // in the namespace is escaped, and the decomposed nonce is written composed.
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

namespace {

// The generic route to the same bytes: the content as a generic JSON value under the members' names,
// brought into canonical form and written.
std::string generic_canonical_text(nlohmann::json value)
{
    // canonicalize_value takes this path vector as a second argument.
    std::vector<std::string> path;
    auto canonical = orvelcore::canonicalize_value(std::move(value), path);
    EXPECT_TRUE(canonical);
    std::string out;
    // A failed canonicalization has already recorded a test failure; an empty json is written so
    // the comparison still runs.
    orvelcore::write_canonical_json(canonical.value_or(nlohmann::json()), out);
    return out;
}

// Pushes each member's enum_name in the order the set iterates, which is the same order the
// signing input uses.
template <class E>
nlohmann::json generic_names(const EnumSet<E>& set)
{
    nlohmann::json names = nlohmann::json::array();
    for (E value : set)
        names.push_back(enum_name(value));
    return names;
}

// Rebuilds the timestamp with offset 0, so the generic route also writes the instant in UTC
// whatever offset_seconds holds.
std::string utc_text(const Timestamp& t) { return orvelcore::format_rfc3339({t.unix_seconds, t.nanosecond, 0}); }

// Optional members are added only when present, tested on presence rather than value. A
// max_ttl_seconds or max_uses of 0 is therefore still written. constraints is always an object,
// even when empty.
nlohmann::json generic_claims(const CapabilityClaims& c)
{
    nlohmann::json scope = {{"resource_type", c.resource_scope.resource_type}};
    if (c.resource_scope.resource_id)
        scope["resource_id"] = *c.resource_scope.resource_id;
    nlohmann::json limits = nlohmann::json::object();
    const Constraints& k = c.constraints;
    if (k.max_object_size_bytes) limits["max_object_size_bytes"] = *k.max_object_size_bytes;
    if (k.max_ttl_seconds) limits["max_ttl_seconds"] = *k.max_ttl_seconds;
    if (k.region) limits["region"] = *k.region;
    if (k.namespace_) limits["namespace"] = *k.namespace_;
    if (k.max_uses) limits["max_uses"] = *k.max_uses;
    if (k.device_binding) limits["device_binding"] = orvelcore::uuid_text(*k.device_binding);
    if (k.approval_reference) limits["approval_reference"] = *k.approval_reference;
    if (k.policy_decision_reference) limits["policy_decision_reference"] = *k.policy_decision_reference;
    nlohmann::json value = {
        {"capability_id", orvelcore::uuid_text(c.capability_id)}, {"issuer", c.issuer}, {"subject", c.subject},
        {"audience", c.audience}, {"tenant_id", orvelcore::uuid_text(c.tenant_id)},
        {"workspace_id", orvelcore::uuid_text(c.workspace_id)}, {"product_id", c.product_id.text()},
        {"resource_scope", scope}, {"allowed_operations", generic_names(c.allowed_operations)},
        {"issued_at", utc_text(c.issued_at)}, {"not_before", utc_text(c.not_before)},
        {"expires_at", utc_text(c.expires_at)}, {"nonce", c.nonce}, {"constraints", limits}};
    // service_id is added last, only when set, since the canonical form sorts the members anyway.
    if (c.service_id)
        value["service_id"] = c.service_id->text();
    return value;
}

nlohmann::json generic_manifest(const AppManifest& a)
{
    return {{"app_id", orvelcore::uuid_text(a.app_id)},
            {"tenant_id", orvelcore::uuid_text(a.tenant_id)},
            {"workspace_id", orvelcore::uuid_text(a.workspace_id)},
            {"name", a.name.text()},
            {"extension_target", enum_name(a.extension_target)},
            {"manifest_version", {{"major", a.manifest_version.major}, {"minor", a.manifest_version.minor}}},
            {"declared_capabilities", generic_names(a.declared_capabilities)},
            {"created_at", utc_text(a.created_at)}};
}

} // namespace

// The signing input is written directly; on every kind of text and every optional member it must be the
// canonical form of the generic value.
TEST(SigningBytes, AreTheCanonicalFormOfTheGenericValue)
{
    // The texts cover the empty string, JSON escapes, and control bytes. The trailing NUL is
    // appended as a char because a literal would end there. They also cover combining marks,
    // including a lone one, and multibyte characters.
    const std::vector<std::string> texts = {
        "",
        "plain-text_1",
        "quote \" backslash \\ slash / tab \t newline \n",
        std::string("controls \x01\x08\x0c\x0d\x1f\x7f and nul ") + '\0',
        "Cafe\xcc\x81, na\xc3\xafve, A\xcc\x8a\xcc\x81, e\xcc\x81\xcc\x81, \xcc\x81 alone",
        "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\x91 \xe2\x80\x94",
    };
    // The times include one just before the Unix epoch, one written with a +01:00 offset, and the
    // last nanosecond of year 9999.
    const std::vector<Timestamp> times = {fixture::time("2026-03-01T08:00:00Z"), fixture::time("1969-12-31T23:59:59.000000001Z"),
                                          fixture::time("2026-03-01T09:00:00.123456789+01:00"),
                                          fixture::time("9999-12-31T23:59:59.999999999Z")};
    // Each field gets its own time: issued_at, not_before and expires_at take times at i, i+1 and
    // i+2 modulo 4. For example, i=3 gives times 3, 0 and 1.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        SCOPED_TRACE(text);
        CapabilityClaims claims = fixture::demo_claims();
        claims.issuer = claims.subject = claims.audience = claims.nonce = text;
        // Even i sets resource_id and an empty operation set. Odd i leaves out resource_id and
        // uses a two-member set.
        claims.resource_scope = {text, i % 2 == 0 ? std::optional<std::string>(text) : std::nullopt};
        claims.allowed_operations = i % 2 == 0 ? OperationSet{} : OperationSet{Operation::Export, Operation::Read};
        claims.issued_at = times[i % times.size()];
        claims.not_before = times[(i + 1) % times.size()];
        claims.expires_at = times[(i + 2) % times.size()];
        // Odd i fills every constraint, with max_ttl_seconds set to 0 so that a present zero is
        // compared. Of the even i, only 0 is a multiple of 3, so only i=0 gets a partial set with
        // max_uses 0. Texts 2 and 4 keep empty constraints.
        if (i % 2 == 1) {
            claims.service_id = fixture::slug("billing");
            claims.constraints = Constraints{.max_object_size_bytes = i, .max_ttl_seconds = 0, .region = text,
                                             .namespace_ = text, .max_uses = 7,
                                             .device_binding = claims.tenant_id, .approval_reference = text,
                                             .policy_decision_reference = text};
        } else if (i % 3 == 0) {
            claims.constraints.max_uses = 0;
            claims.constraints.policy_decision_reference = text;
        }
        EXPECT_EQ(fixture::text_of(claims_signing_bytes(claims)), generic_canonical_text(generic_claims(claims)));

        AppManifest manifest = fixture::demo_manifest();
        // A text the app-name validator rejects leaves "Demo App" in place, so only accepted texts
        // reach the manifest.
        if (auto name = orvelcore::validate_app_name(text))
            manifest.name = *name;
        if (i % 2 == 1)
            manifest.declared_capabilities = {AppCapability::RequestExtensionApproval, AppCapability::ReadOwnAppMetadata};
        else
            manifest.declared_capabilities = {};
        // The cast wraps: i=3 gives 60000, i=4 gives 80000-65536=14464, and i=5 gives
        // 100000-65536=34464. With minor at 65535, large version numbers are covered.
        manifest.manifest_version = {static_cast<std::uint16_t>(i * 20000), 65535};
        manifest.created_at = times[i % times.size()];
        EXPECT_EQ(fixture::text_of(manifest_signing_bytes(manifest)), generic_canonical_text(generic_manifest(manifest)));
    }
}
