// The app registry: create, import, remove, list, and what a failed save leaves behind.
#include "test_console.hpp"

#include "engine_test_support.hpp"
#include "store_readers.hpp"

#include <gmock/gmock.h>

#include <functional>

using namespace desktop;
using namespace desktop::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Joins count copies of piece; a count of zero or less gives an empty string. repeat("é", 129) is
// 129 characters but 258 bytes, because é takes two bytes in UTF-8.
std::string repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Reads what was written to disk, not the running registry; value() throws if apps.json does not
// parse, which fails the test.
std::vector<AppRecord> stored_apps(const TestConsole& console)
{
    return parse_apps_file(console.file("apps.json")).value();
}

} // namespace

// Every refusal must leave no record in memory and no apps.json on disk, so a refused create never
// reaches a save.
TEST(AppCreate, RefusalsInTheirOrder)
{
    struct Case {
        std::string name;
        std::vector<C> capabilities;
        std::string message;
    };
    // The control character cases cover a tab, DEL (0x7f) and a two-byte UTF-8 character from the
    // C1 control range, so the check is not limited to bytes below 0x20.
    const std::vector<Case> cases = {
        {"", {}, "declare at least one capability for the app to request"},  // the list is tested before the name
        {"", {C::RunContractTest}, "validation failed: app name must not be empty"},
        {repeat("é", 129), {C::RunContractTest}, "validation failed: app name must be at most 128 characters"},
        {"tab\there", {C::RunContractTest}, "validation failed: app name must not contain control characters"},
        {"del\x7f", {C::RunContractTest}, "validation failed: app name must not contain control characters"},
        {"c1 \xc2\x9f", {C::RunContractTest}, "validation failed: app name must not contain control characters"},
    };
    for (const Case& c : cases) {
        // A fresh console for each case, so one case's state cannot change the next case's
        // outcome.
        TestConsole console;
        auto view = app_create(console.state(), {c.name, ProductKind::OrvelflowAction, c.capabilities});
        ASSERT_FALSE(view) << c.name;
        EXPECT_EQ(view.error(), invalid(c.message)) << c.name;
        EXPECT_TRUE(console.state().apps.records.empty());
        EXPECT_FALSE(console.exists("apps.json"));
    }
}

// Leading and trailing spaces are kept, and a single character is enough; what is stored matches
// what was given.
TEST(AppCreate, AcceptsNamesAsGiven)
{
    // 128 two-byte characters: the limit counts characters, not bytes.
    for (const std::string& name : {repeat("é", 128), std::string(" padded name "), std::string("x")}) {
        TestConsole console;
        EXPECT_EQ(console.create({C::GenerateSdk}, name).name, name);
        EXPECT_EQ(stored_apps(console).at(0).signed_manifest.manifest.name.text(), name);
    }
}

TEST(AppCreate, SignsAndStoresTheManifest)
{
    TestConsole console;
    CountedRandom random;
    // The list contains RunContractTest twice and is out of order; the view and the stored
    // manifest declare each capability once, with ReadOwnAppMetadata first.
    const AppView view = console.create({C::RunContractTest, C::ReadOwnAppMetadata, C::RunContractTest}, " Demo ");

    EXPECT_EQ(random.draws, (std::vector<std::size_t>{16, 16}));  // app id, then key id
    // draw_bytes(1) gives back the bytes of the first draw, so the app id must be the v4 UUID
    // built from them; the key id is checked the same way with the second draw.
    EXPECT_EQ(view.app_id, orvelcore::uuid_v4_from_bytes(CountedRandom::draw_bytes(1)));
    EXPECT_EQ(view.name, " Demo ");
    EXPECT_EQ(view.extension_target, ProductKind::OrvelflowAction);
    EXPECT_THAT(view.declared_capabilities, ElementsAre(C::ReadOwnAppMetadata, C::RunContractTest));
    EXPECT_EQ(view.pinned_version, "1.0");
    EXPECT_EQ(view.installed_at, console.now);
    ASSERT_EQ(view.capability_status.size(), 2u);
    // A new app has no grants, so both flags are false and the grant id and expiry read none.
    EXPECT_EQ(status_text(view.capability_status[0]), "read_own_app_metadata:false:false:none:none");
    EXPECT_EQ(status_text(view.capability_status[1]), "run_contract_test:false:false:none:none");

    const std::vector<AppRecord> stored = stored_apps(console);
    ASSERT_EQ(stored.size(), 1u);
    const SignedAppManifest& s = stored[0].signed_manifest;
    const AppManifest& m = s.manifest;
    EXPECT_EQ(m.app_id, view.app_id);
    // Tenant and workspace come from this console's identity record.
    EXPECT_EQ(m.tenant_id, console.identity().record.tenant_id);
    EXPECT_EQ(m.workspace_id, console.identity().record.workspace_id);
    EXPECT_EQ(m.manifest_version, (orveldeveloper::ContractVersion{1, 0}));
    EXPECT_EQ(m.declared_capabilities, (orveldeveloper::AppCapabilitySet{C::ReadOwnAppMetadata, C::RunContractTest}));
    EXPECT_EQ(m.created_at, console.now);
    EXPECT_EQ(stored[0].installed_at, m.created_at);
    EXPECT_EQ(s.key_id, orvelcore::uuid_v4_from_bytes(CountedRandom::draw_bytes(2)));
    // The stored key id is the fresh draw, not the signing authority's own key id, yet the
    // signature verifies with the signing authority's public key.
    EXPECT_NE(s.key_id, console.identity().record.signing_authority_key_id);
    EXPECT_TRUE(orveldeveloper::verify_signed_manifest(s, console.identity().signing_authority_key.public_key,
                                                       console.now));
}

