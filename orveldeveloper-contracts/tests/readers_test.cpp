/*
 * Tests the JSON readers for signed manifests, signed capabilities and their parts, plus the
 * record machinery under them. Each case feeds a whole text through read_document with one reader.
 * It then checks the value read or the exact error text, which ends with a line and column.
 * Fixtures are made by splicing fragments into one valid document with with(), and after() gives
 * the column where the expected fault must be reported. The last tests define small records of
 * their own to check array-form records, mixed forms and the nesting limit.
 */
#include "orveldeveloper/readers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace orveldeveloper;

namespace {

// 128 characters, the one length the signature reader accepts. ReadsEveryMember shows every byte
// of it reads as 0xaa.
const std::string SIGNATURE(128, 'a');

// created_at carries a +01:00 offset so the tests can see it held as 08:00Z after reading. The
// capabilities are listed out of enumeration order on purpose.
const std::string MANIFEST = R"({"app_id":"0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d",)"
                             R"("tenant_id":"11111111-2222-4333-8444-555555555555",)"
                             R"("workspace_id":"66666666-7777-4888-9999-aaaaaaaaaaaa",)"
                             R"("name":"Demo","extension_target":"orvelflow_action",)"
                             R"("manifest_version":{"major":1,"minor":0},)"
                             R"("declared_capabilities":["generate_sdk","read_own_app_metadata"],)"
                             R"("created_at":"2026-03-01T09:00:00+01:00"})";

const std::string SIGNED_MANIFEST = R"({"manifest":)" + MANIFEST +
                                    R"(,"key_id":"c0ffee00-0000-4000-8000-000000000001","signature":")" +
                                    SIGNATURE + R"("})";

// Has no service_id member and an empty constraints object, so the tests can add, null or remove
// them by splicing.
const std::string CLAIMS = R"({"capability_id":"9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4","issuer":"operator",)"
                           R"("subject":"0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d","audience":"verifier",)"
                           R"("tenant_id":"11111111-2222-4333-8444-555555555555",)"
                           R"("workspace_id":"66666666-7777-4888-9999-aaaaaaaaaaaa",)"
                           R"("product_id":"orveldeveloper","resource_scope":{"resource_type":"sdk"},)"
                           R"("allowed_operations":["write"],"issued_at":"2026-03-01T08:00:00Z",)"
                           R"("not_before":"2026-03-01T08:00:00Z","expires_at":"2026-03-02T08:00:00Z",)"
                           R"("nonce":"n-1","constraints":{}})";

const std::string SIGNED_CAPABILITY = R"({"claims":)" + CLAIMS +
                                      R"(,"key_id":"c0ffee00-0000-4000-8000-000000000002","signature":")" +
                                      SIGNATURE + R"("})";

