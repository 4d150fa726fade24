/*
 * Tests the desktop command handler end to end. The Commands fixture registers a DesktopState,
 * whose stores live in a fresh temporary folder and whose identity comes from an in-memory
 * keychain. Each call goes through invoke_handler with a JSON or bytes payload. Answers are turned
 * into "ok …" or "err …" text so a failed comparison shows both sides. The cases cover how each
 * argument fails to decode, how payload kinds and command names are handled, and whether a command
 * needs state. They also cover the shape of operation errors and the accepted forms of inputs and
 * ids. Separate tests pin the exact compact JSON that the result writers produce for apps, grants,
 * identities and the catalogue.
 */
#include "commands.hpp"

#include "platform/keychain/fake.hpp"

#include "orvelcore/uuid.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace desktop;
using nlohmann::json;
using platform::webview::Payload;
using platform::webview::StateRegistry;

namespace {

// Declared ahead because the fixture's ask uses it, and its definition follows the ok and err
// helpers.
std::string shown(const Answer& answer);

std::filesystem::path fresh_folder()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder name joins the suite, the test and the process id, so concurrent runs and
    // different tests never share store files.
    const auto folder = std::filesystem::path(::testing::TempDir()) /
                        fmt::format("commands_{}_{}_{}", test->test_suite_name(), test->name(), ::getpid());
    // Clears anything left by an earlier run with the same name. The test expecting no store files
    // depends on this.
    std::filesystem::remove_all(folder);
    return folder;
}

// A console state in a temporary folder, with an in-memory keychain, and calls through the handler.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test needs an identity; value() makes setup stop here if none can be loaded or
        // created.
        OperatorIdentity identity = load_or_create_identity(folder_, keychain_).value();
        // Both stores start empty and are tied to files in the folder. Nothing is written until a
        // command changes them.
        registry_.manage(std::unique_ptr<DesktopState>(new DesktopState{
            AppStore(folder_ / "apps.json", {}), GrantStore(folder_ / "grants.json", {}), std::move(identity)}));
    }

    std::optional<Answer> call(std::string_view command, const Payload& payload)
    {
        // Gives nullopt when the handler does not know the command name, and an Answer otherwise.
        return invoke_handler(Call{command, payload, registry_});
    }

    // The answer of a command that the handler knows, with args given as JSON text.
    Answer answer(std::string_view command, std::string_view args = "{}")
    {
        std::optional<Answer> answer = call(command, Payload(json::parse(args)));
        // EXPECT rather than ASSERT lets the test continue and compare the empty fallback answer,
        // which then fails visibly.
        EXPECT_TRUE(answer.has_value()) << command;
        return answer.value_or(Answer(""));
    }

    std::string ask(std::string_view command, std::string_view args = "{}") { return shown(answer(command, args)); }

    // A created app's id text; its declared capabilities are create_sandbox and generate_sdk.
    std::string create_app()
    {
        const Answer created = answer("app_create", R"({"input": {"name": "Demo", "extension_target": "orvelflow_action",
            "declared_capabilities": ["generate_sdk", "create_sandbox"]}})");
        // The created answer is JSON text; its app_id is reused as an argument by later calls.
        return json::parse(created.value()).at("app_id").get<std::string>();
    }

    // Members are initialised in declaration order, so the folder exists as a path before SetUp
    // builds the stores from it.
    std::filesystem::path folder_ = fresh_folder();
    platform::keychain::FakeKeychain keychain_;
    StateRegistry registry_;
};

// Answers as text, so that a failing comparison shows them.
std::string ok(std::string_view text) { return fmt::format("ok {}", text); }
// Error values are dumped as JSON, so a plain string rejection shows with its quotes and an error
// object shows whole.
std::string err(const json& value) { return fmt::format("err {}", value.dump()); }
std::string rejected(std::string text) { return err(json(std::move(text))); }

// An Answer holds either the result text or an error JSON value.
std::string shown(const Answer& answer) { return answer ? ok(*answer) : err(answer.error()); }

// Well-formed but never created, so decoding succeeds and only the operation itself can fail.
constexpr const char* UNKNOWN_APP = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";

// The list of accepted variant names that every unknown-variant detail ends with.
std::string capability_names() { return orveldeveloper::enum_expected_text<AppCapability>(); }