// Two creates draw separate randoms, so neither the app id nor the manifest key id is shared.
TEST(AppCreate, EachAppHasFreshIds)
{
    TestConsole console;
    const AppView first = console.create({C::GenerateSdk});
    const AppView second = console.create({C::GenerateSdk});
    EXPECT_NE(first.app_id, second.app_id);
    const std::vector<AppRecord> stored = stored_apps(console);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0].signed_manifest.key_id, stored[1].signed_manifest.key_id);
}

TEST(AppImport, InstallsAManifestSignedByThisConsole)
{
    TestConsole console;
    const SignedAppManifest signed_manifest =
        console.signed_by_console(console.foreign_manifest({C::SendTestWebhook, C::CreateSandbox}));
    // The document is pretty-printed with dump(2); the whitespace has no effect on the import.
    auto view = app_import(console.state(), manifest_document(signed_manifest).dump(2));
    ASSERT_TRUE(view) << view.error().message;
    // Tenant, workspace, key id and creation time are the document's own, not compared with this console.
    EXPECT_EQ(view->app_id, signed_manifest.manifest.app_id);
    EXPECT_EQ(view->name, "Imported");
    EXPECT_EQ(view->extension_target, ProductKind::OrvelpolicyPack);
    EXPECT_EQ(view->installed_at, console.now);
    EXPECT_THAT(view->declared_capabilities, ElementsAre(C::SendTestWebhook, C::CreateSandbox));
    const std::vector<AppRecord> stored = stored_apps(console);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].signed_manifest.signature, signed_manifest.signature);
    EXPECT_EQ(stored[0].signed_manifest.manifest.tenant_id, signed_manifest.manifest.tenant_id);
    EXPECT_EQ(stored[0].signed_manifest.key_id, signed_manifest.key_id);
    EXPECT_EQ(stored[0].installed_at, console.now);
}

