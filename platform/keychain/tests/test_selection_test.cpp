/*
 * Checks that make_test_keychain picks the directory backend only when the variable holds a
 * non-empty value. The variable's earlier value is restored at the end.
 */
#include "platform/keychain/directory.hpp"
#include "platform/keychain/test_selection.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kc = platform::keychain;

namespace {

bool is_directory_backend(const std::unique_ptr<kc::Keychain>& keychain)
{
    return dynamic_cast<kc::DirectoryKeychain*>(keychain.get()) != nullptr;
}

TEST(TestKeychainSelection, DirectoryWhenTheVariableNamesAFolder)
{
    // The value is copied into a std::string because setenv can invalidate the pointer getenv
    // returned.
    const char* saved = std::getenv(kc::test_keychain_dir_variable);
    const std::string restore = saved ? saved : "";

    ::setenv(kc::test_keychain_dir_variable, "/nonexistent/keychain", 1);
    const auto directory = kc::make_test_keychain();
    // dynamic_cast identifies the backend by its type.
    EXPECT_TRUE(is_directory_backend(directory));
    // The folder named is the root: it does not exist, so reading cannot reach it.
    const auto read = (*directory->open_entry("s", "a"))->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, kc::ErrorKind::NoAccess);

    ::setenv(kc::test_keychain_dir_variable, "", 1);
    EXPECT_FALSE(is_directory_backend(kc::make_test_keychain()));
    ::unsetenv(kc::test_keychain_dir_variable);
    EXPECT_FALSE(is_directory_backend(kc::make_test_keychain()));

    // When the variable was unset at the start, the unsetenv above already left it that way.
    if (saved)
        ::setenv(kc::test_keychain_dir_variable, restore.c_str(), 1);
}

} // namespace
