/*
 * Tests loading apps.json and grants.json from a data folder and saving them back. load_app_store
 * and load_grant_store create the folder when it is missing, and treat a missing file as an empty
 * list without creating it. A file that is not valid UTF-8, or not a JSON array of complete
 * records, fails the load with exactly one error line logged. Loading and then saving must give
 * back the same text, except that unknown record members are skipped on load and so are not
 * written again. A failed save_apps keeps the in-memory list, so a later save can still write it.
 */
#include "store_files.hpp"

#include "engine_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace desktop;
using engine_test::LogMark;
using engine_test::read_file;
using engine_test::TempFolder;
using engine_test::write_file;

namespace {

// Log targets the error lines must name.
constexpr const char* APPS_TARGET = "orveldeveloper_desktop::apps";
constexpr const char* GRANTS_TARGET = "orveldeveloper_desktop::grants";

// apps.json holding one record whose members are given as text.
std::string one_app_file(std::string_view members) { return fmt::format("[\n  {{\n{}\n  }}\n]", members); }

// The signed_manifest member of sample_app(), as saved.
std::string sample_signed_manifest_member()
{
    // Taken from the saved text, so the cases below reuse exactly what the writer produces.
    const std::string text = apps_file_text({engine_test::sample_app()});
    // The span starts at the member's four-space indent and stops before the comma that follows
    // it, giving the whole member without a trailing comma.
    const auto start = text.find("    \"signed_manifest\"");
    const auto end = text.find(",\n    \"installed_at\"");
    return text.substr(start, end - start);
}

} // namespace

TEST(LoadStore, MissingFilesAreEmptyListsAndStayMissing)
{
    TempFolder folder;
    // Two levels that do not exist yet, to show that loading creates the whole path.
    const auto data = folder.path() / "nested" / "data";
    LogMark log;
    auto apps = load_app_store(data);
    auto grants = load_grant_store(data);
    ASSERT_TRUE(apps && grants);
    EXPECT_TRUE(apps->empty());
    EXPECT_TRUE(grants->empty());
    EXPECT_TRUE(std::filesystem::is_directory(data));
    // The folder is created but left empty, because missing files are not written on load.
    EXPECT_TRUE(std::filesystem::is_empty(data));
    EXPECT_TRUE(log.lines().empty());
}

TEST(LoadStore, RoundTripGivesTheSameText)
{
    TempFolder folder;
    // A second app with its own id and no declared capabilities, so the round trip also covers an
    // empty list.
    AppRecord other = engine_test::sample_app("aaaaaaaa-0000-4000-8000-000000000001");
    other.signed_manifest.manifest.declared_capabilities = {};
    const AppStore apps(folder.path() / "apps.json", {engine_test::sample_app(), other});
    // A grant with every optional member cleared, to check that the reader accepts the shorter
    // form the writer produces.
    GrantRecord minimal = engine_test::full_grant();
    minimal.signed_.claims.service_id.reset();
    minimal.signed_.claims.resource_scope.resource_id.reset();
    minimal.signed_.claims.constraints = {};
    minimal.signed_.claims.allowed_operations = {};
    minimal.revoked = false;
    const GrantStore grants(folder.path() / "grants.json", {engine_test::full_grant(), minimal});
    ASSERT_TRUE(save_apps(apps));
    ASSERT_TRUE(save_grants(grants));

    auto loaded_apps = load_app_store(folder.path());
    auto loaded_grants = load_grant_store(folder.path());
    ASSERT_TRUE(loaded_apps) << loaded_apps.error().message;
    ASSERT_TRUE(loaded_grants) << loaded_grants.error().message;
    ASSERT_EQ(loaded_apps->size(), 2u);
    ASSERT_EQ(loaded_grants->size(), 2u);
    // Writing the loaded lists must reproduce the saved files byte for byte.
    EXPECT_EQ(apps_file_text(*loaded_apps), read_file(folder.path() / "apps.json"));
    EXPECT_EQ(grants_file_text(*loaded_grants), read_file(folder.path() / "grants.json"));
    // Constraints are also compared as values, not only as text.
    EXPECT_EQ((*loaded_grants)[0].signed_.claims.constraints, engine_test::full_grant().signed_.claims.constraints);
}