TEST(AppImport, RefusesDocumentsThatDoNotVerify)
{
    TestConsole console;
    const AppManifest manifest = console.foreign_manifest();
    AppManifest version_2 = manifest;
    version_2.manifest_version = {2, 0};
    const nlohmann::json good = manifest_document(console.signed_by_console(manifest));
    // signed_2 carries a correct signature over a version the platform refuses, so it reaches the
    // version check.
    const nlohmann::json signed_2 = manifest_document(console.signed_by_console(version_2));

    struct Case {
        const char* what;
        nlohmann::json document;
        std::string message;
    };
    std::vector<Case> cases;
    {
        nlohmann::json d = good;
        d["manifest"]["name"] = "Renamed";
        cases.push_back({"name changed", d, "manifest signature verification failed"});
    }
    cases.push_back({"version 2.0", signed_2,
                     "manifest schema version 2.0 is not accepted by this platform (supports 1.0..=1.0)"});
    {
        // Changing a version 2.0 document gives the signature error, not the version error, so the
        // signature is checked before the version.
        nlohmann::json d = signed_2;
        d["manifest"]["name"] = "Renamed";
        cases.push_back({"changed and version 2.0", d, "manifest signature verification failed"});
    }
    // A correct signature by another key is refused in the same way as a tampered document.
    cases.push_back({"another key", manifest_document(sign_manifest(manifest, key_from_byte(9))),
                     "manifest signature verification failed"});
    {
        nlohmann::json d = good;
        d["manifest"]["declared_capabilities"].push_back("generate_sdk");
        cases.push_back({"capability added", d, "manifest signature verification failed"});
    }
    {
        // The console's owner key does not count as a signer either; only the key that
        // signed_by_console uses is accepted.
        nlohmann::json d = manifest_document(sign_manifest(manifest, console.identity().owner_key));
        cases.push_back({"the owner key", d, "manifest signature verification failed"});
    }

    for (const Case& c : cases) {
        auto view = app_import(console.state(), c.document.dump());
        ASSERT_FALSE(view) << c.what;
        EXPECT_EQ(view.error(), invalid(c.message)) << c.what;
    }
    EXPECT_TRUE(console.state().apps.records.empty());
    EXPECT_FALSE(console.exists("apps.json"));
}

// Unknown members are refused at the top level and inside the manifest, unlike the skip shown by
// SkipsUnknownMembersOfTheVersion. Each message starts with "malformed JSON: " and must also hold
// a line and column.
TEST(AppImport, RefusesDocumentsThatDoNotParse)
{
    TestConsole console;
    const nlohmann::json good = manifest_document(console.signed_by_console(console.foreign_manifest()));
    nlohmann::json top = good;
    top["extra"] = 1;
    nlohmann::json inner = good;
    inner["manifest"]["owner"] = "x";

    struct Case {
        std::string document;
        std::string starts;
    };
    const std::vector<Case> cases = {
        {top.dump(), "malformed JSON: unknown field `extra`, expected "},
        {inner.dump(), "malformed JSON: unknown field `owner`, expected "},
        {"", "malformed JSON: EOF while parsing a value at line 1 column 0"},
        {good.dump() + " x", "malformed JSON: trailing characters at line 1 column "},
        {"[]", "malformed JSON: invalid length 0, expected struct SignedAppManifest with 3 elements"},
    };
    for (const Case& c : cases) {
        auto view = app_import(console.state(), c.document);
        ASSERT_FALSE(view) << c.document;
        EXPECT_EQ(view.error().kind, ErrorKind::Invalid);
        EXPECT_THAT(view.error().message, StartsWith(c.starts));
        EXPECT_THAT(view.error().message, HasSubstr(" at line 1 column "));
    }
    EXPECT_TRUE(console.state().apps.records.empty());
    EXPECT_FALSE(console.exists("apps.json"));
}

// An unknown member, even a nested one, inside manifest_version is skipped, and the import still
// verifies and pins version 1.0.
TEST(AppImport, SkipsUnknownMembersOfTheVersion)
{
    TestConsole console;
    nlohmann::json document = manifest_document(console.signed_by_console(console.foreign_manifest()));
    document["manifest"]["manifest_version"]["patch"] = {{"deep", {1, 2, 3}}};
    auto view = app_import(console.state(), document.dump());
    ASSERT_TRUE(view) << view.error().message;
    EXPECT_EQ(view->pinned_version, "1.0");
}

// Import accepts a manifest that declares no capabilities, whereas create refuses an empty list;
// the app is listed with an empty status.
TEST(AppImport, ManifestWithoutCapabilities)
{
    TestConsole console;
    auto view = app_import(console.state(), manifest_document(console.signed_by_console(console.foreign_manifest({}))).dump());
    ASSERT_TRUE(view) << view.error().message;
    EXPECT_TRUE(view->declared_capabilities.empty());
    EXPECT_TRUE(view->capability_status.empty());
    EXPECT_EQ(console.list().size(), 1u);
}

