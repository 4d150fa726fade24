// The authorization decision and the capability catalogue.
#include "test_console.hpp"

#include <functional>

using namespace desktop;
using namespace desktop::testing;

namespace {

// A fixed id that no case ever creates as an app. The cases use it as a foreign owner of records,
// subjects and resources, and the not_found test expects its text in the error message.
const Uuid OTHER_APP = uuid("77777777-7777-4777-8777-777777777777");

// Changes the claims of the newest record, as an edit of grants.json would.
void edit_current_claims(TestConsole& console, const std::function<void(CapabilityClaims&)>& change)
{
    // The edit lands inside the signed claims after signing, so the stored signature no longer
    // matches them. Cases use this to show that such edits are caught, or that a subject check
    // comes before the signature check.
    console.edit_last_grant([&](GrantRecord& record) { change(record.signed_.claims); });
}

void revoke(TestConsole& console, const Uuid& capability_id)
{
    // Asserting the result means a case can never quietly go on to test a grant that was not
    // actually revoked.
    ASSERT_TRUE(grant_revoke(console.state(), capability_id));
}

} // namespace

// Table-driven test. Each case describes a state, builds it, and expects one exact reason text.
// The allowed flag must be true exactly when that text is ALLOWED.
TEST(AuthorizeCheck, Decisions)
{
    // The app declares generate_sdk and create_sandbox; every case asks about generate_sdk unless it names
    // another capability.
    struct Case {
        const char* what;
        std::function<void(TestConsole&, const Uuid&)> setup;
        std::string answer;
        // Most cases ask about generate_sdk; a case names another capability only when the
        // question itself must change.
        C asked = C::GenerateSdk;
    };
    const std::vector<Case> cases = {
        {"never declared, though a valid record is filed for it",
         [](TestConsole& c, const Uuid& app) {
             // A correctly signed record exists for the capability, yet the answer is
             // not_declared. The manifest's declarations are checked before any record is looked
             // at.
             c.file_grant(app, C::RenderCockpitPanel, sign_claims(c.claims_for(app, C::RenderCockpitPanel), c.identity().owner_key));
         },
         not_declared_text(C::RenderCockpitPanel), C::RenderCockpitPanel},
        {"never granted, though other grants exist",
         [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::CreateSandbox);
             // This record has claims for the app but is filed under OTHER_APP. Together with the
             // app's create_sandbox grant, it shows that a record counts only when both its app
             // and its capability match the question.
             c.file_grant(OTHER_APP, C::GenerateSdk, sign_claims(c.claims_for(app, C::GenerateSdk), c.identity().owner_key));
         },
         no_grant_text(C::GenerateSdk)},
        {"granted", [](TestConsole& c, const Uuid& app) { c.issue(app, C::GenerateSdk); }, ALLOWED},
        {"revoked", [](TestConsole& c, const Uuid& app) { revoke(c, c.issue(app, C::GenerateSdk).capability_id); }, REVOKED},
        {"granted, revoked, granted again",
         [](TestConsole& c, const Uuid& app) {
             revoke(c, c.issue(app, C::GenerateSdk).capability_id);
             // After a revoke, a new grant for the same capability makes the answer ALLOWED again.
             // The newest matching record decides.
             c.issue(app, C::GenerateSdk);
         },
         ALLOWED},
        {"granted, granted again, the newer revoked",
         [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk);
             // The older grant is still valid but does not rescue the answer: only the newest
             // record counts.
             revoke(c, c.issue(app, C::GenerateSdk).capability_id);
         },
         REVOKED},
        {"a revoked copy of the current grant filed under another app",
         [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk);
             // The copy keeps the current grant's other fields and is placed first, under another
             // app. The answer is REVOKED although the app's own record is not, so revocation is
             // judged by something the copy shares with the current grant, not by the app's own
             // record alone.
             c.state().grants.edit([](std::vector<GrantRecord>& records) {
                 GrantRecord copy = records.back();
                 copy.app_id = OTHER_APP;
                 copy.revoked = true;
                 records.insert(records.begin(), copy);
             });
         },
         REVOKED},
        {"revoked and expired", [](TestConsole& c, const Uuid& app) {
             revoke(c, c.issue(app, C::GenerateSdk, 10).capability_id);
             // The ttl is 10 seconds and 60 pass, so the grant is both revoked and expired.
             // REVOKED is the reason reported.
             c.advance(60);
         }, REVOKED},
        {"revoked and issued to another app", [](TestConsole& c, const Uuid& app) {
             revoke(c, c.issue(app, C::GenerateSdk).capability_id);
             // Revocation is reported ahead of the subject mismatch that this edit would otherwise
             // cause.
             edit_current_claims(c, [](CapabilityClaims& claims) { claims.subject = text(OTHER_APP); });
         }, REVOKED},
        {"at its not_before instant", [](TestConsole& c, const Uuid& app) { c.issue(app, C::GenerateSdk, 10); }, ALLOWED},
        {"one nanosecond before not_before", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk, 10);
             // Moves the clock back by 0 seconds and 1 nanosecond. The window check works at
             // nanosecond resolution.
             c.advance(0, -1);
         }, FAILED_VERIFICATION},
        {"at its expires_at instant", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk, 10);
             // Exactly 10 seconds after issue with a 10-second ttl is still allowed, so expires_at
             // is inclusive too.
             c.advance(10);
         }, ALLOWED},
        {"one nanosecond after expires_at", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk, 10);
             // Advancing 10 seconds plus 1 nanosecond passes the end and fails verification.
             c.advance(10, 1);
         }, FAILED_VERIFICATION},
        {"the record's own times do not count", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk, 10);
             // Only the record's own unsigned copies of the times change here. The decision reads
             // the times inside the signed claims, so the answer stays ALLOWED.
             c.edit_last_grant([](GrantRecord& record) {
                 record.expires_at = time("2020-01-01T00:00:00Z");
                 record.issued_at = time("2030-01-01T00:00:00Z");
             });
         }, ALLOWED},
        {"claims changed after signing", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk);
             // Any change to the signed claims, even to the nonce, breaks the signature.
             edit_current_claims(c, [](CapabilityClaims& claims) { claims.nonce = "ffffffffffffffffffffffffffffffff"; });
         }, FAILED_VERIFICATION},
        {"expiry extended after signing", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk, 10);
             // The later expiry would cover the check 60 seconds on, but the edit breaks the
             // signature, so extending a grant by editing is refused.
             edit_current_claims(c, [](CapabilityClaims& claims) { claims.expires_at = time("2030-01-01T00:00:00Z"); });
             c.advance(60);
         }, FAILED_VERIFICATION},
        {"another audience, validly signed", [](TestConsole& c, const Uuid& app) {
             CapabilityClaims claims = c.claims_for(app, C::GenerateSdk);
             // Validly signed by the owner key, yet it fails verification: the audience is part of
             // what is verified.
             claims.audience = "orveldeveloper-desktop-verifieR";
             c.file_grant(app, C::GenerateSdk, sign_claims(claims, c.identity().owner_key));
         }, FAILED_VERIFICATION},
        {"signed with the signing-authority key", [](TestConsole& c, const Uuid& app) {
             // The claims are correct, but only the owner key's signature is accepted.
             c.file_grant(app, C::GenerateSdk, sign_claims(c.claims_for(app, C::GenerateSdk), c.identity().signing_authority_key));
         }, FAILED_VERIFICATION},
        {"another app's subject, validly signed", [](TestConsole& c, const Uuid& app) {
             CapabilityClaims claims = c.claims_for(app, C::GenerateSdk);
             claims.subject = text(OTHER_APP);
             // The signature is valid but names another app as subject, which gets its own reason
             // rather than a verification failure.
             c.file_grant(app, C::GenerateSdk, sign_claims(claims, c.identity().owner_key));
         }, SUBJECT_MISMATCH},
        {"another app's subject written after signing, and expired", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::GenerateSdk, 10);
             // The signature is broken and the grant has expired, yet SUBJECT_MISMATCH is
             // reported, so the subject is compared before verification.
             edit_current_claims(c, [](CapabilityClaims& claims) { claims.subject = text(OTHER_APP); });
             c.advance(60);
         }, SUBJECT_MISMATCH},
        {"the subject in upper case", [](TestConsole& c, const Uuid& app) {
             CapabilityClaims claims = c.claims_for(app, C::GenerateSdk);
             // The subject is compared as exact text: an upper-case form of the same id does not
             // match.
             std::transform(claims.subject.begin(), claims.subject.end(), claims.subject.begin(), ::toupper);
             c.file_grant(app, C::GenerateSdk, sign_claims(claims, c.identity().owner_key));
         }, SUBJECT_MISMATCH},
        {"a valid create_sandbox grant filed under generate_sdk", [](TestConsole& c, const Uuid& app) {
             c.issue(app, C::CreateSandbox);
             // The create_sandbox claims are valid, but their resource type and operation come
             // from the create_sandbox row, which does not cover generate_sdk.
             c.edit_last_grant([](GrantRecord& record) { record.capability = C::GenerateSdk; });
         }, SCOPE_NOT_COVERED},
        {"a grant for another app's resource", [](TestConsole& c, const Uuid& app) {
             CapabilityClaims claims = c.claims_for(app, C::GenerateSdk);
             // The resource type and operation are right, but the resource id names another app.
             claims.resource_scope.resource_id = text(OTHER_APP);
             c.file_grant(app, C::GenerateSdk, sign_claims(claims, c.identity().owner_key));
         }, SCOPE_NOT_COVERED},
        {"a grant without the row's operation", [](TestConsole& c, const Uuid& app) {
             CapabilityClaims claims = c.claims_for(app, C::GenerateSdk);
             // The generate_sdk row's operation is Write (see the catalogue test), and this set
             // leaves it out.
             claims.allowed_operations = {Operation::Read, Operation::Export};
             c.file_grant(app, C::GenerateSdk, sign_claims(claims, c.identity().owner_key));
         }, SCOPE_NOT_COVERED},
        {"a grant of the row's scope for every resource, with another key id and issuer", [](TestConsole& c, const Uuid& app) {
             CapabilityClaims claims = c.claims_for(app, C::GenerateSdk);
             // Without a resource id, the scope covers every resource of the type. The issuer is
             // not compared, and extra operations beyond the row's one do no harm.
             claims.resource_scope.resource_id.reset();
             claims.issuer = "someone else";
             claims.allowed_operations.insert(Operation::Delete);
             c.file_grant(app, C::GenerateSdk, sign_claims(claims, c.identity().owner_key));
         }, ALLOWED},
    };
    for (const Case& c : cases) {
        TestConsole console;
        const Uuid app = console.create({C::GenerateSdk, C::CreateSandbox}).app_id;
        c.setup(console, app);
        // A decision is always returned here; denials are decisions, not errors.
        auto decision = authorize_check(console.state(), app, c.asked);
        ASSERT_TRUE(decision) << c.what;
        EXPECT_EQ(reason_text(*decision), c.answer) << c.what;
        EXPECT_EQ(decision->allowed, c.answer == ALLOWED) << c.what;
    }
}