// One row per case: the command, the JSON payload text, the argument the refusal names, and the
// exact detail after it.
struct ArgumentCase {
    const char* command;
    std::string args;      // JSON text of the payload
    const char* key;       // the argument reported
    std::string detail;
};

// Every way an argument can fail to decode, each detail text once.
std::vector<ArgumentCase> argument_cases()
{
    const std::string app = UNKNOWN_APP;
    const std::string create = R"({"input": )";
    // Several rules show up across these cases. A non-object payload or a key with other letter
    // case counts as missing. A null UUID counts as present but wrongly typed. Only the first
    // failing argument is reported, and ttl must be an integer that fits i64, so 3600.0 and 1e3
    // fail. Record inputs may be objects or arrays. In the array form, element types are checked
    // before the length, so the 60.5 case reports the float. In the object form, members are
    // decoded in name order, and missing ones are reported only after every present one decodes.
    return {
        // key lookup
        {"app_remove", "{}", "appId", "command app_remove missing required key appId"},
        {"app_remove", "5", "appId", "command app_remove missing required key appId"},
        {"app_remove", R"({"appid": ")" + app + "\"}", "appId", "command app_remove missing required key appId"},
        {"grant_revoke", "{}", "capabilityId", "command grant_revoke missing required key capabilityId"},
        // UUIDs; null counts as present
        {"app_remove", R"({"appId": 5})", "appId", "invalid type: integer `5`, expected a formatted UUID string"},
        {"app_remove", R"({"appId": null})", "appId", "invalid type: null, expected a formatted UUID string"},
        {"app_remove", R"({"appId": false})", "appId", "invalid type: boolean `false`, expected a formatted UUID string"},
        {"app_remove", R"({"appId": []})", "appId", "invalid type: sequence, expected a formatted UUID string"},
        {"app_remove", R"({"appId": {}})", "appId", "invalid type: map, expected a formatted UUID string"},
        {"app_remove", R"({"appId": -1.5})", "appId", "invalid type: floating point `-1.5`, expected a formatted UUID string"},
        {"app_remove", R"({"appId": "abc"})", "appId", "UUID parsing failed: " + orvelcore::parse_uuid("abc").error()},
        {"grants_list", R"({"appId": 5})", "appId", "invalid type: integer `5`, expected a formatted UUID string"},
        // text
        {"app_import", R"({"signedManifestJson": {"manifest": 1}})", "signedManifestJson",
         "invalid type: map, expected a string"},
        // capabilities: the first failing argument only
        {"authorize_check", R"({"appId": "abc", "capability": 7})", "appId",
         "UUID parsing failed: " + orvelcore::parse_uuid("abc").error()},
        {"authorize_check", R"({"appId": ")" + app + R"("})", "capability",
         "command authorize_check missing required key capability"},
        {"authorize_check", R"({"appId": ")" + app + R"(", "capability": "Create_sandbox"})", "capability",
         "unknown variant `Create_sandbox`, expected " + capability_names()},
        {"authorize_check", R"({"appId": ")" + app + R"(", "capability": {"nope": null}})", "capability",
         "unknown variant `nope`, expected " + capability_names()},
        {"authorize_check", R"({"appId": ")" + app + R"(", "capability": {"create_sandbox": 1}})", "capability",
         "invalid type: integer `1`, expected unit"},
        {"authorize_check", R"({"appId": ")" + app + R"(", "capability": {}})", "capability",
         "invalid value: map, expected map with a single key"},
        {"authorize_check", R"({"appId": ")" + app + R"(", "capability": {"create_sandbox": null, "generate_sdk": null}})",
         "capability", "invalid value: map, expected map with a single key"},
        {"authorize_check", R"({"appId": ")" + app + R"(", "capability": 7})", "capability",
         "invalid type: integer `7`, expected string or map"},
        // time to live: a signed 64-bit integer and nothing else
        {"grant_issue", R"({"input": {"app_id": ")" + app + R"(", "capability": "create_sandbox", "ttl_seconds": 3600.0}})",
         "input", "invalid type: floating point `3600.0`, expected i64"},
        {"grant_issue", R"({"input": {"app_id": ")" + app + R"(", "capability": "create_sandbox", "ttl_seconds": 1e3}})",
         "input", "invalid type: floating point `1000.0`, expected i64"},
        {"grant_issue",
         R"({"input": {"app_id": ")" + app + R"(", "capability": "create_sandbox", "ttl_seconds": 9223372036854775808}})",
         "input", "invalid value: integer `9223372036854775808`, expected i64"},
        {"grant_issue", R"({"input": {"app_id": ")" + app + R"(", "capability": "create_sandbox", "ttl_seconds": "60"}})",
         "input", "invalid type: string \"60\", expected i64"},
        // grant input: members in name order, missing ones after every present one decoded
        {"grant_issue", R"({"input": "x"})", "input", "invalid type: string \"x\", expected struct GrantInput"},
        {"grant_issue", R"({"input": {"app_id": ")" + app + R"("}})", "input", "missing field `capability`"},
        {"grant_issue", R"({"input": {"app_id": ")" + app + R"(", "capability": "nope"}})", "input",
         "unknown variant `nope`, expected " + capability_names()},
        {"grant_issue", R"({"input": {"ttl_seconds": 5, "capability": "create_sandbox", "app_id": 1}})", "input",
         "invalid type: integer `1`, expected a formatted UUID string"},
        {"grant_issue", R"({"input": [")" + app + R"(", "create_sandbox"]})", "input",
         "invalid length 2, expected struct GrantInput with 3 elements"},
        {"grant_issue", R"({"input": ["nope", "create_sandbox"]})", "input",
         "UUID parsing failed: " + orvelcore::parse_uuid("nope").error()},
        {"grant_issue", R"({"input": [")" + app + R"(", "create_sandbox", 60, 1]})", "input",
         "invalid length 4, expected fewer elements in array"},
        {"grant_issue", R"({"input": [")" + app + R"(", "create_sandbox", 60.5, 1]})", "input",
         "invalid type: floating point `60.5`, expected i64"},
        // app input: declared_capabilities, extension_target, name decoded; name reported missing first
        {"app_create", R"({"input": 5})", "input", "invalid type: integer `5`, expected struct CreateAppInput"},
        {"app_create", create + "{}}", "input", "missing field `name`"},
        {"app_create", create + R"({"name": "A"}})", "input", "missing field `extension_target`"},
        {"app_create", create + R"({"name": "A", "extension_target": "orvelflow_action"}})", "input",
         "missing field `declared_capabilities`"},
        {"app_create", create + R"({"declared_capabilities": ["create_sandbox", "x\ny"], "extension_target": 1}})",
         "input", "unknown variant `x\ny`, expected " + capability_names()},
        {"app_create", create + R"({"declared_capabilities": "create_sandbox"}})", "input",
         "invalid type: string \"create_sandbox\", expected a sequence"},
        {"app_create", create + R"({"extension_target": "cockpit", "name": null}})", "input",
         "unknown variant `cockpit`, expected " + orveldeveloper::enum_expected_text<ProductKind>()},
        {"app_create", create + R"({"x": 1, "declared_capabilities": [], "extension_target": "orvelflow_action", "name": ["n"]}})",
         "input", "invalid type: sequence, expected a string"},
        {"app_create", create + R"(["A", "orvelflow_action"]})", "input",
         "invalid length 2, expected struct CreateAppInput with 3 elements"},
    };
}