TEST(AppImport, InstalledOnceUntilRemoved)
{
    TestConsole console;
    const SignedAppManifest signed_manifest = console.signed_by_console(console.foreign_manifest());
    const std::string document = manifest_document(signed_manifest).dump();
    const std::string app_id = text(signed_manifest.manifest.app_id);
    ASSERT_TRUE(app_import(console.state(), document));
    const Timestamp first_install = console.now;

    // The clock moves on 60 so that the reinstall time can be told apart from the first install.
    console.advance(60);
    // A second import of the same app id is refused, and apps.json still holds one record.
    EXPECT_EQ(app_import(console.state(), document).error(),
              invalid("an app with id " + app_id + " is already installed"));
    EXPECT_EQ(stored_apps(console).size(), 1u);

    // Once the app is removed, the same signed document installs again with the current time as
    // installed_at.
    ASSERT_TRUE(app_remove(console.state(), signed_manifest.manifest.app_id));
    auto again = app_import(console.state(), document);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->installed_at, console.now);
    EXPECT_NE(again->installed_at, first_install);
}

// Two of the three grants belong to the removed app; only the kept app's grant may be left in
// memory and in grants.json.
TEST(AppRemove, RemovesTheAppThenItsGrants)
{
    TestConsole console;
    const Uuid gone = console.create({C::GenerateSdk, C::CreateSandbox}).app_id;
    const Uuid kept = console.create({C::GenerateSdk}).app_id;
    console.issue(gone, C::GenerateSdk);
    const GrantView kept_grant = console.issue(kept, C::GenerateSdk);
    console.issue(gone, C::CreateSandbox);

    ASSERT_TRUE(app_remove(console.state(), gone));
    const std::vector<AppRecord> apps = stored_apps(console);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].signed_manifest.manifest.app_id, kept);
    const std::vector<GrantRecord> grants = parse_grants_file(console.file("grants.json")).value();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].signed_.claims.capability_id, kept_grant.capability_id);
    EXPECT_TRUE(grants_list(console.state(), gone).empty());
    EXPECT_EQ(find_app(console.state().apps, gone).error(), not_found("no app with id " + text(gone)));
}

// Remove saves the ledger even when it had never been written; an empty list is written as exactly
// "[]".
TEST(AppRemove, AppWithoutGrantsStillRewritesTheLedger)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    ASSERT_FALSE(console.exists("grants.json"));
    ASSERT_TRUE(app_remove(console.state(), app));
    EXPECT_EQ(console.file("grants.json"), "[]");
    EXPECT_EQ(console.file("apps.json"), "[]");
}

TEST(AppRemove, UnknownIdWritesNothing)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    console.issue(app, C::GenerateSdk);
    // Both files are deleted first, so any save by the failed remove would create them again;
    // their absence shows it wrote nothing.
    console.remove("apps.json");
    console.remove("grants.json");

    // A well-formed id that no app has gives not_found, and the registry and ledger in memory keep
    // their one app and one grant.
    const Uuid unknown = uuid("99999999-9999-4999-8999-999999999999");
    EXPECT_EQ(app_remove(console.state(), unknown).error(), not_found("no app with id " + text(unknown)));
    EXPECT_FALSE(console.exists("apps.json"));
    EXPECT_FALSE(console.exists("grants.json"));
    EXPECT_EQ(console.state().apps.records.size(), 1u);
    EXPECT_EQ(console.state().grants.records().size(), 1u);
}

TEST(AppRemove, UnflushedFolderStillRemovesTheGrants)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    console.issue(app, C::GenerateSdk);
    // LogMark collects the log lines written after its creation, so only the lines of this remove
    // are compared.
    const engine_test::LogMark mark;
    // Only the folder flush fails, with EIO, so both renames take place and each save stands with
    // a warning.
    const FlushOverride fail([](FlushStep step) { return step == FlushStep::Folder ? EIO : 0; });

    ASSERT_TRUE(app_remove(console.state(), app));
    EXPECT_EQ(console.file("apps.json"), "[]");
    EXPECT_EQ(console.file("grants.json"), "[]");
    // The warnings arrive apps first, then grants: remove saves the registry before the ledger.
    EXPECT_THAT(mark.lines(), ElementsAre(HasSubstr("WARN orveldeveloper_desktop::apps: could not flush the data folder "
                                                    "after replacing apps.json error=Input/output error"),
                                          HasSubstr("WARN orveldeveloper_desktop::grants: could not flush the data "
                                                    "folder after replacing grants.json error=Input/output error")));
}

