/*
 * Tests for how the data folder is found and for first and later starts of the desktop state.
 * resolve_data_folder uses HOME, or the account's home directory from the user database when HOME
 * is empty or unset. load_desktop_state reads or creates identity.json and two keychain items
 * before it reads apps.json and then grants.json, and it stops at the first failure. Each start
 * runs under a temporary HOME with a fake keychain and a log mark. Directories are placed where
 * later store files belong, so any read of them would fail and log, which shows how far a failing
 * start got.
 */
#include "setup.hpp"

#include "engine_test_support.hpp"
#include "identity.hpp"
#include "store_files.hpp"

#include "platform/keychain/fake.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include <pwd.h>
#include <unistd.h>

using namespace desktop;
using engine_test::LogMark;
using engine_test::read_file;
using engine_test::ScopedEnv;
using engine_test::TempFolder;
using engine_test::write_file;
using platform::keychain::FakeKeychain;

namespace {

constexpr const char* APP_IDENTIFIER = "com.orvel.developer";

// A temporary HOME and its data folder.
struct Home {
    TempFolder folder;
    // Members initialise in declaration order: folder must exist before home and data take its
    // path.
    ScopedEnv home{"HOME", folder.path().string()};
    std::filesystem::path data = folder.path() / "Library" / "Application Support" / APP_IDENTIFIER;
};

} // namespace

TEST(DataFolder, FromHomeOrElseTheUserDatabase)
{
    {
        ScopedEnv home("HOME", "/some/home");
        EXPECT_EQ(resolve_data_folder(APP_IDENTIFIER),
                  std::filesystem::path("/some/home/Library/Application Support/com.orvel.developer"));
    }
    // The fallback is checked against the current user's passwd entry, so the test stops if there
    // is none.
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const auto from_database = std::filesystem::path(entry->pw_dir) / "Library" / "Application Support" / APP_IDENTIFIER;
    {
        // An empty HOME is treated the same as an unset one: both fall back to the database home.
        ScopedEnv home("HOME", "");
        EXPECT_EQ(resolve_data_folder(APP_IDENTIFIER), from_database);
    }
    {
        ScopedEnv home("HOME", std::nullopt);
        EXPECT_EQ(resolve_data_folder(APP_IDENTIFIER), from_database);
    }
}