TEST_F(Commands, ArgumentsThatDoNotDecodeAreRefusedWithTheirKeyAndDetail)
{
    for (const ArgumentCase& c : argument_cases()) {
        SCOPED_TRACE(c.args);
        // Each refusal is a plain string naming the argument key and the command, followed by the
        // decode detail.
        EXPECT_EQ(ask(c.command, c.args),
                  rejected(fmt::format("invalid args `{}` for command `{}`: {}", c.key, c.command, c.detail)));
    }
    // Nothing ran: no store file was written.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "apps.json"));
    // The refusals come before any store is touched, so neither file was written.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "grants.json"));
}

TEST_F(Commands, StringsAreDescribedInTheirQuotedForm)
{
    // Strings appear in their escaped, quoted form; other values appear in backticks. The largest
    // 64-bit unsigned value is still described as an integer.
    EXPECT_EQ(describe_value(json("a\"b\\c\n")), "string \"a\\\"b\\\\c\\n\"");
    EXPECT_EQ(describe_value(json(std::int64_t{-9})), "integer `-9`");
    EXPECT_EQ(describe_value(json(18446744073709551615u)), "integer `18446744073709551615`");
    EXPECT_EQ(describe_value(json(0.1)), "floating point `0.1`");
}

TEST_F(Commands, BytesPayloadsFailEveryArgumentAndAreIgnoredWithoutArguments)
{
    const Payload bytes = platform::webview::Bytes{1, 2, 3};
    // A bytes payload cannot supply named arguments, so any command that needs one is refused with
    // that reason.
    EXPECT_EQ(shown(*call("app_remove", bytes)),
              rejected("invalid args `appId` for command `app_remove`: command app_remove expected a value for key "
                       "appId but the IPC call used a bytes payload"));
    EXPECT_EQ(shown(*call("grants_list", bytes)),
              rejected("invalid args `appId` for command `grants_list`: command grants_list expected a value for key "
                       "appId but the IPC call used a bytes payload"));
    // Commands without arguments never look at the payload, so bytes still get an answer.
    for (const char* command : {"identity_get", "apps_list", "capability_catalog"}) {
        std::optional<Answer> answer = call(command, bytes);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->has_value()) << command;
    }
    // For the same reason, a JSON array payload is ignored here and the answer is the empty app
    // list.
    EXPECT_EQ(ask("apps_list", "[1, 2]"), ok("[]"));
}

