/*
 * Tests load_or_create_identity with a FakeKeychain and a temporary data folder. On first launch
 * two seeds are stored in the keychain as hex text and only then is identity.json written; on
 * later launches the file is parsed first and then both seeds are read back. The fake records
 * every keychain call, so tests check the exact order of Open then Set or Get for each account,
 * and that a failed parse reads no item. LogMark checks how many lines each path logs, and further
 * tests cover the seed text rules of load_seed and the fingerprints that identity_get shows.
 */
#include "identity.hpp"

#include "clock.hpp"
#include "engine_test_support.hpp"
#include "store_files.hpp"

#include "orvelcore/digest.hpp"
#include "platform/keychain/fake.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

using namespace desktop;
using engine_test::LogMark;
using engine_test::read_file;
using engine_test::TempFolder;
using engine_test::write_file;
using platform::keychain::FakeKeychain;

namespace {

using Operation = FakeKeychain::Operation;

// A std::string copy of KEYCHAIN_SERVICE, used both when putting items and in the expected Call
// values.
const std::string SERVICE(KEYCHAIN_SERVICE);

// Two lower-case hex digits per byte, the same form the loader stores in the keychain.
std::string hex_of(const orvelcore::Ed25519Seed& seed)
{
    std::string text;
    for (std::uint8_t byte : seed)
        text += fmt::format("{:02x}", byte);
    return text;
}

// An installation that has been started before: identity.json and both items.
struct KnownInstallation {
    // Each account name is the instance id followed by ":signing-authority" or ":owner"; INSTANCE
    // matches the default instance id written by identity_text.
    static constexpr const char* INSTANCE = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
    static constexpr const char* SIGNING_ACCOUNT = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0:signing-authority";
    static constexpr const char* OWNER_ACCOUNT = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0:owner";

    TempFolder folder;
    FakeKeychain keychain;

    KnownInstallation()
    {
        // Sixty-four hex digits make a valid seed, and the two items differ so their keys differ.
        keychain.put_item(SERVICE, SIGNING_ACCOUNT, std::string(64, '1'));
        keychain.put_item(SERVICE, OWNER_ACCOUNT, std::string(64, '2'));
    }

    std::filesystem::path identity_path() const { return folder.path() / "identity.json"; }
    void write_identity(std::string_view text) const { write_file(identity_path(), text); }
    auto load() { return load_or_create_identity(folder.path(), keychain); }
};

// The identity file's members, in file order, with instance_id written as given.
std::string identity_members(const char* instance_id, const char* created_at = "2026-03-01T08:00:00Z")
{
    // Only the members, without braces, so tests can put extra or repeated members before them;
    // the two-space indent and line breaks follow the layout the loader writes.
    return fmt::format("\"instance_id\": \"{}\",\n"
                       "  \"signing_authority_key_id\": \"00000000-0000-4000-8000-000000000002\",\n"
                       "  \"owner_key_id\": \"00000000-0000-4000-8000-000000000003\",\n"
                       "  \"tenant_id\": \"00000000-0000-4000-8000-000000000004\",\n"
                       "  \"workspace_id\": \"00000000-0000-4000-8000-000000000005\",\n"
                       "  \"created_at\": \"{}\"",
                       instance_id, created_at);
}

std::string identity_text(const char* instance_id = KnownInstallation::INSTANCE)
{
    // With the default instance id this is byte for byte the layout that a first launch writes.
    return "{\n  " + identity_members(instance_id) + "\n}";
}

} // namespace