// The text with its first `from` replaced by `to`.
std::string with(std::string text, std::string_view from, std::string_view to)
{
    // A fragment that is not found is reported as a test failure naming it. A stale fixture
    // therefore shows up here rather than as a puzzling outcome.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The column just after the first `fragment` of a one-line text: where a fault ending there is placed.
std::size_t after(std::string_view text, std::string_view fragment)
{
    // Error columns are the 1-based position of the last character consumed, which equals the
    // index just past the fragment. In "{}" the fragment "}" sits at index 1, so after gives 2,
    // the column of missing field `manifest`.
    const auto at = text.find(fragment);
    EXPECT_NE(at, std::string::npos) << fragment;
    return at + fragment.size();
}

std::string at_column(std::string_view message, std::size_t column)
{
    return fmt::format("{} at line 1 column {}", message, column);
}

// "ok" or the display text of the fault of reading the whole document.
template <class Read>
std::string outcome(std::string_view text, Read read)
{
    // read_document applies read to the whole text and refuses anything but whitespace after the
    // value.
    auto value = read_document(text, read);
    return value ? "ok" : read_error_text(value.error());
}

std::string manifest_outcome(std::string_view text) { return outcome(text, read_signed_app_manifest); }
std::string capability_outcome(std::string_view text) { return outcome(text, read_signed_capability); }

template <class T, class Read>
T read_ok(std::string_view text, Read read)
{
    // gtest evaluates the streamed message only when the check fails, so value.error() is reached
    // only after a failed read. A default T then lets the test go on to its own checks.
    auto value = read_document(text, read);
    EXPECT_TRUE(value) << read_error_text(value.error());
    return value ? std::move(*value) : T{};
}

using Cases = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(ReadSignedAppManifest, ReadsEveryMember)
{
    const auto signed_manifest = read_ok<SignedAppManifest>(SIGNED_MANIFEST, read_signed_app_manifest);
    const AppManifest& m = signed_manifest.manifest;
    EXPECT_EQ(orvelcore::uuid_text(m.app_id), "0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d");
    EXPECT_EQ(orvelcore::uuid_text(m.workspace_id), "66666666-7777-4888-9999-aaaaaaaaaaaa");
    EXPECT_EQ(m.name.text(), "Demo");
    EXPECT_EQ(m.extension_target, ProductKind::OrvelflowAction);
    EXPECT_EQ(m.manifest_version, (ContractVersion{1, 0}));
    // Sets compare by membership, so the document's order of generate_sdk first does not matter.
    EXPECT_EQ(m.declared_capabilities, (AppCapabilitySet{AppCapability::ReadOwnAppMetadata, AppCapability::GenerateSdk}));
    EXPECT_EQ(orvelcore::format_rfc3339(m.created_at), "2026-03-01T08:00:00Z");  // held in UTC
    EXPECT_EQ(orvelcore::uuid_text(signed_manifest.key_id), "c0ffee00-0000-4000-8000-000000000001");
    Signature signature;
    // SIGNATURE is 128 copies of 'a', so every byte of the signature read back is 0xaa.
    signature.fill(0xaa);
    EXPECT_EQ(signed_manifest.signature, signature);
}

TEST(ReadSignedAppManifest, ArrayFormsAndWhitespaceRead)
{
    // Each record here is an array with members by position in declaration order. The target uses
    // the one-member object form {name: null}, and the version holds the u16 maximum. CR, LF and
    // tab all count as whitespace, and the braced upper-case key id reads back in lower case.
    const std::string arrays = "[\n  [\"0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d\", \"11111111-2222-4333-8444-555555555555\",\r\n"
                               "   \"66666666-7777-4888-9999-aaaaaaaaaaaa\", \"Demo\", {\"orveladmin_cockpit\": null},\t"
                               "[65535, 65535], [], \"2026-03-01T08:00:00Z\"],\n  "
                               "\"{C0FFEE00-0000-4000-8000-000000000001}\", \"" + SIGNATURE + "\" ]\n";
    const auto read = read_ok<SignedAppManifest>(arrays, read_signed_app_manifest);
    EXPECT_EQ(read.manifest.extension_target, ProductKind::OrveladminCockpit);
    EXPECT_EQ(read.manifest.manifest_version, (ContractVersion{65535, 65535}));
    EXPECT_TRUE(read.manifest.declared_capabilities.empty());
    EXPECT_EQ(orvelcore::uuid_text(read.key_id), "c0ffee00-0000-4000-8000-000000000001");
}

TEST(ReadSignedAppManifest, MembersItDoesNotDefineAreRefusedExceptInTheVersion)
{
    // An unknown member is reported just after its key, before any of its value is read.
    const std::string top = with(SIGNED_MANIFEST, R"({"manifest")", R"({"comment":1,"manifest")");
    const std::string inner = with(SIGNED_MANIFEST, R"("app_id")", R"("comment":[],"app_id")");
    const std::string capital = with(SIGNED_MANIFEST, R"("manifest")", R"("Manifest")");
    // The version record skips unknown members even when their values nest. The manifest and
    // signed-manifest records around it refuse them.
    const std::string version = with(SIGNED_MANIFEST, R"("major":1)", R"("comment":{"x":[1,{}]},"major":1)");
    const Cases cases = {
        {top, at_column("unknown field `comment`, expected one of `manifest`, `key_id`, `signature`",
                        after(top, R"("comment")"))},
        {inner, at_column("unknown field `comment`, expected one of `app_id`, `tenant_id`, `workspace_id`, `name`, "
                          "`extension_target`, `manifest_version`, `declared_capabilities`, `created_at`",
                          after(inner, R"("comment")"))},
        {capital, at_column("unknown field `Manifest`, expected one of `manifest`, `key_id`, `signature`",
                            after(capital, R"("Manifest")"))},
        {version, "ok"},
        // Names are compared after unescaping.
        {with(SIGNED_MANIFEST, R"("key_id")", R"("key\u005fid")"), "ok"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(manifest_outcome(input), expected) << input;
}

TEST(ReadSignedAppManifest, MissingAndRepeatedMembers)
{
    // Both name and created_at are removed. Only name, the earlier one in declaration order, is
    // reported.
    const std::string lacking = with(with(MANIFEST, R"("name":"Demo",)", ""), R"(,"created_at":"2026-03-01T09:00:00+01:00")", "");
    const std::string twice = with(SIGNED_MANIFEST, R"("key_id")", R"("signature":"00","key_id")");
    const std::string doubled = with(SIGNED_MANIFEST, R"(,"key_id")", R"(,"key_id":"0b9a","key_id")");
    // In doubled, the first key_id value is bad and fails at its closing quote, so the repeat is
    // never reached. In twice, the first signature fails the same way because two characters fall
    // far short of 128.
    const Cases cases = {
        // Only the first missing member, in declaration order, placed after the closing brace.
        {lacking, at_column("missing field `name`", lacking.size())},
        {R"({"key_id":"c0ffee00-0000-4000-8000-000000000001"})", at_column("missing field `manifest`", 49)},
        // A repeat fails before its value is read, even though the first value was itself bad.
        {doubled, at_column("UUID parsing failed: invalid length: found 4", after(doubled, R"("key_id":"0b9a")"))},
        {twice, at_column("validation failed: ed25519 signature must be 128 hex characters, got 2",
                          after(twice, R"("signature":"00")"))},
    };
    // lacking is a bare manifest, so its case goes through read_app_manifest; every other case is
    // a signed document. The 49 in the second case is that text's full length, its closing brace.
    EXPECT_EQ(outcome(lacking, read_app_manifest), cases[0].second);
    for (std::size_t i = 1; i < cases.size(); ++i)
        EXPECT_EQ(manifest_outcome(cases[i].first), cases[i].second) << cases[i].first;

    // With both key_id values valid, the repeat is refused as soon as its key is read, at the
    // column just after the second "key_id".
    const std::string repeated = with(SIGNED_MANIFEST, R"(,"signature")", R"(,"key_id":"c0ffee00-0000-4000-8000-000000000001","signature")");
    EXPECT_EQ(manifest_outcome(repeated),
              at_column("duplicate field `key_id`", after(repeated, R"(0001","key_id")")));
}

TEST(ReadSignedAppManifest, MemberChecksGiveTheirMessagesAfterTheValue)
{
    struct Case {
        std::string_view from, to, message, ends_with;
    };
    // Each case splices from into to in SIGNED_MANIFEST and expects the fault just after
    // ends_with. For a string fault that is after the closing quote. For a broken literal such as
    // nul it is the character that broke it, here the following comma.
    const Case cases[] = {
        {R"("name":"Demo")", R"("name":"")", "validation failed: app name must not be empty", R"("name":"")"},
        {R"("name":"Demo")", R"("name":null)", "invalid type: null, expected a string", R"("name":null)"},
        {R"("minor":0)", R"("minor":65536)", "invalid value: integer `65536`, expected u16", "65536"},
        {R"("major":1)", R"("major":1.0)", "invalid type: floating point `1.0`, expected u16", "1.0"},
        {R"("major":1)", R"("major":-1)", "invalid value: integer `-1`, expected u16", "-1"},
        {R"("major":1)", R"("major":"1")", "invalid type: string \"1\", expected u16", R"("major":"1")"},
        {R"("major":1)", R"("major":nul)", "expected ident", "nul,"},
        {R"("manifest_version":{"major":1,"minor":0})", R"("manifest_version":[1])",
         "invalid length 1, expected struct ContractVersion with 2 elements", "[1]"},
        {R"("app_id":"0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d")", R"("app_id":"0b9a4c1e")",
         "UUID parsing failed: invalid length: found 8", R"("0b9a4c1e")"},
        {R"("app_id":"0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d")", R"("app_id":"0b9a4c1e-7f3d-4a52-9c6e")",
         "UUID parsing failed: invalid group count: expected 5, found 4", R"(-9c6e")"},
        {R"("app_id":"0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d")", R"("app_id":7)",
         "invalid type: integer `7`, expected a formatted UUID string", R"("app_id":7)"},
        {R"("extension_target":"orvelflow_action")", R"("extension_target":"Orvelflow_action")",
         "unknown variant `Orvelflow_action`, expected one of `orveladmin_cockpit`, `orvelbridge_connector`, "
         "`orvelflow_action`, `orvelpolicy_pack`, `orveldeploy_service`",
         R"("Orvelflow_action")"},
        {R"("generate_sdk")", R"("generate-sdk")",
         "unknown variant `generate-sdk`, expected one of `read_own_app_metadata`, `read_own_credential_metadata`, "
         "`rotate_own_credential`, `send_test_webhook`, `receive_webhook_events`, `create_sandbox`, "
         "`destroy_sandbox`, `run_contract_test`, `read_contract_results`, `register_api_spec`, `generate_sdk`, "
         "`render_cockpit_panel`, `invoke_bridge_connector`, `invoke_flow_action`, `read_policy_pack_metadata`, "
         "`request_extension_approval`",
         R"("generate-sdk")"},
        {R"("created_at":"2026-03-01T09:00:00+01:00")", R"("created_at":"yesterday")",
         "validation failed: invalid RFC 3339 timestamp \"yesterday\": the 'year' component could not be parsed",
         R"("yesterday")"},
    };
    for (const Case& c : cases) {
        const std::string input = with(SIGNED_MANIFEST, c.from, c.to);
        EXPECT_EQ(manifest_outcome(input), at_column(c.message, after(input, c.ends_with))) << input;
    }
    // The zz prefix gives 130 characters. The fault sits after the closing quote, one column
    // before the document's final brace.
    const std::string long_signature = with(SIGNED_MANIFEST, R"("signature":")", R"("signature":"zz)");
    EXPECT_EQ(manifest_outcome(long_signature),
              at_column("validation failed: ed25519 signature must be 128 hex characters, got 130",
                        long_signature.size() - 1));
    // A braced key id in upper case reads.
    EXPECT_EQ(manifest_outcome(with(SIGNED_MANIFEST, "c0ffee00-0000-4000-8000-000000000001",
                                    "{C0FFEE00-0000-4000-8000-000000000001}")),
              "ok");
}

TEST(ReadSignedAppManifest, WholeDocumentFaults)
{
    const Cases cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"null", "invalid type: null, expected struct SignedAppManifest at line 1 column 4"},
        {"\"x\"", "invalid type: string \"x\", expected struct SignedAppManifest at line 1 column 3"},
        {"[]", "invalid length 0, expected struct SignedAppManifest with 3 elements at line 1 column 2"},
        {"{}", "missing field `manifest` at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {SIGNED_MANIFEST + " \r\n\t", "ok"},
        {SIGNED_MANIFEST + "\n x", "trailing characters at line 2 column 2"},
        {SIGNED_MANIFEST + "{}", at_column("trailing characters", SIGNED_MANIFEST.size() + 1)},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(manifest_outcome(input), expected) << input;
}

TEST(ReadSignedCapability, ReadsAndDropsMembersItDoesNotDefine)
{
    // A capability skips unknown members at every level, the top, the claims, resource_scope and
    // constraints, unlike the manifest tests above.
    std::string extra = with(SIGNED_CAPABILITY, R"({"claims")", R"({"note":{"deep":[1,2,{"x":null}]},"claims")");
    extra = with(extra, R"("issuer")", R"("x-claim":true,"issuer")");
    // resource_id given as null reads as absent, matching the scope with no id at all.
    extra = with(extra, R"({"resource_type":"sdk"})", R"({"resource_type":"sdk","resource_id":null,"zone":"eu"})");
    extra = with(extra, R"("constraints":{})", R"("constraints":{"max_uses":3,"future":[]})");
    const auto read = read_ok<SignedCapability>(extra, read_signed_capability);
    const CapabilityClaims& c = read.claims;
    EXPECT_EQ(c.issuer, "operator");
    EXPECT_EQ(c.product_id.text(), "orveldeveloper");
    EXPECT_EQ(c.service_id, std::nullopt);
    EXPECT_EQ(c.resource_scope, (ResourceScope{"sdk", std::nullopt}));
    EXPECT_EQ(c.allowed_operations, OperationSet{Operation::Write});
    EXPECT_EQ(c.nonce, "n-1");
    EXPECT_EQ(c.constraints.max_uses, 3u);
    EXPECT_EQ(c.constraints.region, std::nullopt);
    EXPECT_EQ(orvelcore::format_rfc3339(c.expires_at), "2026-03-02T08:00:00Z");
}

TEST(ReadSignedCapability, OptionalMembersAndConstraintsDefault)
{
    // A missing constraints member defaults to an empty Constraints, while an explicit null for it
    // is refused in the cases below.
    const std::string missing = with(CLAIMS, R"(,"constraints":{})", "");
    EXPECT_EQ(read_ok<CapabilityClaims>(missing, read_capability_claims).constraints, Constraints{});
    const std::string null_service = with(CLAIMS, R"("resource_scope")", R"("service_id":null,"resource_scope")");
    EXPECT_EQ(read_ok<CapabilityClaims>(null_service, read_capability_claims).service_id, std::nullopt);
    const std::string service = with(CLAIMS, R"("resource_scope")", R"("service_id":"blob-store","resource_scope")");
    EXPECT_EQ(read_ok<CapabilityClaims>(service, read_capability_claims).service_id->text(), "blob-store");

    const std::string null_constraints = with(CLAIMS, R"("constraints":{})", R"("constraints":null)");
    // service_id given as null and then as "a" is still a duplicate, so a null counts as a present
    // member when repeats are checked.
    const std::string twice = with(null_service, R"("resource_scope")", R"("service_id":"a","resource_scope")");
    // Slugs allow only lowercase letters, digits and hyphens, so the capital in "Demo" fails.
    const std::string bad_slug = with(CLAIMS, R"("product_id":"orveldeveloper")", R"("product_id":"Demo")");
    const std::string null_issuer = with(CLAIMS, R"("issuer":"operator")", R"("issuer":null)");
    const Cases cases = {
        {null_constraints, at_column("invalid type: null, expected struct Constraints", after(null_constraints, "null"))},
        {twice, at_column("duplicate field `service_id`", after(twice, R"(null,"service_id")"))},
        {bad_slug, at_column("invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens",
                             after(bad_slug, R"("Demo")"))},
        {null_issuer, at_column("invalid type: null, expected a string", after(null_issuer, "null"))},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(outcome(input, read_capability_claims), expected) << input;
}

TEST(ReadSignedCapability, ClaimsAndScopeInArrayForm)
{
    // first7 and rest lay the claims out by position. They hold seven leading members, then
    // service_id as null, the scope as ["sdk"], the operations, three timestamps and the nonce:
    // fourteen elements in all.
    const std::string first7 = R"(["9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4","operator","subject","verifier",)"
                               R"("11111111-2222-4333-8444-555555555555","66666666-7777-4888-9999-aaaaaaaaaaaa",)"
                               R"("orveldeveloper")";
    const std::string rest = R"(,null,["sdk"],["read","write"],"2026-03-01T08:00:00Z","2026-03-01T08:00:00Z",)"
                             R"("2026-03-02T08:00:00Z","n-1")";
    const std::string with14 = first7 + rest + "]";
    // The fifteenth element is constraints in array form, where [null,7] sets the second member,
    // max_ttl_seconds, to 7.
    const std::string with15 = first7 + rest + R"(,[null,7]])";
    const std::string with16 = first7 + rest + R"(,{},"more"])";

    const auto read = read_ok<CapabilityClaims>(with14, read_capability_claims);
    EXPECT_EQ(read.constraints, Constraints{});
    EXPECT_EQ(read.resource_scope, (ResourceScope{"sdk", std::nullopt}));
    EXPECT_EQ(read_ok<CapabilityClaims>(with15, read_capability_claims).constraints.max_ttl_seconds, 7u);

    // A surplus element is reported as trailing characters at its first character, the opening
    // quote of "more". The trailing comma and the stray 1 are reported at their own columns,
    // computed from the length of with16.
    const Cases cases = {
        // service_id may be absent; resource_scope, at position 8, may not.
        {first7 + "]", at_column("invalid length 8, expected struct CapabilityClaims with 15 elements", first7.size() + 1)},
        {with16, at_column("trailing characters", after(with16, "{},\""))},
        {first7 + rest + ",{},]", at_column("trailing comma", with16.size() - 6)},
        {first7 + rest + ",{}", at_column("EOF while parsing a list", with16.size() - 8)},
        {first7 + rest + ",{} 1]", at_column("expected `,` or `]`", with16.size() - 6)},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(outcome(input, read_capability_claims), expected) << input;

    // ResourceScope in array form has two elements. A third is trailing characters at its first
    // character, column 11 for the 3.
    EXPECT_EQ(outcome("[]", read_resource_scope),
              "invalid length 0, expected struct ResourceScope with 2 elements at line 1 column 2");
    EXPECT_EQ(outcome("[\"t\",\"id\",3]", read_resource_scope), "trailing characters at line 1 column 11");
}

TEST(ReadSignedCapability, ConstraintsLimits)
{
    // Constraints go by position in array form. The checks show max_object_size_bytes first,
    // namespace fourth, max_uses fifth and device_binding sixth, and the sixth reads an undashed
    // UUID.
    const auto all = read_ok<Constraints>(
        R"([18446744073709551615,0,"eu","ns",4294967295,"0b9a4c1e7f3d4a529c6e2d8f1a3b5c7d","ap","pd"])",
        read_constraints);
    EXPECT_EQ(all.max_object_size_bytes, 18446744073709551615u);
    EXPECT_EQ(all.max_uses, 4294967295u);
    EXPECT_EQ(all.namespace_, "ns");
    EXPECT_EQ(orvelcore::uuid_text(*all.device_binding), "0b9a4c1e-7f3d-4a52-9c6e-2d8f1a3b5c7d");
    // An empty array sets no member, so every constraint stays absent.
    EXPECT_EQ(read_ok<Constraints>("[]", read_constraints), Constraints{});
    Constraints only_namespace;
    only_namespace.namespace_ = "n";
    // An explicit null reads as absent, so only namespace ends up set.
    EXPECT_EQ(read_ok<Constraints>(R"({"region":null,"namespace":"n"})", read_constraints), only_namespace);

    const Cases cases = {
        {R"({"max_uses":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
        {R"({"max_uses":-5})", "invalid value: integer `-5`, expected u32 at line 1 column 14"},
        {R"({"max_ttl_seconds":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 39"},
        {R"({"max_ttl_seconds":1e2})", "invalid type: floating point `100.0`, expected u64 at line 1 column 22"},
        {R"({"max_ttl_seconds":true})", "invalid type: boolean `true`, expected u64 at line 1 column 23"},
        {R"({"max_ttl_seconds":nulx})", "expected ident at line 1 column 23"},
        {R"({"max_ttl_seconds":nulls})", "expected `,` or `}` at line 1 column 24"},
        {R"({"max_ttl_seconds":)", "EOF while parsing a value at line 1 column 19"},
        {R"({"device_binding":""})", "UUID parsing failed: invalid length: found 0 at line 1 column 20"},
        {R"({"region":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"([null,null,null,null,null,null,null,null,null])", "trailing characters at line 1 column 42"},
        {"{\"region\":\"eu\"\n,\"region\":\"us\"}", "duplicate field `region` at line 2 column 9"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(outcome(input, read_constraints), expected) << input;
}

TEST(ReadOperationSet, ElementsInBothFormsAndTheirFaults)
{
    // Repeats collapse and the set iterates in enumeration order, so ["write","read","write"]
    // equals {Read, Write}.
    EXPECT_EQ(read_ok<OperationSet>(R"(["write","read","write"])", read_operation_set),
              (OperationSet{Operation::Read, Operation::Write}));
    // Object-form elements may have whitespace around the key and the colon, and they mix with the
    // string form.
    EXPECT_EQ(read_ok<OperationSet>(R"([{"read":null}, { "export" : null } ])", read_operation_set),
              (OperationSet{Operation::Read, Operation::Export}));
    EXPECT_TRUE(read_ok<OperationSet>("[ ]", read_operation_set).empty());

    const std::string names = "one of `read`, `write`, `append`, `delete`, `list`, `restore`, `backup`, `rotate`, "
                              "`enroll`, `revoke`, `configure`, `export`";
    // An element must be a name string or a one-member object {name: null}. A second member fails
    // at its comma, column 14. A number, null or nested array fails at the element's own column 2,
    // and a map where the sequence belongs fails at column 0.
    const Cases cases = {
        {R"(["Read"])", "unknown variant `Read`, expected " + names + " at line 1 column 7"},
        {R"([{"read":{}}])", "invalid type: map, expected unit at line 1 column 9"},
        {R"([{"read":0}])", "invalid type: integer `0`, expected unit at line 1 column 10"},
        {R"([{"read":nil}])", "expected ident at line 1 column 11"},
        {R"([{"read":null,"write":null}])", "expected value at line 1 column 14"},
        {R"([{"read":null)", "EOF while parsing an object at line 1 column 13"},
        {R"([{"read" null}])", "expected `:` at line 1 column 10"},
        {R"([{}])", "expected value at line 1 column 3"},
        {R"([{5:null}])", "key must be a string at line 1 column 3"},
        {R"([{)", "EOF while parsing an object at line 1 column 2"},
        {R"([5])", "expected value at line 1 column 2"},
        {R"([null])", "expected value at line 1 column 2"},
        {R"([["read"]])", "expected value at line 1 column 2"},
        {R"("read")", "invalid type: string \"read\", expected a sequence at line 1 column 6"},
        {R"({})", "invalid type: map, expected a sequence at line 1 column 0"},
        {R"(["read",])", "trailing comma at line 1 column 9"},
        {R"(["read" "write"])", "expected `,` or `]` at line 1 column 9"},
        {R"(["read")", "EOF while parsing a list at line 1 column 7"},
        {R"(["read",)", "EOF while parsing a value at line 1 column 8"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(outcome(input, read_operation_set), expected) << input;
}

TEST(NameMatchers, ExactNamesOnly)
{
    // Only exact names match. A miss returns an error that first quotes the rejected name, even an
    // empty one, and then lists the accepted names.
    EXPECT_EQ(match_app_capability_name("invoke_flow_action"), AppCapability::InvokeFlowAction);
    EXPECT_EQ(match_product_kind_name("orvelpolicy_pack"), ProductKind::OrvelpolicyPack);
    EXPECT_EQ(match_operation_name("rotate"), Operation::Rotate);
    EXPECT_EQ(match_operation_name("Rotate").error().substr(0, 50), "unknown variant `Rotate`, expected one of `read`, ");
    EXPECT_EQ(match_product_kind_name("").error().substr(0, 40), "unknown variant ``, expected one of `orv");
    EXPECT_EQ(outcome(R"({"invoke_flow_action":null})", read_app_capability), "ok");
}

TEST(ReadSignedCapability, SkippedMemberValuesMayNestToAnyDepth)
{
    // A skipped member's value has no depth limit: a million nested arrays inside an unknown
    // top-level member still read. Records are held to the nesting limit tested at the end.
    constexpr std::size_t depth = 1'000'000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    const std::string text = with(SIGNED_CAPABILITY, R"({"claims")", R"({"deep":)" + deep + R"(,"claims")");
    EXPECT_EQ(capability_outcome(text), "ok");
    // The same depth in a refused member of a manifest never gets looked at.
    const std::string refused = with(SIGNED_MANIFEST, R"({"manifest")", R"({"deep":)" + deep + R"(,"manifest")");
    // Column 7 is just after "deep" in {"deep", so the million brackets are never examined.
    EXPECT_EQ(manifest_outcome(refused), at_column("unknown field `deep`, expected one of `manifest`, `key_id`, `signature`", 7));
}

// --- The record machinery, as the engine uses it for its own store records

namespace {

// A store-like record with a required name and on and an optional note.
struct Flag {
    std::string name;
    bool on = false;
    std::optional<std::string> note;
};

// Skip lets the first record below carry an extra member. Each entry binds a field to its reader,
// and the entries' order gives the positions of the array form, so ["b", false, "n"] fills name,
// on and note.
constexpr RecordShape<Flag, 3> FLAG{"Flag", UnknownMembers::Skip, {
    member<&Flag::name, read_string_member>("name"),
    member<&Flag::on, read_bool_member>("on"),
    member<&Flag::note, read_optional_string>("note", Presence::MayBeAbsent),
}};

ReadResult<std::vector<Flag>> read_flags(Reader& in)
{
    // Applies the record reader to each element of one JSON array.
    return read_array(in, [](Reader& r) { return read_record(r, FLAG); });
}

// A record that holds itself, to reach the nesting budget through records alone.
struct Node {
    std::unique_ptr<Node> child;
};
// Declared ahead because NODE names read_child, and read_child reads through NODE.
ReadResult<std::unique_ptr<Node>> read_child(Reader& in);
// Unknown members are refused. child may be absent, so an innermost {} or [] ends the chain.
constexpr RecordShape<Node, 1> NODE{"Node", UnknownMembers::Refuse, {
    member<&Node::child, read_child>("child", Presence::MayBeAbsent),
}};
ReadResult<std::unique_ptr<Node>> read_child(Reader& in)
{
    // TRY returns a failed read at once, so a fault deep in the chain reaches the caller with its
    // own position.
    Node node = TRY(read_record(in, NODE));
    return std::make_unique<Node>(std::move(node));
}

} // namespace

TEST(RecordShapes, AStoreLikeArrayOfRecordsWithABooleanMember)
{
    // The first record is an object with a skipped extra member and the second is an array in
    // declaration order; both forms mix in one array.
    const auto flags = read_ok<std::vector<Flag>>(
        "[\n  {\"name\": \"a\", \"on\": true, \"extra\": {\"k\": [1]}},\n  [\"b\", false, \"n\"]\n]", read_flags);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].name, "a");
    EXPECT_TRUE(flags[0].on);
    EXPECT_EQ(flags[0].note, std::nullopt);
    EXPECT_FALSE(flags[1].on);
    EXPECT_EQ(flags[1].note, "n");
    EXPECT_TRUE(read_ok<std::vector<Flag>>("[]", read_flags).empty());

    // The array reader refuses a map at column 0, before consuming anything. A missing required
    // member is reported at its record's closing brace, column 13. note may be absent, so it is
    // never reported missing.
    const Cases cases = {
        {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
        {"[[\"b\"]]", "invalid length 1, expected struct Flag with 3 elements at line 1 column 6"},
        {"[5]", "invalid type: integer `5`, expected struct Flag at line 1 column 2"},
        {"[{\"name\":\"a\",\"on\":1}]", "invalid type: integer `1`, expected a boolean at line 1 column 19"},
        {"[{\"name\":\"a\",\"on\":fals}]", "expected ident at line 1 column 23"},
        {"[{\"name\":\"a\"}]", "missing field `on` at line 1 column 13"},
        {"[{\"name\":\"a\",\"on\":true,\"name\":\"b\"}]", "duplicate field `name` at line 1 column 29"},
        {"[{\"name\":\"a\",\"on\":true}] x", "trailing characters at line 1 column 26"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(outcome(input, read_flags), expected) << input;
    // expecting_text and array_expecting_text build the "struct ..." phrases seen throughout the
    // error texts above.
    EXPECT_EQ(expecting_text("AppRecord"), "struct AppRecord");
    EXPECT_EQ(array_expecting_text("GrantRecord", 6), "struct GrantRecord with 6 elements");
}

TEST(RecordShapes, NestedRecordsUseTheBudgetOf128)
{
    // nested(n) builds n records: n-1 wrappers of nine characters each, {"child":, around an
    // innermost {}.
    const auto nested = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 1; i < levels; ++i)
            text += R"({"child":)";
        return text + "{}" + std::string(levels - 1, '}');
    };
    EXPECT_EQ(outcome(nested(127), read_child), "ok");
    // 127 wrappers take 1143 columns, so 127*9+1 is the opening brace of the 128th record, where
    // the limit is reported.
    EXPECT_EQ(outcome(nested(128), read_child), at_column("recursion limit exceeded", 127 * 9 + 1));
    // In array form the levels count the same.
    EXPECT_EQ(outcome(std::string(127, '[') + std::string(127, ']'), read_child), "ok");
    // In array form each [ is one record, so the 128th bracket, at column 128, is where reading
    // stops.
    EXPECT_EQ(outcome(std::string(128, '[') + std::string(128, ']'), read_child), at_column("recursion limit exceeded", 128));
}