TEST(LoadStore, UnreadableAppsFiles)
{
    const std::string manifest = sample_signed_manifest_member();
    // Each case gives a file text and the exact message, with the reader's line and column.
    // substr(25) drops the member's first line: four spaces, the quoted name, ": {" and a newline,
    // 25 characters in all. That lets comment go first inside signed_manifest. substr(23) keeps
    // only the object value, so the record becomes a one-element array. Bytes that are not UTF-8
    // are a read failure, not a parse failure.
    const struct {
        const char* name;
        std::string text;
        const char* code;
        std::string message;
    } cases[] = {
        {"empty file", "", "apps.parse_failed", "apps.json is corrupt: EOF while parsing a value at line 1 column 0"},
        {"object at the top", "{}", "apps.parse_failed",
         "apps.json is corrupt: invalid type: map, expected a sequence at line 1 column 0"},
        {"record without installed_at", one_app_file(manifest), "apps.parse_failed",
         "apps.json is corrupt: missing field `installed_at` at line 23 column 3"},
        {"installed_at twice",
         one_app_file(manifest + ",\n    \"installed_at\": \"2026-03-01T08:05:10Z\",\n"
                                 "    \"installed_at\": \"2026-03-01T08:05:10Z\""),
         "apps.parse_failed", "apps.json is corrupt: duplicate field `installed_at` at line 24 column 18"},
        {"extra member in signed_manifest",
         one_app_file("    \"signed_manifest\": {\n      \"comment\": 1,\n" + manifest.substr(25) +
                      ",\n    \"installed_at\": \"2026-03-01T08:05:10Z\""),
         "apps.parse_failed",
         "apps.json is corrupt: unknown field `comment`, expected one of `manifest`, `key_id`, `signature` at line 4 "
         "column 15"},
        {"array of one element", "[[" + manifest.substr(23) + "]]", "apps.parse_failed",
         "apps.json is corrupt: invalid length 1, expected struct AppRecord with 2 elements at line 20 column 6"},
        {"text after the array", "[] x", "apps.parse_failed",
         "apps.json is corrupt: trailing characters at line 1 column 4"},
        {"invalid UTF-8", "[\"\xC3\"]", "apps.read_failed",
         "could not read apps.json: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so one case's file cannot affect another.
        TempFolder folder;
        write_file(folder.path() / "apps.json", c.text);
        LogMark log;
        auto apps = load_app_store(folder.path());
        ASSERT_FALSE(apps);
        EXPECT_EQ(apps.error().kind, ErrorKind::StorageFailure);
        EXPECT_EQ(apps.error().message, c.message);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // Only the level, the target and the code are matched; the cause after error= is checked
        // through the returned message instead.
        EXPECT_NE(lines[0].find(fmt::format(" ERROR {}: {} error=", APPS_TARGET, c.code)), std::string::npos)
            << lines[0];
        // A failed load leaves the apps file exactly as it was.
        EXPECT_EQ(read_file(folder.path() / "apps.json"), c.text);
    }
}

TEST(LoadStore, UnreadableGrantsFiles)
{
    // A saved one-grant file, from which the record alone is cut out.
    const std::string grant = grants_file_text({engine_test::full_grant()});
    // Starting at 2 and taking size minus 4 characters drops two characters at each end: "[\n"
    // before the record and "\n]" after it.
    const std::string record = grant.substr(2, grant.size() - 4);  // "  {…  }" without the brackets
    // The record in place of the list fails at column 2 because its text begins with two spaces of
    // indent.
    const struct {
        const char* name;
        std::string text;
        const char* code;
        std::string message;
    } cases[] = {
        {"empty file", "", "grants.parse_failed", "grants.json is corrupt: EOF while parsing a value at line 1 column 0"},
        {"record in place of the list", record, "grants.parse_failed",
         "grants.json is corrupt: invalid type: map, expected a sequence at line 1 column 2"},
        {"required member missing", "[{\"app_id\": \"3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607\"}]", "grants.parse_failed",
         "grants.json is corrupt: missing field `capability` at line 1 column 51"},
        {"array of five", "[[\"3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607\", \"generate_sdk\"]]", "grants.parse_failed",
         "grants.json is corrupt: invalid length 2, expected struct GrantRecord with 6 elements at line 1 column 57"},
        {"invalid UTF-8", "[\xED\xA0\x80]", "grants.read_failed",
         "could not read grants.json: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        write_file(folder.path() / "grants.json", c.text);
        LogMark log;
        auto grants = load_grant_store(folder.path());
        ASSERT_FALSE(grants);
        EXPECT_EQ(grants.error().kind, ErrorKind::StorageFailure);
        EXPECT_EQ(grants.error().message, c.message);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(fmt::format(" ERROR {}: {} error=", GRANTS_TARGET, c.code)), std::string::npos)
            << lines[0];
    }
}

TEST(LoadStore, FolderAtTheFilePathIsAReadFailure)
{
    TempFolder folder;
    // A directory where apps.json should be fails as a read, not as a missing file.
    std::filesystem::create_directory(folder.path() / "apps.json");
    LogMark log;
    auto apps = load_app_store(folder.path());
    ASSERT_FALSE(apps);
    EXPECT_EQ(apps.error(), storage_failure("could not read apps.json: Is a directory"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].ends_with(engine_test::event_line_tail(APPS_TARGET, "apps.read_failed", "Is a directory")));
}

TEST(LoadStore, FolderThatCannotBeCreated)
{
    TempFolder folder;
    // A plain file inside the path makes creating the data folder under it fail with ENOTDIR.
    write_file(folder.path() / "plain", "");
    LogMark log;
    auto grants = load_grant_store(folder.path() / "plain" / "data");
    ASSERT_FALSE(grants);
    EXPECT_EQ(grants.error(), storage_failure("could not create app data directory: Not a directory"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].ends_with(
        engine_test::event_line_tail(GRANTS_TARGET, "grants.create_dir_failed", "Not a directory")));
}

TEST(LoadStore, ExtraRecordMembersAreSkippedAndDroppedByTheNextSave)
{
    TempFolder folder;
    // substr(6) below drops the opening "[\n  {\n", six characters, so the note member goes first.
    // Its string value holds "]}" to show that the skip does not stop at brackets inside strings.
    const std::string app_text = apps_file_text({engine_test::sample_app()});
    const std::string grant_text = grants_file_text({engine_test::full_grant()});
    // The extra member first, so that the reader has to skip a nested value before the known ones.
    write_file(folder.path() / "apps.json",
               "[\n  {\n    \"note\": {\"deep\": [[[{}]]], \"s\": \"]}\"}," + app_text.substr(6));
    // The grant's closing brace and bracket are cut, and a note member holding null is appended
    // before both are closed again.
    write_file(folder.path() / "grants.json", grant_text.substr(0, grant_text.size() - 4) + ",\n    \"note\": null\n  }\n]");

    auto apps = load_app_store(folder.path());
    auto grants = load_grant_store(folder.path());
    ASSERT_TRUE(apps) << apps.error().message;
    ASSERT_TRUE(grants) << grants.error().message;

    // Stores are rebuilt from the loaded lists; saving them must give exactly the text without the
    // note members.
    const AppStore app_store(folder.path() / "apps.json", std::move(*apps));
    const GrantStore grant_store(folder.path() / "grants.json", std::move(*grants));
    ASSERT_TRUE(save_apps(app_store));
    ASSERT_TRUE(save_grants(grant_store));
    EXPECT_EQ(read_file(folder.path() / "apps.json"), app_text);
    EXPECT_EQ(read_file(folder.path() / "grants.json"), grant_text);
}

TEST(LoadStore, RecordsWithTheSameAppIdBothLoad)
{
    TempFolder folder;
    // Same app id but a different installed_at: loading keeps both, in file order, with no
    // deduplication.
    AppRecord second = engine_test::sample_app();
    second.installed_at = engine_test::timestamp("2026-04-01T00:00:00Z");
    const std::string text = apps_file_text({engine_test::sample_app(), second});
    write_file(folder.path() / "apps.json", text);
    auto apps = load_app_store(folder.path());
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 2u);
    EXPECT_EQ((*apps)[1].installed_at, second.installed_at);
    EXPECT_EQ(apps_file_text(*apps), text);
}

TEST(SaveStore, FailedWriteKeepsTheFileAndTheList)
{
    TempFolder folder;
    // Start from an empty saved file, so the failed save has [] to keep.
    AppStore store(folder.path() / "apps.json", {});
    ASSERT_TRUE(save_apps(store));
    store.records.push_back(engine_test::sample_app());
    // A directory at the temporary's path makes the next write fail.
    std::filesystem::create_directory(folder.path() / "apps.json.tmp");
    LogMark log;
    auto saved = save_apps(store);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), storage_failure("could not write apps.json: Is a directory"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].ends_with(engine_test::event_line_tail(APPS_TARGET, "apps.write_failed", "Is a directory")));
    EXPECT_EQ(read_file(folder.path() / "apps.json"), "[]");
    // The record added in memory is still there after the failed save.
    EXPECT_EQ(store.records.size(), 1u);

    // The next successful save writes the change too.
    std::filesystem::remove(folder.path() / "apps.json.tmp");
    // With the directory gone, the retry writes the whole current list, including the record the
    // failed save did not write.
    ASSERT_TRUE(save_apps(store));
    EXPECT_EQ(read_file(folder.path() / "apps.json"), apps_file_text(store.records));
}