TEST_F(Commands, NamesAreMatchedExactly)
{
    // Matching is exact: no case folding, no trimming, and no prefix or namespace stripping.
    for (const char* name : {"Apps_List", "apps_list ", "apps", "", "plugin:apps_list"})
        EXPECT_FALSE(call(name, Payload(json::object())).has_value()) << name;
}

TEST_F(Commands, OnlyTheCatalogueRunsWithoutState)
{
    StateRegistry empty;
    const Payload payload = json::object();
    // The catalogue is the one command answered from an empty registry, because it reads no state.
    EXPECT_TRUE(invoke_handler(Call{"capability_catalog", payload, empty}).value().has_value());
    // Every command that needs state is refused with the registry's standard text when none is
    // registered.
    EXPECT_EQ(shown(invoke_handler(Call{"apps_list", payload, empty}).value()),
              rejected(platform::webview::state_not_registered_text("apps_list")));
}

TEST_F(Commands, OperationErrorsAreObjectsWithKindAndMessage)
{
    const std::string id = UNKNOWN_APP;
    // Failures of the operations themselves are objects with kind and message, unlike decode
    // refusals, which are plain strings.
    const json not_found = {{"kind", "not_found"}, {"message", "no app with id " + id}};
    EXPECT_EQ(ask("app_remove", R"({"appId": ")" + id + "\"}"), err(not_found));
    // The array form with ttl -5 decodes, since it fits i64. It is then refused by the operation's
    // own check, not by decoding.
    EXPECT_EQ(ask("grant_issue", R"({"input": [")" + id + R"(", "create_sandbox", -5]})"),
              err(json{{"kind", "invalid"}, {"message", "ttl_seconds must be positive"}}));
    // The rejection text is the compact JSON dump, in the object's member order.
    EXPECT_EQ(platform::webview::rejection_text(not_found),
              R"({"kind":"not_found","message":"no app with id )" + id + "\"}");
}

TEST_F(Commands, InputRecordsDecodeInBothFormsAndIgnoreOtherMembers)
{
    const std::string app = create_app();
    // Three accepted forms: an object with an extra member, an array whose capability uses the
    // single-key map form, and an object with an extra null member.
    for (const std::string& input :
         {R"({"capability": "create_sandbox", "app_id": ")" + app + R"(", "ttl_seconds": 60, "note": [1, {"x": 2}]})",
          R"([")" + app + R"(", {"create_sandbox": null}, 60])",
          R"({"app_id": ")" + app + R"(", "capability": "create_sandbox", "ttl_seconds": 60, "state": null})"}) {
        SCOPED_TRACE(input);
        const Answer issued = answer("grant_issue", R"({"input": )" + input + "}");
        ASSERT_TRUE(issued.has_value()) << issued.error().dump();
        EXPECT_EQ(json::parse(*issued).at("capability"), "create_sandbox");
    }
    // The array form decodes here, and the empty capability list is refused by the operation, with
    // kind invalid.
    EXPECT_EQ(ask("app_create", R"({"input": ["Other", {"orvelpolicy_pack": null}, []]})"),
              err(json{{"kind", "invalid"}, {"message", "declare at least one capability for the app to request"}}));
}

