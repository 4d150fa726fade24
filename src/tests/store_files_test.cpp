/*
 * Tests the text written for the three store files and the function that writes such text to disk.
 * The text tests pin the exact layout: two-space indentation, member order, JSON string escaping,
 * empty lists as [], and absent optional members left out rather than written as null. The write
 * tests check that write_store_file goes through a .tmp sibling that is renamed over the target.
 * They also check what is left on disk, returned and logged when the write, the rename or either
 * flush fails. FlushOverride supplies a callback that chooses the error number for each flush
 * step.
 */
#include "store_files.hpp"

#include "engine_test_support.hpp"

#include <gtest/gtest.h>

using namespace desktop;
using namespace orveldeveloper;

using engine_test::read_file;
using engine_test::sample_app;
using engine_test::timestamp;
using engine_test::uuid;

TEST(StoreFileText, AppsFileLayout)
{
    // The pair is repeated 64 times, giving a 128-character hex signature for the expected text.
    std::string signature_hex;
    for (int i = 0; i < 64; ++i)
        signature_hex += "ab";
    // Nested objects indent two spaces per level. In the name, the quotes and the backslash are
    // escaped, while the slash and the non-ASCII letter are written as they are. No newline
    // follows the closing bracket.
    const std::string expected = "[\n"
                                 "  {\n"
                                 "    \"signed_manifest\": {\n"
                                 "      \"manifest\": {\n"
                                 "        \"app_id\": \"3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607\",\n"
                                 "        \"tenant_id\": \"11111111-2222-4333-8444-555555555555\",\n"
                                 "        \"workspace_id\": \"66666666-7777-4888-9999-aaaaaaaaaaaa\",\n"
                                 "        \"name\": \"Demo \\\"App\\\" \\\\/é\",\n"
                                 "        \"extension_target\": \"orvelbridge_connector\",\n"
                                 "        \"manifest_version\": {\n"
                                 "          \"major\": 1,\n"
                                 "          \"minor\": 0\n"
                                 "        },\n"
                                 "        \"declared_capabilities\": [\n"
                                 "          \"read_own_app_metadata\",\n"
                                 "          \"send_test_webhook\"\n"
                                 "        ],\n"
                                 "        \"created_at\": \"2026-03-01T08:05:09.25Z\"\n"
                                 "      },\n"
                                 "      \"key_id\": \"00000000-0000-4000-8000-000000000001\",\n"
                                 "      \"signature\": \"" + signature_hex + "\"\n"
                                 "    },\n"
                                 "    \"installed_at\": \"2026-03-01T08:05:09.25Z\"\n"
                                 "  }\n"
                                 "]";
    AppRecord app = sample_app();
    // Fractional seconds are written with only the digits given, not padded to a fixed width.
    app.installed_at = timestamp("2026-03-01T08:05:09.25Z");
    EXPECT_EQ(apps_file_text({app}), expected);
}

