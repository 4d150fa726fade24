// The grant ledger: issuing, revoking, listing, and what a failed save leaves behind.
#include "test_console.hpp"

#include "store_readers.hpp"

#include <gmock/gmock.h>

#include <limits>

using namespace desktop;
using namespace desktop::testing;
using ::testing::ElementsAre;

namespace {

// Parses grants.json from disk rather than the in-memory store, so assertions see what was
// actually saved; value() expects the file to parse.
std::vector<GrantRecord> stored_grants(const TestConsole& console)
{
    return parse_grants_file(console.file("grants.json")).value();
}

// Two lower-case hex digits per byte, e.g. {0x0a, 0xff} gives "0aff"; used to rebuild the nonce
// from the bytes of its draw.
std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (std::uint8_t b : bytes)
        out += fmt::format("{:02x}", b);
    return out;
}

} // namespace

TEST(GrantIssue, RefusalsInTheirOrder)
{
    TestConsole console;
    const Uuid app = console.create({C::RunContractTest}).app_id;
    console.issue(app, C::RunContractTest);  // so that grants.json exists and must stay as it is
    const std::string ledger = console.file("grants.json");
    const Uuid unknown = uuid("99999999-9999-4999-8999-999999999999");

    struct Case {
        GrantInput input;
        DesktopError error;
        // The sizes of the random draws the call is expected to make, in order; an empty list
        // means the call refused before drawing anything.
        std::vector<std::size_t> draws;
    };
    // The first case pairs an unknown app with a zero ttl and still gets the ttl error, which
    // shows the ttl is checked before the app is looked up; the int64 minimum checks that the sign
    // test holds at the extreme.
    const std::vector<Case> cases = {
        // The time to live is tested before anything is looked up or drawn.
        {{unknown, C::RunContractTest, 0}, invalid("ttl_seconds must be positive"), {}},
        {{app, C::GenerateSdk, -5}, invalid("ttl_seconds must be positive"), {}},
        {{app, C::RunContractTest, std::numeric_limits<std::int64_t>::min()}, invalid("ttl_seconds must be positive"), {}},
        {{unknown, C::RunContractTest, 60}, not_found("no app with id 99999999-9999-4999-8999-999999999999"), {}},
        // The key id is drawn before the declared test refuses.
        {{app, C::GenerateSdk, 60},
         invalid("validation failed: cannot grant generate_sdk \u2014 the app's signed manifest never declared it"),
         {16}},
    };
    for (const Case& c : cases) {
        // Made inside the loop so that each case's draws are counted on their own.
        CountedRandom random;
        auto view = grant_issue(console.state(), c.input);
        ASSERT_FALSE(view) << c.error.message;
        EXPECT_EQ(view.error(), c.error);
        EXPECT_EQ(random.draws, c.draws) << c.error.message;
    }
    // After every refusal the ledger still holds only the one earlier grant, and grants.json is
    // byte for byte unchanged.
    EXPECT_EQ(console.state().grants.records().size(), 1u);
    EXPECT_EQ(console.file("grants.json"), ledger);
}

TEST(GrantIssue, RefusesAnEmptyWindowAtTheLastInstant)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    // At the last representable instant, now plus a one-second ttl saturates to that same instant,
    // so not_before equals expires_at and the window is empty.
    console.now = orvelcore::TIMESTAMP_MAX;
    CountedRandom random;
    EXPECT_EQ(grant_issue(console.state(), {app, C::GenerateSdk, 1}).error(),
              invalid("validation failed: capability validity window is empty: not_before "
                      "9999-12-31T23:59:59.999999999Z >= expires_at 9999-12-31T23:59:59.999999999Z"));
    EXPECT_EQ(random.draws, (std::vector<std::size_t>{16}));  // the key id only
    EXPECT_TRUE(console.state().grants.records().empty());
}

TEST(GrantIssue, RefusesAnAppWhoseManifestNoLongerVerifies)
{
    TestConsole console;
    const Uuid app = console.create({C::RunContractTest}).app_id;
    // The stored manifest is changed after signing, so its signature no longer matches; the
    // refusal comes before any draw and before any save.
    console.state().apps.records[0].signed_manifest.manifest.declared_capabilities.insert(C::GenerateSdk);
    CountedRandom random;
    EXPECT_EQ(grant_issue(console.state(), {app, C::GenerateSdk, 60}).error(),
              invalid("manifest signature verification failed"));
    EXPECT_TRUE(random.draws.empty());
    EXPECT_TRUE(console.state().grants.records().empty());
    EXPECT_FALSE(console.exists("grants.json"));
}