TEST(FirstLaunch, StoresBothSeedsThenWritesTheFile)
{
    TempFolder folder;
    // The folder and its parents do not exist yet, so the load has to create them before writing
    // the file.
    const auto data = folder.path() / "Library" / "Application Support" / "com.orvel.developer";
    FakeKeychain keychain;
    // A fixed clock makes created_at predictable; its .123 fraction must appear unchanged in the
    // file.
    ClockOverride clock([] { return engine_test::timestamp("2026-03-01T08:05:09.123Z"); });

    auto identity = load_or_create_identity(data, keychain);
    ASSERT_TRUE(identity) << identity.error().message;

    const std::string instance = orvelcore::uuid_text(identity->record.instance_id);
    const std::string signing_account = instance + ":signing-authority";
    const std::string owner_account = instance + ":owner";
    // A 36-character uuid plus ":signing-authority" (18) gives 54, and plus ":owner" (6) gives 42.
    EXPECT_EQ(signing_account.size(), 54u);
    EXPECT_EQ(owner_account.size(), 42u);
    EXPECT_EQ(keychain.item_count(), 2u);
    const std::regex seed_form("[0-9a-f]{64}");
    const auto signing_item = keychain.item(SERVICE, signing_account);
    const auto owner_item = keychain.item(SERVICE, owner_account);
    ASSERT_TRUE(signing_item && owner_item);
    EXPECT_TRUE(std::regex_match(*signing_item, seed_form));
    EXPECT_TRUE(std::regex_match(*owner_item, seed_form));
    EXPECT_EQ(*signing_item, hex_of(identity->signing_authority_key.seed));
    EXPECT_EQ(*owner_item, hex_of(identity->owner_key.seed));
    EXPECT_NE(*signing_item, *owner_item);
    // The signing seed is stored before the owner seed, and each entry is opened before it is set.
    const std::vector<FakeKeychain::Call> expected_calls{{Operation::Open, SERVICE, signing_account},
                                                         {Operation::Set, SERVICE, signing_account},
                                                         {Operation::Open, SERVICE, owner_account},
                                                         {Operation::Set, SERVICE, owner_account}};
    EXPECT_EQ(keychain.calls(), expected_calls);

    const std::string text = read_file(data / "identity.json");
    const std::regex layout("\\{\n"
                            "  \"instance_id\": \"" + instance + "\",\n"
                            "  \"signing_authority_key_id\": \"[0-9a-f-]{36}\",\n"
                            "  \"owner_key_id\": \"[0-9a-f-]{36}\",\n"
                            "  \"tenant_id\": \"[0-9a-f-]{36}\",\n"
                            "  \"workspace_id\": \"[0-9a-f-]{36}\",\n"
                            "  \"created_at\": \"2026-03-01T08:05:09.123Z\"\n"
                            "\\}");
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
    EXPECT_EQ(text, identity_file_text(identity->record));
    // identity.json.tmp, used for the write, is gone once the load succeeds.
    EXPECT_FALSE(std::filesystem::exists(data / "identity.json.tmp"));
}

// The file is written only once both seeds are in the keychain.
TEST(FirstLaunch, FailedOwnerItemLeavesTheSigningItemAndNoFile)
{
    TempFolder folder;
    FakeKeychain keychain;
    // Every Set now fails; the expected message names the signing-authority account, so the load
    // stops at the first Set.
    keychain.fail(Operation::Set, platform::keychain::no_access_error("locked"));
    LogMark log;

    auto identity = load_or_create_identity(folder.path(), keychain);
    ASSERT_FALSE(identity);
    EXPECT_TRUE(identity.error().message.starts_with("could not write OS keychain entry "));
    EXPECT_TRUE(identity.error().message.ends_with(
        ":signing-authority: Couldn't access platform secure storage: locked"));
    // One log line, and neither the file nor its temporary copy, shows that nothing is written
    // after the failed Set.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "identity.json"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "identity.json.tmp"));
}

TEST(FirstLaunch, FailedTemporaryWriteKeepsBothItemsAndNextStartMakesANewIdentity)
{
    TempFolder folder;
    FakeKeychain keychain;
    // A directory at the temporary path makes the file write fail with "Is a directory" after both
    // seeds were stored.
    std::filesystem::create_directory(folder.path() / "identity.json.tmp");
    LogMark log;

    auto failed = load_or_create_identity(folder.path(), keychain);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), storage_failure("could not write identity.json: Is a directory"));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(
        engine_test::event_line_tail("orveldeveloper_desktop::identity", "identity.write_failed", "Is a directory")));
    // Both seeds stay in the keychain, although no file refers to them.
    EXPECT_EQ(keychain.item_count(), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "identity.json"));

    std::filesystem::remove(folder.path() / "identity.json.tmp");
    // Without identity.json the next start behaves as a first launch and creates a new instance
    // with two new items.
    auto next = load_or_create_identity(folder.path(), keychain);
    ASSERT_TRUE(next);
    EXPECT_EQ(keychain.item_count(), 4u);  // the earlier two stay, unused
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "identity.json"));
}

