/*
 * Tests the directory-backed keychain, one fresh temporary root per test: an item is the file
 * root/service/account, written with owner read and write only, and read back byte for byte. The
 * open helper builds a new DirectoryKeychain on every call, so a value seen through a later entry
 * must have come from the file. The cases separate a missing item (NoEntry) from a missing or
 * unusable root (NoAccess), and cover UTF-8 refusal on read and on write, empty and NUL-bearing
 * values, names that would leave the folder, and a folder standing where an item file belongs.
 */
#include "platform/keychain/directory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace kc = platform::keychain;
namespace fs = std::filesystem;

namespace {

constexpr const char* service = "com.example.keys";
constexpr const char* account = "5f0c1d2e-3a4b-4c5d-8e6f-708192a3b4c5:owner";

class DirectoryKeychainTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so after the call
        // the pattern string holds the real path; a null return fails SetUp before root is set.
        std::string pattern = (fs::temp_directory_path() / "keychain-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }

    // Removes the whole tree, including anything planted with write_file.
    void TearDown() override { fs::remove_all(root); }

    // The keychain object is destroyed when this returns, and the entry is still used afterwards.
    // On failure the expectation reports the error message and nullptr is returned.
    std::unique_ptr<kc::Entry> open(const fs::path& at, std::string_view s = service, std::string_view a = account)
    {
        kc::DirectoryKeychain keychain(at);
        auto entry = keychain.open_entry(s, a);
        EXPECT_TRUE(entry) << entry.error().message;
        return entry ? std::move(*entry) : nullptr;
    }

    static std::string file_bytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Binary mode keeps NUL and high bytes as they are; a file that cannot be opened reads as
        // an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static void write_file(const fs::path& path, std::string_view bytes)
    {
        // Creates the parent folders first, so a test can plant an item under a service folder
        // that does not yet exist.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path root;
};

TEST_F(DirectoryKeychainTest, ItemIsTheFileUnderServiceNamedByAccount)
{
    auto entry = open(root);
    ASSERT_TRUE(entry->set_password("first"));
    const fs::path file = root / service / account;
    EXPECT_EQ(file_bytes(file), "first");
    // Masking with perms::all compares only the nine permission bits, leaving out set-uid, set-gid
    // and sticky; the expected value is owner read and write only.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(entry->set_password("second"));
    EXPECT_EQ(file_bytes(file), "second");
    // A second keychain, built separately, reads the same value, so the value lives in the file.
    EXPECT_EQ(open(root)->get_password(), "second");

    // Whatever another program put into the file is what reads back.
    write_file(file, "from elsewhere");
    EXPECT_EQ(entry->get_password(), "from elsewhere");
}

TEST_F(DirectoryKeychainTest, MissingItemIsNoEntry)
{
    // First case: the root exists but has no folder for the service.
    const auto no_service_folder = open(root)->get_password();
    ASSERT_FALSE(no_service_folder);
    EXPECT_EQ(no_service_folder.error().message, "No matching entry found in secure storage");

    // Second case: the service folder exists because of another account, but there is no file for
    // this one.
    ASSERT_TRUE(open(root, service, "other")->set_password("x"));
    const auto no_file = open(root)->get_password();
    ASSERT_FALSE(no_file);
    EXPECT_EQ(no_file.error().kind, kc::ErrorKind::NoEntry);

    // A plain file where the service folder would be holds no items either.
    write_file(root / "plain", "x");
    const auto under_file = open(root, "plain")->get_password();
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().kind, kc::ErrorKind::NoEntry);
}

TEST_F(DirectoryKeychainTest, MissingRootIsNoAccessForReadAndWrite)
{
    // A missing root gives NoAccess, unlike a missing item, which gives NoEntry.
    const fs::path missing = root / "absent";
    const auto read = open(missing)->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, kc::ErrorKind::NoAccess);
    EXPECT_TRUE(read.error().message.starts_with("Couldn't access platform secure storage: ")) << read.error().message;

    const auto write = open(missing)->set_password("x");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind, kc::ErrorKind::NoAccess);
    // The failed set must not create the root.
    EXPECT_FALSE(fs::exists(missing));

    // A root that is a regular file is also NoAccess.
    write_file(root / "file", "x");
    const auto root_is_file = open(root / "file")->get_password();
    ASSERT_FALSE(root_is_file);
    EXPECT_EQ(root_is_file.error().kind, kc::ErrorKind::NoAccess);
}

TEST_F(DirectoryKeychainTest, BytesThatAreNotUtf8)
{
    // The item is planted directly, so set_password's check is bypassed and only the read can
    // refuse it.
    write_file(root / service / account, "ab\xff");
    const auto read = open(root)->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "Data is not UTF-8 encoded");

    // Setting such bytes is refused and leaves the item as it was.
    ASSERT_TRUE(open(root)->set_password("kept"));
    // "\xc0\xaf" is an overlong encoding, so the set is refused and the file keeps "kept".
    const auto write = open(root)->set_password("\xc0\xaf");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind, kc::ErrorKind::NotUtf8);
    EXPECT_EQ(file_bytes(root / service / account), "kept");
}

TEST_F(DirectoryKeychainTest, EmptyAndNulBearingTextsRoundTrip)
{
    ASSERT_TRUE(open(root)->set_password(""));
    EXPECT_EQ(open(root)->get_password(), "");
    // The length is given explicitly; the char-pointer constructor would stop at the NUL.
    const std::string with_nul("a\0b", 3);
    ASSERT_TRUE(open(root)->set_password(with_nul));
    EXPECT_EQ(open(root)->get_password(), with_nul);
}

TEST_F(DirectoryKeychainTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    // Each bad name is tried both as service and as account, 16 calls in all. root/inner stays
    // empty afterwards, so no refused name created anything.
    kc::DirectoryKeychain keychain(root / "inner");
    fs::create_directory(root / "inner");
    for (const std::string& bad :
         std::initializer_list<std::string>{"", ".", "..", "a/b", "/abs", "../x", std::string("a\0b", 3), "\xff"}) {
        for (const auto& [s, a] : {std::pair{bad, std::string(account)}, std::pair{std::string(service), bad}}) {
            const auto entry = keychain.open_entry(s, a);
            ASSERT_FALSE(entry) << testing::PrintToString(bad);
            EXPECT_EQ(entry.error().kind, kc::ErrorKind::PlatformFailure);
            EXPECT_TRUE(entry.error().message.starts_with("Platform secure storage failure: "));
        }
    }
    EXPECT_TRUE(fs::is_empty(root / "inner"));
    // Dots inside a name are harmless.
    EXPECT_TRUE(keychain.open_entry("..keys", "a..b"));
}

TEST_F(DirectoryKeychainTest, UnreadableItemIsPlatformFailure)
{
    // A folder at the item's path is neither NoEntry nor NoAccess: both read and write report
    // PlatformFailure.
    fs::create_directories(root / service / account); // a folder where the file should be
    const auto read = open(root)->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, kc::ErrorKind::PlatformFailure);
    const auto write = open(root)->set_password("x");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind, kc::ErrorKind::PlatformFailure);
}

} // namespace