TEST(GrantIssue, SignsTheClaimsOfTheCapability)
{
    TestConsole console;
    const Uuid app = console.create({C::ReceiveWebhookEvents}).app_id;
    CountedRandom random;
    // A ttl of 86400 seconds is one day, which gives the expiry checked below.
    const GrantView view = console.issue(app, C::ReceiveWebhookEvents, 86400);

    // 48 bytes: key id, nonce, capability id, in this order.
    EXPECT_EQ(random.draws, (std::vector<std::size_t>{16, 16, 16}));
    const std::vector<GrantRecord> stored = stored_grants(console);
    ASSERT_EQ(stored.size(), 1u);
    const GrantRecord& record = stored[0];
    const CapabilityClaims& c = record.signed_.claims;
    // The key id, the nonce and the capability id are matched against the first, second and third
    // draws, in that order.
    EXPECT_EQ(record.signed_.key_id, orvelcore::uuid_v4_from_bytes(CountedRandom::draw_bytes(1)));
    EXPECT_EQ(c.nonce, hex(CountedRandom::draw_bytes(2)));
    EXPECT_EQ(c.capability_id, orvelcore::uuid_v4_from_bytes(CountedRandom::draw_bytes(3)));

    EXPECT_EQ(c.issuer, "orveldeveloper-desktop-operator");
    EXPECT_EQ(c.subject, text(app));
    EXPECT_EQ(c.audience, GRANT_AUDIENCE);
    EXPECT_EQ(c.tenant_id, console.identity().record.tenant_id);
    EXPECT_EQ(c.workspace_id, console.identity().record.workspace_id);
    EXPECT_EQ(c.product_id.text(), "orveldeveloper");
    // Unlike full_grant, an issued grant carries no service id and only default constraints.
    EXPECT_FALSE(c.service_id);
    EXPECT_EQ(c.resource_scope, (orveldeveloper::ResourceScope{"webhook_test_event", text(app)}));
    EXPECT_EQ(c.allowed_operations, (orveldeveloper::OperationSet{Operation::List}));
    EXPECT_EQ(c.issued_at, console.now);
    EXPECT_EQ(c.not_before, console.now);
    // Now is 2026-03-01T08:00:00.123456789Z; adding 86400 seconds moves it one day and keeps the
    // nanosecond fraction.
    EXPECT_EQ(text(c.expires_at), "2026-03-02T08:00:00.123456789Z");
    EXPECT_EQ(c.constraints, orveldeveloper::Constraints{});
    // The claims are checked against the owner key's public key, the grant audience and the
    // current time, so the signature covers the claims exactly as they were stored.
    EXPECT_TRUE(orveldeveloper::verify_signed_capability(record.signed_, console.identity().owner_key.public_key,
                                                         GRANT_AUDIENCE, console.now));

    EXPECT_EQ(record.app_id, app);
    EXPECT_EQ(record.capability, C::ReceiveWebhookEvents);
    EXPECT_EQ(record.issued_at, console.now);
    EXPECT_EQ(record.expires_at, c.expires_at);
    EXPECT_FALSE(record.revoked);

    EXPECT_EQ(view.capability_id, c.capability_id);
    EXPECT_EQ(view.app_id, app);
    EXPECT_EQ(view.capability, C::ReceiveWebhookEvents);
    EXPECT_EQ(view.issued_at, console.now);
    EXPECT_EQ(view.expires_at, c.expires_at);
    EXPECT_FALSE(view.revoked);
}