TEST_F(Commands, UuidArgumentsInEveryFormNameTheSameApp)
{
    const std::string app = create_app();
    std::string upper = app;
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string bare = app;
    std::erase(bare, '-');
    // Upper case, no hyphens, braces and a urn prefix all parse to the same id. The check
    // therefore reaches the app and answers no_grant instead of not_found.
    for (const std::string& form : {upper, bare, "{" + app + "}", "urn:uuid:" + app}) {
        SCOPED_TRACE(form);
        const std::string decision = ask("authorize_check", R"({"appId": ")" + form + R"(", "capability": "generate_sdk"})");
        EXPECT_EQ(decision, ok(R"({"allowed":false,"reason":"no grant has been issued for capability generate_sdk; )"
                                   R"(absence of a grant is never permission"})"));
    }
    // Removing through the upper-case form deletes the app, and the list shows it gone.
    EXPECT_EQ(ask("app_remove", R"({"appId": ")" + upper + "\"}"), ok("null"));
    EXPECT_EQ(ask("apps_list"), ok("[]"));
}

TEST_F(Commands, GrantsListFiltersByAnOptionalAppId)
{
    const std::string app = create_app();
    ASSERT_TRUE(answer("grant_issue", R"({"input": [")" + app + R"(", "generate_sdk", 60]})").has_value());
    // The appId argument is optional: missing, null, and an array payload without keys all list
    // every grant.
    for (const char* every : {"{}", R"({"appId": null})", "[]"})
        EXPECT_EQ(json::parse(answer("grants_list", every).value()).size(), 1u) << every;
    EXPECT_EQ(json::parse(answer("grants_list", R"({"appId": ")" + app + "\"}").value()).size(), 1u);
    // Filtering by an unknown app gives an empty list rather than an error.
    EXPECT_EQ(ask("grants_list", std::string(R"({"appId": ")") + UNKNOWN_APP + "\"}"), ok("[]"));
}

TEST_F(Commands, GrantAllowsUntilRevokedAndRevokeAnswersNull)
{
    const std::string app = create_app();
    // Issued in array form with a one-hour ttl; the capability_id from the answer is then used to
    // revoke.
    const json grant = json::parse(answer("grant_issue", R"({"input": [")" + app + R"(", "create_sandbox", 3600]})").value());
    const std::string check = R"({"appId": ")" + app + R"(", "capability": "create_sandbox"})";
    EXPECT_EQ(ask("authorize_check", check), ok(R"({"allowed":true,"reason":null})"));
    // The id is passed as its JSON dump, so it keeps its quotes inside the payload.
    EXPECT_EQ(ask("grant_revoke", R"({"capabilityId": )" + grant.at("capability_id").dump() + "}"), ok("null"));
    EXPECT_EQ(ask("authorize_check", check), ok(R"({"allowed":false,"reason":"grant has been revoked"})"));
}

// --- Result writers

orvelcore::Uuid uuid(const char* text) { return orvelcore::parse_uuid(text).value(); }
// Test inputs are known to parse, so value() is used directly.
orvelcore::Timestamp time(const char* text) { return orvelcore::parse_rfc3339(text).value(); }