TEST(StoreFileText, EmptyListsAndAbsentMembers)
{
    // An empty list is written as [] with no line break inside.
    EXPECT_EQ(apps_file_text({}), "[]");
    EXPECT_EQ(grants_file_text({}), "[]");

    AppRecord app = sample_app();
    // An empty capability list stays in the text as [] on one line rather than being dropped.
    app.signed_manifest.manifest.declared_capabilities = {};
    EXPECT_NE(apps_file_text({app}).find("\"declared_capabilities\": [],\n"), std::string::npos);

    // A default grant with only a few claims set, to show how unset optional members are written.
    GrantRecord grant;
    grant.capability = AppCapability::GenerateSdk;
    grant.signed_.claims.product_id = orvelcore::parse_slug("orveldeveloper").value();
    grant.signed_.claims.resource_scope.resource_type = "sdk_package";
    grant.signed_.claims.allowed_operations = {Operation::Write};
    grant.signed_.claims.nonce = std::string("a\tb\x1b", 4);
    const std::string text = grants_file_text({grant});
    // Empty constraints become {}, and resource_scope holds only resource_type. The unset
    // service_id and resource_id are left out entirely, and no member is written as null.
    EXPECT_NE(text.find("\"constraints\": {}\n"), std::string::npos);
    EXPECT_NE(text.find("\"resource_scope\": {\n          \"resource_type\": \"sdk_package\"\n        },\n"),
              std::string::npos);
    EXPECT_EQ(text.find("service_id"), std::string::npos);
    EXPECT_EQ(text.find("resource_id"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    // revoked defaults to false and is the record's last member, followed directly by the closing
    // brace and the bracket.
    EXPECT_NE(text.find("\"revoked\": false\n  }\n]"), std::string::npos);
    EXPECT_NE(text.find("\"nonce\": \"a\\tb\\u001b\""), std::string::npos);
    EXPECT_EQ(text.back(), ']');
}

TEST(StoreFileText, IdentityFileLayout)
{
    // Five distinct ids, so the expected text shows which field lands under which member.
    IdentityRecord r{uuid("00000000-0000-4000-8000-000000000001"), uuid("00000000-0000-4000-8000-000000000002"),
                     uuid("00000000-0000-4000-8000-000000000003"), uuid("00000000-0000-4000-8000-000000000004"),
                     uuid("00000000-0000-4000-8000-000000000005"), timestamp("2026-03-01T08:00:00Z")};
    // Members follow the record's field order, with no trailing newline.
    EXPECT_EQ(identity_file_text(r), "{\n"
                                     "  \"instance_id\": \"00000000-0000-4000-8000-000000000001\",\n"
                                     "  \"signing_authority_key_id\": \"00000000-0000-4000-8000-000000000002\",\n"
                                     "  \"owner_key_id\": \"00000000-0000-4000-8000-000000000003\",\n"
                                     "  \"tenant_id\": \"00000000-0000-4000-8000-000000000004\",\n"
                                     "  \"workspace_id\": \"00000000-0000-4000-8000-000000000005\",\n"
                                     "  \"created_at\": \"2026-03-01T08:00:00Z\"\n"
                                     "}");
}

TEST(WriteStoreFile, ReplacesTheFileAndLeavesNoTemporary)
{
    // A fixed folder under the test temp dir, cleared first so leftovers from an earlier run
    // cannot change the result.
    const auto folder = std::filesystem::path(::testing::TempDir()) / "write_store_file";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "apps.json";
    // The second write replaces an existing file, so the rename must overwrite the target.
    ASSERT_TRUE(write_store_file(path, "[]", StoreId::Apps));
    ASSERT_TRUE(write_store_file(path, "[1]", StoreId::Apps));
    EXPECT_EQ(read_file(path), "[1]");
    // The temporary is the target's name plus .tmp and is gone after a successful save.
    EXPECT_FALSE(std::filesystem::exists(folder / "apps.json.tmp"));
}

TEST(WriteStoreFile, FailedWriteKeepsTheStoreFile)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / "write_store_file_fail";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "grants.json";
    ASSERT_TRUE(write_store_file(path, "[]", StoreId::Grants));
    // A directory at the temporary's path makes opening it for writing fail with EISDIR.
    std::filesystem::create_directory(folder / "grants.json.tmp");  // the temporary cannot be opened for writing
    auto result = write_store_file(path, "[1]", StoreId::Grants);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::StorageFailure);
    // The message ends with the system's text for the error number.
    EXPECT_EQ(result.error().message, "could not write grants.json: Is a directory");
    // The earlier content survives because the target is only touched by the final rename.
    EXPECT_EQ(read_file(path), "[]");
}

TEST(WriteStoreFile, FailedRenameLeavesTheCompleteTemporary)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / "write_store_file_rename";
    std::filesystem::remove_all(folder);
    // A non-empty directory at the target's path: writing the temporary succeeds, but the rename
    // fails.
    std::filesystem::create_directories(folder / "apps.json" / "occupied");  // a non-empty folder cannot be replaced
    auto result = write_store_file(folder / "apps.json", "[]", StoreId::Apps);
    ASSERT_FALSE(result);
    // Only the prefix is checked; the cause text after it is not pinned.
    EXPECT_EQ(result.error().message.rfind("could not finalise apps.json: ", 0), 0u);
    // The failed rename leaves the temporary in place with the full text.
    EXPECT_EQ(read_file(folder / "apps.json.tmp"), "[]");
}

// A failed flush of the temporary file is a failed write and the store file keeps its text; the folder
// is flushed after the rename, so when that fails the save has happened and only a warning is logged.
TEST(WriteStoreFile, FailedFlushes)
{
    // The flush step to fail, whether the save still counts as done, and how the single log line
    // must end.
    struct Case {
        FlushStep failing;
        bool saved;
        std::string log_tail;
    };
    // A file flush failure is returned as a write failure and logged as an error. A folder flush
    // failure still counts as a save and only logs a warning, because the new file is already in
    // place.
    const Case cases[] = {
        {FlushStep::File, false, " ERROR orveldeveloper_desktop::grants: grants.write_failed error=Input/output error"},
        {FlushStep::Folder, true,
         "  WARN orveldeveloper_desktop::grants: could not flush the data folder after replacing grants.json "
         "error=Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved ? "folder" : "file");
        engine_test::TempFolder folder;
        const auto path = folder.path() / "grants.json";
        // A first save without the override leaves [] to compare against.
        ASSERT_TRUE(write_store_file(path, "[]", StoreId::Grants));
        const engine_test::LogMark mark;
        // The callback returns EIO for the chosen step and 0, meaning success, for the other.
        const FlushOverride fail([&](FlushStep step) { return step == c.failing ? EIO : 0; });

        auto result = write_store_file(path, "[1]", StoreId::Grants);
        EXPECT_EQ(result.has_value(), c.saved);
        if (!c.saved) {
            EXPECT_EQ(result.error(), storage_failure("could not write grants.json: Input/output error"));
        }
        EXPECT_EQ(read_file(path), c.saved ? "[1]" : "[]");
        // A failed file flush leaves the temporary behind; by the time of the folder flush it has
        // already been renamed away.
        EXPECT_EQ(std::filesystem::exists(folder.path() / "grants.json.tmp"), !c.saved);
        const std::vector<std::string> lines = mark.lines();
        // The mark is taken after the setup save, so only the failing save's line is counted.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with(c.log_tail)) << lines[0];
    }
}