// Errors come back only when there is no app or its manifest cannot be trusted. Every other
// outcome is a decision.
TEST(AuthorizeCheck, FailsOnlyForAMissingAppOrABadManifest)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    console.issue(app, C::GenerateSdk);
    EXPECT_EQ(authorize_check(console.state(), OTHER_APP, C::GenerateSdk).error(),
              not_found("no app with id 77777777-7777-4777-8777-777777777777"));

    AppManifest& manifest = console.state().apps.records[0].signed_manifest.manifest;
    // Changes the manifest after it was signed, so its signature no longer verifies.
    manifest.declared_capabilities.insert(C::CreateSandbox);
    EXPECT_EQ(authorize_check(console.state(), app, C::GenerateSdk).error(),
              invalid("manifest signature verification failed"));

    manifest.declared_capabilities = {C::GenerateSdk};
    manifest.manifest_version = {2, 0};
    // Re-signed by the console, so the signature is valid, but the manifest version lies outside
    // the supported range.
    console.state().apps.records[0].signed_manifest = console.signed_by_console(manifest);
    EXPECT_EQ(authorize_check(console.state(), app, C::GenerateSdk).error(),
              invalid("manifest schema version 2.0 is not accepted by this platform (supports 1.0..=1.0)"));
}

// The files are removed, and the clock passes the 1-second ttl. The denied check must neither
// write the stores back nor revoke or drop the expired grant in memory.
TEST(AuthorizeCheck, ChangesNothing)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    const GrantView grant = console.issue(app, C::GenerateSdk, 1);
    console.remove("apps.json");
    console.remove("grants.json");
    console.advance(5);
    EXPECT_FALSE(console.authorize(app, C::GenerateSdk).allowed);
    EXPECT_FALSE(console.exists("apps.json"));
    EXPECT_FALSE(console.exists("grants.json"));
    ASSERT_EQ(grants_list(console.state(), std::nullopt).size(), 1u);
    EXPECT_EQ(grants_list(console.state(), std::nullopt)[0].capability_id, grant.capability_id);
    EXPECT_FALSE(console.state().grants.records()[0].revoked);
}