TEST(ResultWriters, AppViewIsCompactWithNullsForAbsentValues)
{
    // The upper-case id and the +01:00 offset test normalisation. The name holds a tab, quotes, a
    // backslash, a slash, a non-ASCII letter and a control character to test escaping.
    AppView view{uuid("3F2A6C1E-8B4D-4E7F-9A01-B2C3D4E5F607"),
                 "Tab\t\"q\" \\ /é\x01",
                 ProductKind::OrvelbridgeConnector,
                 {AppCapability::ReadOwnAppMetadata, AppCapability::SendTestWebhook},
                 "1.0",
                 time("2026-03-01T09:05:09.250+01:00"),
                 {{AppCapability::ReadOwnAppMetadata, false, false, std::nullopt, std::nullopt},
                  {AppCapability::SendTestWebhook, false, true, uuid("00000000-0000-4000-8000-000000000001"),
                   time("2026-03-02T00:00:00Z")}}};
    std::string out;
    write_app_view(out, view);
    // The id comes out in lower case and the time in UTC, with trailing fractional zeros dropped
    // (.250 becomes .25). Only the quote, backslash, tab and control character are escaped; the
    // slash and é are kept as they are. Absent values are written as null.
    EXPECT_EQ(out,
              R"({"app_id":"3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607","name":"Tab\t\"q\" \\ /é\u0001",)"
              R"("extension_target":"orvelbridge_connector",)"
              R"("declared_capabilities":["read_own_app_metadata","send_test_webhook"],"pinned_version":"1.0",)"
              R"("installed_at":"2026-03-01T08:05:09.25Z","capability_status":[)"
              R"({"capability":"read_own_app_metadata","granted":false,"revoked":false,"capability_id":null,"expires_at":null},)"
              R"({"capability":"send_test_webhook","granted":false,"revoked":true,)"
              R"("capability_id":"00000000-0000-4000-8000-000000000001","expires_at":"2026-03-02T00:00:00Z"}]})");

    view.declared_capabilities.clear();
    view.capability_status.clear();
    out.clear();
    write_app_view(out, view);
    // Empty lists are written as [] rather than left out.
    EXPECT_NE(out.find(R"("declared_capabilities":[],)"), std::string::npos);
    EXPECT_NE(out.find(R"("capability_status":[]})"), std::string::npos);
}

TEST(ResultWriters, GrantAndIdentityViewsKeepTheirMemberOrder)
{
    std::string out;
    // The largest timestamp, with nine fractional digits, must survive unchanged, as must the
    // half-second issue time written as .5.
    write_grant_view(out, {uuid("00000000-0000-4000-8000-0000000000aa"), uuid("00000000-0000-4000-8000-0000000000bb"),
                           AppCapability::RequestExtensionApproval, time("2026-03-01T00:00:00.5Z"),
                           time("9999-12-31T23:59:59.999999999Z"), false});
    EXPECT_EQ(out, R"({"capability_id":"00000000-0000-4000-8000-0000000000aa",)"
                   R"("app_id":"00000000-0000-4000-8000-0000000000bb","capability":"request_extension_approval",)"
                   R"("issued_at":"2026-03-01T00:00:00.5Z","expires_at":"9999-12-31T23:59:59.999999999Z","revoked":false})");

    out.clear();
    write_identity_view(out, {uuid("00000000-0000-4000-8000-000000000001"), "blake3:aa",
                              uuid("00000000-0000-4000-8000-000000000002"), "blake3:bb",
                              uuid("00000000-0000-4000-8000-000000000003"),
                              uuid("00000000-0000-4000-8000-000000000004"), time("2026-01-02T03:04:05Z")});
    // Members appear in a fixed order; the test compares the whole text, not parsed JSON.
    EXPECT_EQ(out, R"({"signing_authority_key_id":"00000000-0000-4000-8000-000000000001",)"
                   R"("signing_authority_fingerprint":"blake3:aa","owner_key_id":"00000000-0000-4000-8000-000000000002",)"
                   R"("owner_fingerprint":"blake3:bb","tenant_id":"00000000-0000-4000-8000-000000000003",)"
                   R"("workspace_id":"00000000-0000-4000-8000-000000000004","created_at":"2026-01-02T03:04:05Z"})");
}

TEST(ResultWriters, CatalogueUsesDisplayNamesOfOperations)
{
    std::string out;
    write_capability_catalog(out, capability_catalog());
    const json rows = json::parse(out);
    // One row per capability, in catalogue order; operations use their display names, such as Read
    // and Configure.
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_TRUE(out.starts_with(
        R"([{"capability":"read_own_app_metadata","resource_type":"developer_app","operation":"Read"},)"));
    EXPECT_EQ(rows[4], (json{{"capability", "receive_webhook_events"}, {"resource_type", "webhook_test_event"},
                             {"operation", "List"}}));
    EXPECT_EQ(rows[15], (json{{"capability", "request_extension_approval"}, {"resource_type", "extension_manifest"},
                              {"operation", "Configure"}}));
}

} // namespace