TEST(LaterLaunch, LoadsTheSameIdentityAndLeavesTheFileAlone)
{
    TempFolder folder;
    FakeKeychain keychain;
    auto first = load_or_create_identity(folder.path(), keychain);
    ASSERT_TRUE(first);
    const std::string text = read_file(folder.path() / "identity.json");

    auto second = load_or_create_identity(folder.path(), keychain);
    ASSERT_TRUE(second) << second.error().message;
    // Turning the loaded record back into text gives the stored text, and the file on disk is not
    // rewritten.
    EXPECT_EQ(identity_file_text(second->record), text);
    EXPECT_EQ(second->signing_authority_key.public_key, first->signing_authority_key.public_key);
    EXPECT_EQ(second->owner_key.public_key, first->owner_key.public_key);
    EXPECT_EQ(read_file(folder.path() / "identity.json"), text);
    EXPECT_EQ(keychain.item_count(), 2u);
}

TEST(LaterLaunch, AcceptedFileForms)
{
    // An upper-case instance id is accepted; the loaded record shows it in lower case, which is
    // also the form used for the account names.
    const std::string upper_instance = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"upper-case instance id", identity_text(upper_instance.c_str())},
        {"extra member", "{\n  \"comment\": [1, {\"x\": null}],\n  " + identity_members(KnownInstallation::INSTANCE) +
                             "\n}"},
        {"other member order",
         "{\"created_at\": \"2026-03-01T08:00:00Z\", \"workspace_id\": \"00000000-0000-4000-8000-000000000005\", "
         "\"tenant_id\": \"00000000-0000-4000-8000-000000000004\", "
         "\"owner_key_id\": \"00000000-0000-4000-8000-000000000003\", "
         "\"signing_authority_key_id\": \"00000000-0000-4000-8000-000000000002\", "
         "\"instance_id\": \"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0\"}"},
        {"array of six",
         " \t\r\n[\"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0\", \"00000000-0000-4000-8000-000000000002\", "
         "\"00000000-0000-4000-8000-000000000003\", \"00000000-0000-4000-8000-000000000004\", "
         "\"00000000-0000-4000-8000-000000000005\", \"2026-03-01T08:00:00Z\"]\n"},
        {"created_at with an offset", "{\n  " + identity_members(KnownInstallation::INSTANCE,
                                                                 "2026-03-01T10:30:00.5+02:30") + "\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KnownInstallation installation;
        installation.write_identity(c.text);
        LogMark log;
        auto identity = installation.load();
        ASSERT_TRUE(identity) << identity.error().message;
        EXPECT_EQ(orvelcore::uuid_text(identity->record.instance_id), KnownInstallation::INSTANCE);
        EXPECT_EQ(orvelcore::uuid_text(identity->record.workspace_id), "00000000-0000-4000-8000-000000000005");
        const std::vector<FakeKeychain::Call> expected_calls{
            {Operation::Open, SERVICE, KnownInstallation::SIGNING_ACCOUNT},
            {Operation::Get, SERVICE, KnownInstallation::SIGNING_ACCOUNT},
            {Operation::Open, SERVICE, KnownInstallation::OWNER_ACCOUNT},
            {Operation::Get, SERVICE, KnownInstallation::OWNER_ACCOUNT}};
        EXPECT_EQ(installation.keychain.calls(), expected_calls);
        // A successful load leaves the file exactly as found, even in a non-canonical form.
        EXPECT_EQ(read_file(installation.identity_path()), c.text);
        // A successful load logs nothing.
        EXPECT_TRUE(log.lines().empty());
    }

    KnownInstallation installation;
    installation.write_identity("{\n  " + identity_members(KnownInstallation::INSTANCE, "2026-03-01T10:30:00.5+02:30") +
                                "\n}");
    auto identity = installation.load();
    ASSERT_TRUE(identity);
    // The offset is applied: 10:30:00.5 at +02:30 is 08:00:00.5Z.
    EXPECT_EQ(orvelcore::format_rfc3339(identity->record.created_at), "2026-03-01T08:00:00.5Z");
}