// block_save makes the write of apps.json fail. The app is gone from memory, but its grant stays
// in memory and on disk, so the ledger is not touched once the registry save fails.
TEST(AppRemove, FailedRegistrySaveKeepsTheGrants)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    console.issue(app, C::GenerateSdk);
    const std::string grants_before = console.file("grants.json");
    console.block_save("apps");

    EXPECT_EQ(app_remove(console.state(), app).error(), storage_failure("could not write apps.json: Is a directory"));
    EXPECT_TRUE(console.list().empty());  // removed from the running registry
    EXPECT_EQ(grants_list(console.state(), app).size(), 1u);
    EXPECT_EQ(console.file("grants.json"), grants_before);
    EXPECT_EQ(stored_apps(console).size(), 1u);

    // After unblocking, the next create saves the whole registry: one record, the new app, because
    // the earlier removal is written with it.
    console.unblock_save("apps");
    console.create({C::CreateSandbox});
    EXPECT_EQ(stored_apps(console).size(), 1u);  // the next save writes the removal
}

// Here the registry save succeeds and the ledger save fails: apps.json already lacks the app and
// its grant is gone from memory, but grants.json is unchanged.
TEST(AppRemove, FailedLedgerSaveKeepsBothRemovals)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    const Uuid other = console.create({C::GenerateSdk}).app_id;
    console.issue(app, C::GenerateSdk);
    console.block_save("grants");

    EXPECT_EQ(app_remove(console.state(), app).error(), storage_failure("could not write grants.json: Is a directory"));
    EXPECT_EQ(stored_apps(console).size(), 1u);
    EXPECT_TRUE(grants_list(console.state(), app).empty());
    EXPECT_EQ(parse_grants_file(console.file("grants.json")).value().size(), 1u);

    console.unblock_save("grants");
    // The next grant save writes the whole ledger, which drops the removed app's grant and keeps
    // only the new one.
    console.issue(other, C::GenerateSdk);
    const std::vector<GrantRecord> grants = parse_grants_file(console.file("grants.json")).value();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].app_id, other);
}

// A failed save does not roll back the insert: the app stays in the running registry and can be
// granted and authorized at once.
TEST(InsertApp, FailedSaveKeepsTheApp)
{
    TestConsole console;
    console.block_save("apps");
    auto created = app_create(console.state(), {"Kept", ProductKind::OrveladminCockpit, {C::RenderCockpitPanel}});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), storage_failure("could not write apps.json: Is a directory"));
    EXPECT_FALSE(console.exists("apps.json"));

    const std::vector<AppView> views = console.list();
    ASSERT_EQ(views.size(), 1u);
    const Uuid app = views[0].app_id;
    EXPECT_EQ(views[0].name, "Kept");
    console.issue(app, C::RenderCockpitPanel);  // the app is usable at once
    EXPECT_TRUE(console.authorize(app, C::RenderCockpitPanel).allowed);

    console.unblock_save("apps");
    // Once saves work again, the next create writes both apps, with the one created while saves
    // failed first.
    console.create({C::GenerateSdk});
    const std::vector<AppRecord> stored = stored_apps(console);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].signed_manifest.manifest.app_id, app);
}

TEST(AppsList, EmptyRegistry)
{
    TestConsole console;
    EXPECT_TRUE(console.list().empty());
}