// Pins the catalogue's order, resource types and the display names of operations.
TEST(CapabilityCatalog, TheScopeTableWithDisplayNames)
{
    std::string rows;
    for (const CapabilityCatalogEntry& entry : capability_catalog())
        rows += fmt::format("{} {} {}\n", orveldeveloper::enum_name(entry.capability), entry.resource_type, entry.operation);
    EXPECT_EQ(rows, "read_own_app_metadata developer_app Read\n"
                    "read_own_credential_metadata developer_credential Read\n"
                    "rotate_own_credential developer_credential Rotate\n"
                    "send_test_webhook webhook_test_endpoint Write\n"
                    "receive_webhook_events webhook_test_event List\n"
                    "create_sandbox sandbox_environment Enroll\n"
                    "destroy_sandbox sandbox_environment Delete\n"
                    "run_contract_test contract_test_run Write\n"
                    "read_contract_results contract_test_run Read\n"
                    "register_api_spec api_spec Write\n"
                    "generate_sdk sdk_package Write\n"
                    "render_cockpit_panel cockpit_panel Read\n"
                    "invoke_bridge_connector bridge_connector Write\n"
                    "invoke_flow_action flow_action Write\n"
                    "read_policy_pack_metadata policy_pack Read\n"
                    "request_extension_approval extension_manifest Configure\n");
}

TEST(CapabilityCatalog, IssuedGrantsCarryTheRowOfTheirCapability)
{
    // Every capability, issued and checked: the table that fills the claims is the one the check reads.
    TestConsole console;
    // Walks every enum value, so a capability added without a catalogue row would fail here.
    constexpr auto every = orveldeveloper::enum_values<C>();
    const std::vector<C> all(every.begin(), every.end());
    const Uuid app = console.create(all).app_id;
    for (C capability : all) {
        console.issue(app, capability);
        // The newest record is the one just issued.
        const CapabilityClaims& claims = console.state().grants.records().back().signed_.claims;
        const CapabilityScope& row = capability_scope(capability);
        EXPECT_EQ(claims.resource_scope.resource_type, row.resource_type);
        // An issued grant carries exactly the row's single operation, no more.
        EXPECT_EQ(claims.allowed_operations, orveldeveloper::OperationSet{row.operation});
        EXPECT_TRUE(console.authorize(app, capability).allowed) << orveldeveloper::enum_name(capability);
    }
}