// The first creation of the data folder fails with the operating system's error alone: no event, no kind.
TEST(Setup, PlainFileInPlaceOfTheDataFolder)
{
    const struct {
        const char* name;
        std::filesystem::path file;  // below HOME
    } cases[] = {
        {"a parent", "Library"},
        {"the data folder itself", std::filesystem::path("Library") / "Application Support" / APP_IDENTIFIER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        // The parent is created first so the empty file can be written. For "Library" that parent
        // is HOME itself.
        std::filesystem::create_directories((home.folder.path() / c.file).parent_path());
        write_file(home.folder.path() / c.file, "");
        FakeKeychain keychain;
        LogMark log;
        auto state = load_desktop_state(APP_IDENTIFIER, keychain);
        ASSERT_FALSE(state);
        // The error is a bare std::error_code, and its text is exactly strerror of its value, with
        // no kind prefix.
        ASSERT_TRUE(std::holds_alternative<std::error_code>(state.error()));
        const std::error_code error = std::get<std::error_code>(state.error());
        EXPECT_EQ(setup_error_text(state.error()), std::strerror(error.value()));
        EXPECT_TRUE(log.lines().empty());
        // The untouched keychain shows the folder is created before any key is read or made.
        EXPECT_TRUE(keychain.calls().empty());
    }
}

TEST(Setup, FirstStartCreatesOnlyTheIdentityAndSecondStartLoadsIt)
{
    Home home;
    FakeKeychain keychain;
    LogMark log;
    auto first = load_desktop_state(APP_IDENTIFIER, keychain);
    ASSERT_TRUE(first) << setup_error_text(first.error());
    // The store paths are set even though neither file exists yet.
    EXPECT_EQ((*first)->apps.file_path, home.data / "apps.json");
    EXPECT_EQ((*first)->grants.file_path, home.data / "grants.json");
    EXPECT_TRUE((*first)->apps.records.empty());
    EXPECT_TRUE((*first)->grants.records().empty());
    EXPECT_TRUE(std::filesystem::exists(home.data / "identity.json"));
    // A first start writes only identity.json. Empty stores stay unwritten until something is
    // saved.
    EXPECT_FALSE(std::filesystem::exists(home.data / "apps.json"));
    EXPECT_FALSE(std::filesystem::exists(home.data / "grants.json"));
    EXPECT_EQ(keychain.item_count(), 2u);

    auto second = load_desktop_state(APP_IDENTIFIER, keychain);
    ASSERT_TRUE(second) << setup_error_text(second.error());
    const IdentityView before = identity_get(**first);
    const IdentityView after = identity_get(**second);
    EXPECT_EQ(after.signing_authority_key_id, before.signing_authority_key_id);
    EXPECT_EQ(after.signing_authority_fingerprint, before.signing_authority_fingerprint);
    EXPECT_EQ(after.owner_key_id, before.owner_key_id);
    EXPECT_EQ(after.owner_fingerprint, before.owner_fingerprint);
    EXPECT_EQ(after.tenant_id, before.tenant_id);
    EXPECT_EQ(after.workspace_id, before.workspace_id);
    EXPECT_EQ(after.created_at, before.created_at);
    // The second start reuses the same two keychain items instead of adding new ones.
    EXPECT_EQ(keychain.item_count(), 2u);
    EXPECT_FALSE(std::filesystem::exists(home.data / "apps.json"));
    EXPECT_TRUE(log.lines().empty());
}

// The new identity survives a failed start, and grants.json is not read once apps.json has failed.
TEST(Setup, FirstStartWithCorruptAppsFileKeepsTheNewIdentity)
{
    Home home;
    std::filesystem::create_directories(home.data);
    write_file(home.data / "apps.json", "[");
    // A single logged line, the apps parse failure, proves the start stopped before reading
    // grants.json.
    std::filesystem::create_directory(home.data / "grants.json");  // reading it would log grants.read_failed
    FakeKeychain keychain;
    LogMark log;

    auto failed = load_desktop_state(APP_IDENTIFIER, keychain);
    ASSERT_FALSE(failed);
    EXPECT_EQ(setup_error_text(failed.error()),
              "[storage_failure] apps.json is corrupt: EOF while parsing a list at line 1 column 1");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(engine_test::event_line_tail(
        "orveldeveloper_desktop::apps", "apps.parse_failed", "EOF while parsing a list at line 1 column 1")));
    const std::string identity_text = read_file(home.data / "identity.json");
    EXPECT_FALSE(identity_text.empty());
    EXPECT_EQ(keychain.item_count(), 2u);

    write_file(home.data / "apps.json", "[]");
    std::filesystem::remove(home.data / "grants.json");
    auto next = load_desktop_state(APP_IDENTIFIER, keychain);
    ASSERT_TRUE(next) << setup_error_text(next.error());
    // Identical identity text shows the failed start's identity was kept, not generated again.
    EXPECT_EQ(identity_file_text((*next)->identity.record), identity_text);
    EXPECT_EQ(keychain.item_count(), 2u);
}

TEST(Setup, CorruptIdentityFileStopsBeforeTheStores)
{
    Home home;
    std::filesystem::create_directories(home.data);
    write_file(home.data / "identity.json", "{\"instance_id\": 7}");
    std::filesystem::create_directory(home.data / "apps.json");    // reading either would log a read failure
    std::filesystem::create_directory(home.data / "grants.json");
    FakeKeychain keychain;
    LogMark log;

    auto failed = load_desktop_state(APP_IDENTIFIER, keychain);
    ASSERT_FALSE(failed);
    EXPECT_EQ(setup_error_text(failed.error()),
              "[storage_failure] identity.json is corrupt: invalid type: integer `7`, expected a formatted UUID "
              "string at line 1 column 17");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" orveldeveloper_desktop::identity: identity.parse_failed error="), std::string::npos);
    // No keychain calls: a corrupt identity file fails before any key is looked up, and the one
    // log line shows neither store was read.
    EXPECT_TRUE(keychain.calls().empty());
}