TEST(GrantIssue, DrawsFreshIds)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    console.issue(app, C::GenerateSdk);
    console.issue(app, C::GenerateSdk);
    const std::vector<GrantRecord> stored = stored_grants(console);
    ASSERT_EQ(stored.size(), 2u);
    for (const GrantRecord& r : stored) {
        EXPECT_NE(r.signed_.claims.capability_id, r.signed_.key_id);
        // The key id is drawn fresh for each grant and is never the identity's owner key id.
        EXPECT_NE(r.signed_.key_id, console.identity().record.owner_key_id);
        // 32 lower-case hex characters, i.e. the hex text of one 16-byte draw.
        EXPECT_EQ(r.signed_.claims.nonce.size(), 32u);
        EXPECT_EQ(r.signed_.claims.nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_NE(stored[0].signed_.claims.capability_id, stored[1].signed_.claims.capability_id);
    EXPECT_NE(stored[0].signed_.claims.nonce, stored[1].signed_.claims.nonce);
}

TEST(GrantIssue, ExpiryKeepsTheFractionAndSaturates)
{
    TestConsole console;  // now is 2026-03-01T08:00:00.123456789Z
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    // Whole seconds from now to the last second; adding them keeps the .123456789 fraction, while
    // one more second would pass TIMESTAMP_MAX and so saturates to its .999999999 fraction.
    const std::int64_t to_last_second = orvelcore::TIMESTAMP_MAX.unix_seconds - console.now.unix_seconds;
    struct Case {
        std::int64_t ttl;
        const char* expires_at;
    };
    const std::vector<Case> cases = {
        {1, "2026-03-01T08:00:01.123456789Z"},
        {to_last_second, "9999-12-31T23:59:59.123456789Z"},
        {to_last_second + 1, "9999-12-31T23:59:59.999999999Z"},
        {std::numeric_limits<std::int64_t>::max(), "9999-12-31T23:59:59.999999999Z"},
    };
    for (const Case& c : cases) {
        const GrantView view = console.issue(app, C::GenerateSdk, c.ttl);
        EXPECT_EQ(text(view.expires_at), c.expires_at) << c.ttl;
        EXPECT_EQ(text(console.state().grants.records().back().signed_.claims.expires_at), c.expires_at);
        // Every expiry in the table lies after now, so each new grant authorises.
        EXPECT_TRUE(console.authorize(app, C::GenerateSdk).allowed) << c.ttl;
    }
}

TEST(GrantIssue, IssuingAgainAppendsANewerGrant)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    const GrantView first = console.issue(app, C::GenerateSdk);
    // Five seconds later, so the second grant is issued at a later time than the first.
    console.advance(5);
    const GrantView second = console.issue(app, C::GenerateSdk);

    const std::vector<GrantView> listed = grants_list(console.state(), std::nullopt);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].capability_id, first.capability_id);
    EXPECT_FALSE(listed[0].revoked);
    EXPECT_EQ(listed[1].capability_id, second.capability_id);
    // The app's capability status reports the newer grant for the capability, while the list keeps
    // both in the order they were issued.
    EXPECT_EQ(console.list().at(0).capability_status.at(0).capability_id, second.capability_id);
    EXPECT_TRUE(console.authorize(app, C::GenerateSdk).allowed);
}

TEST(GrantIssue, FailedSaveKeepsTheGrant)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk, C::CreateSandbox}).app_id;
    // Saving the grants file now fails, and the expected error says "Is a directory".
    console.block_save("grants");
    auto issued = grant_issue(console.state(), {app, C::GenerateSdk, 60});
    ASSERT_FALSE(issued);
    EXPECT_EQ(issued.error(), storage_failure("could not write grants.json: Is a directory"));
    EXPECT_FALSE(console.exists("grants.json"));

    // The grant stays in memory although the save failed: it is listed and it authorises.
    const std::vector<GrantView> listed = grants_list(console.state(), app);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].capability, C::GenerateSdk);
    EXPECT_TRUE(console.list().at(0).capability_status.at(1).granted);  // generate_sdk follows create_sandbox
    EXPECT_TRUE(console.authorize(app, C::GenerateSdk).allowed);

    console.unblock_save("grants");
    // The next successful save writes the whole ledger, so the grant that was never saved reaches
    // disk first, ahead of the new one.
    console.issue(app, C::CreateSandbox);
    const std::vector<GrantRecord> stored = stored_grants(console);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].signed_.claims.capability_id, listed[0].capability_id);
}

TEST(GrantRevoke, FlagsTheRecordAndRewritesEachTime)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    const GrantView kept = console.issue(app, C::GenerateSdk);
    const GrantView revoked = console.issue(app, C::GenerateSdk);

    ASSERT_TRUE(grant_revoke(console.state(), revoked.capability_id));
    // The file is deleted, so its presence afterwards shows that revoking an already revoked grant
    // saves again.
    console.remove("grants.json");
    ASSERT_TRUE(grant_revoke(console.state(), revoked.capability_id));  // already revoked: still a success and a save
    const std::vector<GrantRecord> stored = stored_grants(console);
    ASSERT_EQ(stored.size(), 2u);
    // Only the revoked grant carries the flag; the other grant for the same capability is left
    // untouched.
    EXPECT_FALSE(stored[0].revoked);
    EXPECT_TRUE(stored[1].revoked);
    EXPECT_EQ(stored[0].signed_.claims.capability_id, kept.capability_id);
}