TEST(LaterLaunch, UnreadableFilesFailAsParseErrorsAndReadNoItem)
{
    const struct {
        const char* name;
        std::string text;
        std::string cause;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + identity_text(), "expected value at line 1 column 1"},
        {"null", "null", "invalid type: null, expected struct IdentityRecord at line 1 column 4"},
        {"string", "\"{}\"", "invalid type: string \"{}\", expected struct IdentityRecord at line 1 column 4"},
        {"array of five",
         "[\"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0\", \"00000000-0000-4000-8000-000000000002\", "
         "\"00000000-0000-4000-8000-000000000003\", \"00000000-0000-4000-8000-000000000004\", "
         "\"00000000-0000-4000-8000-000000000005\"]",
         "invalid length 5, expected struct IdentityRecord with 6 elements at line 1 column 200"},
        {"missing created_at",
         "{\n  \"instance_id\": \"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0\",\n"
         "  \"signing_authority_key_id\": \"00000000-0000-4000-8000-000000000002\",\n"
         "  \"owner_key_id\": \"00000000-0000-4000-8000-000000000003\",\n"
         "  \"tenant_id\": \"00000000-0000-4000-8000-000000000004\",\n"
         "  \"workspace_id\": \"00000000-0000-4000-8000-000000000005\"\n}",
         "missing field `created_at` at line 7 column 1"},
        {"instance_id twice", "{\n  \"instance_id\": \"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0\",\n  " +
                                  identity_members(KnownInstallation::INSTANCE) + "\n}",
         "duplicate field `instance_id` at line 3 column 15"},
        {"text after the object", identity_text() + " {}", "trailing characters at line 8 column 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KnownInstallation installation;
        installation.write_identity(c.text);
        LogMark log;
        auto identity = installation.load();
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error(), storage_failure("identity.json is corrupt: " + c.cause));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with(
            engine_test::event_line_tail("orveldeveloper_desktop::identity", "identity.parse_failed", c.cause)));
        // No keychain call is made for a file that does not parse, so the file is always read
        // before any item.
        EXPECT_TRUE(installation.keychain.calls().empty());
    }
}

TEST(LaterLaunch, InvalidUtf8IsAReadFailure)
{
    KnownInstallation installation;
    // A byte that is not valid UTF-8 fails while the file is read, before any parsing, and is
    // reported as a read failure rather than as corruption.
    installation.write_identity("{\"instance_id\": \"\xff\"}");
    LogMark log;
    auto identity = installation.load();
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error(), storage_failure("could not read identity.json: stream did not contain valid UTF-8"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(LaterLaunch, DeletedSigningItemFailsWithoutReadingTheOwnerItem)
{
    KnownInstallation installation;
    installation.write_identity(identity_text());
    // Only the signing item is removed; the owner item is kept to show that it is never asked for.
    installation.keychain.remove_item(SERVICE, KnownInstallation::SIGNING_ACCOUNT);
    LogMark log;

    auto identity = installation.load();
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error(),
              storage_failure("identity.json exists but the OS keychain entry "
                              "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0:signing-authority is missing or unreadable "
                              "(No matching entry found in secure storage); the operator identity is unrecoverable "
                              "without it"));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(engine_test::event_line_tail(
        "orveldeveloper_desktop::identity", "identity.keyring_get_failed", "No matching entry found in secure storage")));
    for (const auto& call : installation.keychain.calls())
        EXPECT_NE(call.account, KnownInstallation::OWNER_ACCOUNT);
    // The failure deletes nothing: the owner item and the file both remain as they were.
    EXPECT_EQ(installation.keychain.item_count(), 1u);
    EXPECT_EQ(read_file(installation.identity_path()), identity_text());
}

TEST(LaterLaunch, UnopenableEntryIsLoggedOnce)
{
    KnownInstallation installation;
    installation.write_identity(identity_text());
    // Every Open now fails, so the first entry, the signing one, cannot be opened; the failure is
    // logged once under identity.keyring_entry_failed.
    installation.keychain.fail(Operation::Open, platform::keychain::platform_failure_error("bad name"));
    LogMark log;
    auto identity = installation.load();
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error().message,
              "could not open OS keychain entry 0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0:signing-authority: "
              "Platform secure storage failure: bad name");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].find(" identity.keyring_entry_failed ") != std::string::npos);
}