// Status reflects each capability's newest grant for this app. CreateSandbox: active although
// expired. RunContractTest: the reissued grant, not the revoked one. GenerateSdk: revoked, though
// an older unrevoked grant exists.
TEST(AppsList, StatusIsTheNewestRecordAsStored)
{
    TestConsole console;
    const Uuid app = console.create({C::ReadOwnAppMetadata, C::CreateSandbox, C::RunContractTest, C::GenerateSdk}).app_id;
    const Uuid other = console.create({C::ReadOwnAppMetadata}).app_id;
    console.issue(other, C::ReadOwnAppMetadata);  // another app's grant counts for nothing here

    // The third argument gives this grant a short lifetime, so its expiry has passed once the
    // clock moves on by 100.
    const GrantView expiring = console.issue(app, C::CreateSandbox, 1);
    console.issue(app, C::RunContractTest);
    // records().back() is the grant issued just before, so this revokes the first RunContractTest
    // grant.
    ASSERT_TRUE(grant_revoke(console.state(), console.state().grants.records().back().signed_.claims.capability_id));
    const GrantView reissued = console.issue(app, C::RunContractTest);
    console.issue(app, C::GenerateSdk);
    const GrantView newest = console.issue(app, C::GenerateSdk);
    ASSERT_TRUE(grant_revoke(console.state(), newest.capability_id));
    console.advance(100);  // the sandbox grant has expired; the view reads no clock

    const std::vector<AppView> views = console.list();
    ASSERT_EQ(views.size(), 2u);
    ASSERT_EQ(views[0].capability_status.size(), 4u);
    EXPECT_EQ(status_text(views[0].capability_status[0]), "read_own_app_metadata:false:false:none:none");
    EXPECT_EQ(status_text(views[0].capability_status[1]),
              "create_sandbox:true:false:" + text(expiring.capability_id) + ":2026-03-01T08:00:01.123456789Z");
    EXPECT_EQ(status_text(views[0].capability_status[2]),
              "run_contract_test:true:false:" + text(reissued.capability_id) + ":" + text(reissued.expires_at));
    EXPECT_EQ(status_text(views[0].capability_status[3]),
              "generate_sdk:false:true:" + text(newest.capability_id) + ":" + text(newest.expires_at));

    // The view of one record, as create and import answer it, agrees with the list.
    EXPECT_EQ(view_text(build_app_view(console.state(), console.state().apps.records[0]).value()), view_text(views[0]));
}

// Any one record that fails verification or the version check fails the whole list, not only that
// app's entry.
TEST(AppsList, OneStoredManifestThatFailsFailsTheList)
{
    struct Case {
        const char* what;
        std::function<void(TestConsole&, AppRecord&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"name changed", [](TestConsole&, AppRecord& r) {
             r.signed_manifest.manifest.name = orvelcore::validate_app_name("Edited").value();
         }, "manifest signature verification failed"},
        {"signature of another key", [](TestConsole&, AppRecord& r) {
             r.signed_manifest = sign_manifest(r.signed_manifest.manifest, key_from_byte(7));
         }, "manifest signature verification failed"},
        {"version 2.0, signed", [](TestConsole& console, AppRecord& r) {
             AppManifest m = r.signed_manifest.manifest;
             m.manifest_version = {2, 0};
             r.signed_manifest = console.signed_by_console(m);
         }, "manifest schema version 2.0 is not accepted by this platform (supports 1.0..=1.0)"},
    };
    for (const Case& c : cases) {
        TestConsole console;
        console.create({C::GenerateSdk});
        console.create({C::GenerateSdk});
        console.create({C::GenerateSdk});
        // The middle of three records is changed in memory only; apps_list checks the records it
        // holds, not apps.json.
        c.change(console, console.state().apps.records[1]);
        auto views = apps_list(console.state());
        ASSERT_FALSE(views) << c.what;
        EXPECT_EQ(views.error(), invalid(c.message)) << c.what;
    }
}

// Two records with one app id can only arise by pushing directly into records, which skips the
// checks insert_app makes and writes nothing to apps.json.
TEST(AppsList, TwoRecordsOfOneAppId)
{
    TestConsole console;
    const Uuid app = console.create({C::GenerateSdk}).app_id;
    AppRecord copy = console.state().apps.records[0];
    copy.installed_at = time("2027-01-01T00:00:00Z");
    console.state().apps.records.push_back(copy);
    const std::string stored = console.file("apps.json");

    // find_app returns the first record of the id, whose installed_at is the console's time, not
    // the copy's.
    EXPECT_EQ(find_app(console.state().apps, app)->installed_at, console.now);  // the first record
    // insert_app refuses the duplicate id without saving, so apps.json keeps its text and the
    // count stays two.
    EXPECT_EQ(insert_app(console.state().apps, copy).error(),
              invalid("an app with id " + text(app) + " is already installed"));
    EXPECT_EQ(console.file("apps.json"), stored);
    EXPECT_EQ(console.state().apps.records.size(), 2u);

    // The list does not merge duplicates: both records appear, each with its own installed_at.
    const std::vector<AppView> views = console.list();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].app_id, app);
    EXPECT_EQ(views[1].app_id, app);
    EXPECT_EQ(views[1].installed_at, copy.installed_at);

    // One remove drops every record with the id and saves an empty registry.
    ASSERT_TRUE(app_remove(console.state(), app));
    EXPECT_TRUE(console.state().apps.records.empty());
    EXPECT_EQ(console.file("apps.json"), "[]");
}