TEST(GrantRevoke, UnknownIdWritesNothing)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    console.issue(app, C::GenerateSdk);
    console.remove("grants.json");
    // The id is given in upper case, and the error message shows it in lower case.
    const Uuid unknown = uuid("ABCDEF01-2345-4678-9ABC-DEF012345678");
    EXPECT_EQ(grant_revoke(console.state(), unknown).error(),
              not_found("no grant with capability id abcdef01-2345-4678-9abc-def012345678"));
    // A refused revoke saves nothing, so the deleted file is not written again.
    EXPECT_FALSE(console.exists("grants.json"));
    EXPECT_FALSE(console.state().grants.records()[0].revoked);
}

TEST(GrantRevoke, FailedSaveKeepsTheFlag)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    const GrantView grant = console.issue(app, C::GenerateSdk);
    console.block_save("grants");
    EXPECT_EQ(grant_revoke(console.state(), grant.capability_id).error(),
              storage_failure("could not write grants.json: Is a directory"));
    // In memory the grant is revoked, while the file on disk still says it is not; authorisation
    // follows the in-memory flag.
    EXPECT_TRUE(grants_list(console.state(), app).at(0).revoked);
    EXPECT_FALSE(stored_grants(console).at(0).revoked);
    EXPECT_EQ(reason_text(console.authorize(app, C::GenerateSdk)), "grant has been revoked");

    console.unblock_save("grants");
    console.issue(app, C::GenerateSdk);
    // Issuing another grant saves the whole ledger, which carries the earlier revoke to disk.
    EXPECT_TRUE(stored_grants(console).at(0).revoked);
}

TEST(GrantsList, AllOrOneAppInLedgerOrder)
{
    TestConsole console;
    const Uuid a = console.create({C::GenerateSdk, C::CreateSandbox}).app_id;
    const Uuid b = console.create({C::GenerateSdk}).app_id;
    // A ttl of one second, so this grant expires at 08:00:01.123456789Z.
    const GrantView a1 = console.issue(a, C::GenerateSdk, 1);
    const GrantView b1 = console.issue(b, C::GenerateSdk);
    const GrantView a2 = console.issue(a, C::CreateSandbox);
    ASSERT_TRUE(grant_revoke(console.state(), a2.capability_id));
    console.advance(3600 * 24);  // every grant has expired; listing reads no clock

    auto ids = [](const std::vector<GrantView>& views) {
        std::vector<Uuid> out;
        for (const GrantView& v : views)
            out.push_back(v.capability_id);
        return out;
    };
    // The unfiltered list follows ledger order, i.e. the order of issue across apps, and still
    // includes expired and revoked grants.
    EXPECT_THAT(ids(grants_list(console.state(), std::nullopt)), ElementsAre(a1.capability_id, b1.capability_id, a2.capability_id));
    const std::vector<GrantView> of_a = grants_list(console.state(), a);
    EXPECT_THAT(ids(of_a), ElementsAre(a1.capability_id, a2.capability_id));
    EXPECT_FALSE(of_a[0].revoked);
    EXPECT_EQ(text(of_a[0].expires_at), "2026-03-01T08:00:01.123456789Z");
    EXPECT_TRUE(of_a[1].revoked);
    // An app id with no grants gives an empty list rather than an error.
    EXPECT_TRUE(grants_list(console.state(), uuid("99999999-9999-4999-8999-999999999999")).empty());

    // After the app is removed, listing its grants gives nothing.
    ASSERT_TRUE(app_remove(console.state(), b));
    EXPECT_TRUE(grants_list(console.state(), b).empty());
}

TEST(GrantClaimRules, Texts)
{
    TestConsole console;
    // foreign_manifest builds a manifest that declares only generate_sdk.
    const AppManifest manifest = console.foreign_manifest({C::GenerateSdk});
    EXPECT_TRUE(require_declared_capability(manifest, C::GenerateSdk));
    EXPECT_EQ(orvelcore::contract_error_text(require_declared_capability(manifest, C::RequestExtensionApproval).error()),
              "validation failed: cannot grant request_extension_approval \u2014 the app's signed manifest never "
              "declared it");

    const Timestamp t = time("2026-03-01T08:00:00.5Z");
    // A window of one second is accepted.
    EXPECT_TRUE(check_validity_window(t, orvelcore::add_seconds_saturating(t, 1)));
    // An expiry equal to not_before, or earlier than it, is refused; the message shows not_before
    // as 2026-03-01T08:00:00.5Z, with the fraction's trailing zeros dropped.
    for (const Timestamp& expires_at : {t, time("2026-03-01T08:00:00Z")})
        EXPECT_EQ(orvelcore::contract_error_text(check_validity_window(t, expires_at).error()),
                  fmt::format("validation failed: capability validity window is empty: not_before "
                              "2026-03-01T08:00:00.5Z >= expires_at {}", expires_at));
}