TEST(SeedForm, ChecksOfTheStoredTextLogNothing)
{
    // Sixty-two hex digits, so two more characters make the 64 a seed needs.
    const std::string hex62(62, 'a');
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"63 characters", std::string(63, 'a'), "stored signing seed has the wrong length"},
        {"65 characters", std::string(65, 'a'), "stored signing seed has the wrong length"},
        {"empty", "", "stored signing seed has the wrong length"},
        {"a space", "a " + hex62, "stored signing seed is not valid hex"},
        {"a letter past f in the last pair", hex62 + "ag", "stored signing seed is not valid hex"},
        {"a and the first byte of a two-byte character", "a\xC3\xA9" + std::string(61, 'a'),
         "stored signing seed is not ASCII"},
        {"one two-byte character", "\xC3\xA9" + hex62, "stored signing seed is not valid hex"},
        {"a non-hex pair before a split character", "zz" + std::string("a\xC3\xA9") + std::string(59, 'a'),
         "stored signing seed is not valid hex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeychain keychain;
        keychain.put_item(SERVICE, "acct", c.text);
        LogMark log;
        auto key = load_seed(keychain, "acct");
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error(), storage_failure(c.message));
        // load_seed reports a malformed seed only through its error and logs nothing.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(SeedForm, UpperCaseHexGivesTheSameKey)
{
    FakeKeychain keychain;
    keychain.put_item(SERVICE, "lower", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    // The upper-case and mixed-case digits decode to the same bytes as the lower-case ones.
    keychain.put_item(SERVICE, "upper", "00112233445566778899AABBCCDDEEFF00112233445566778899AaBbCcDdEeFf");
    auto lower = load_seed(keychain, "lower");
    auto upper = load_seed(keychain, "upper");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(hex_of(lower->seed), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    EXPECT_EQ(upper->seed, lower->seed);
    EXPECT_EQ(upper->public_key, lower->public_key);
}

TEST(SeedForm, MalformedOwnerSeedEndsTheLoad)
{
    KnownInstallation installation;
    installation.write_identity(identity_text());
    // The signing item stays valid and the owner item is replaced with non-hex text, so the load
    // fails on the owner seed.
    installation.keychain.put_item(SERVICE, KnownInstallation::OWNER_ACCOUNT, std::string(64, 'x'));
    LogMark log;
    auto identity = installation.load();
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error(), storage_failure("stored signing seed is not valid hex"));
    EXPECT_TRUE(log.lines().empty());
    // A failed load leaves the bad item in the keychain as it was.
    EXPECT_EQ(installation.keychain.item(SERVICE, KnownInstallation::OWNER_ACCOUNT), std::string(64, 'x'));
}

TEST(IdentityGet, ShowsTheRecordAndFreshFingerprints)
{
    KnownInstallation installation;
    installation.write_identity(identity_text());
    auto identity = installation.load();
    ASSERT_TRUE(identity);
    // The app and grant stores are empty; identity_get reads only the identity.
    const DesktopState state{AppStore({}, {}), GrantStore({}, {}), *identity};
    const IdentityView view = identity_get(state);
    EXPECT_EQ(orvelcore::uuid_text(view.signing_authority_key_id), "00000000-0000-4000-8000-000000000002");
    EXPECT_EQ(orvelcore::uuid_text(view.owner_key_id), "00000000-0000-4000-8000-000000000003");
    EXPECT_EQ(orvelcore::uuid_text(view.tenant_id), "00000000-0000-4000-8000-000000000004");
    EXPECT_EQ(orvelcore::format_rfc3339(view.created_at), "2026-03-01T08:00:00Z");
    // The fingerprints are computed from the loaded public keys at call time and carry a "blake3:"
    // prefix.
    EXPECT_EQ(view.signing_authority_fingerprint, orvelcore::key_fingerprint(identity->signing_authority_key.public_key));
    EXPECT_EQ(view.owner_fingerprint, orvelcore::key_fingerprint(identity->owner_key.public_key));
    EXPECT_TRUE(view.owner_fingerprint.starts_with("blake3:"));
    EXPECT_NE(view.signing_authority_fingerprint, view.owner_fingerprint);
}
