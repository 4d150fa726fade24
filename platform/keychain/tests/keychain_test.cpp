/*
 * Checks the shared error builders' exact texts and kinds, is_utf8 against well-formed and
 * malformed byte sequences, and check_entry_names against names holding a NUL or invalid UTF-8. An
 * empty detail still gives the right kind.
 */
#include "platform/keychain/keychain.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kc = platform::keychain;

TEST(KeychainCauseTexts, AreTheSystemsOwn)
{
    EXPECT_EQ(kc::no_entry_error().message, "No matching entry found in secure storage");
    EXPECT_EQ(kc::no_access_error("locked").message, "Couldn't access platform secure storage: locked");
    EXPECT_EQ(kc::not_utf8_error().message, "Data is not UTF-8 encoded");
    EXPECT_EQ(kc::platform_failure_error("x").message, "Platform secure storage failure: x");
    EXPECT_EQ(kc::no_access_error("").kind, kc::ErrorKind::NoAccess);
    EXPECT_EQ(kc::platform_failure_error("").kind, kc::ErrorKind::PlatformFailure);
}

TEST(KeychainUtf8, AcceptsWellFormedAndRefusesTheRest)
{
    // The refused cases cover a lone continuation byte, a cut-short sequence, a bad continuation,
    // two- and three-byte overlong forms, a surrogate, a code point above U+10FFFF and a five-byte
    // lead. U+10FFFF, the highest code point, is accepted.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"0123abcdef", true},
        {std::string("a\0b", 3), true}, // NUL is a character like any other
        {"\xc3\xa9", true},             // é
        {"\xe2\x82\xac", true},         // €
        {"\xf0\x9f\x94\x91", true},     // U+1F511
        {"\xf4\x8f\xbf\xbf", true},     // U+10FFFF
        {"\xff", false},
        {"\x80", false},                // continuation without a lead
        {"a\xc3", false},               // cut short
        {"\xc3\x28", false},            // bad continuation
        {"\xc0\xaf", false},            // overlong "/"
        {"\xe0\x80\xaf", false},        // overlong, three bytes
        {"\xed\xa0\x80", false},        // surrogate U+D800
        {"\xf4\x90\x80\x80", false},    // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},
    };
    // PrintToString labels a failing case with its bytes.
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(kc::is_utf8(bytes), valid) << testing::PrintToString(bytes);
}

TEST(KeychainEntryNames, RefusesNamesNoBackendCanAddress)
{
    EXPECT_TRUE(kc::check_entry_names("com.example.keys", "0b8c6d7e-0000-4000-8000-000000000000:owner"));
    // A NUL is valid UTF-8 yet refused as a name, and "\xff" is refused as invalid UTF-8. Each is
    // tried as service and as account.
    for (const std::string& bad : {std::string("a\0b", 3), std::string("\xff")}) {
        for (const auto& [service, account] : {std::pair{bad, std::string("a")}, std::pair{std::string("s"), bad}}) {
            const auto checked = kc::check_entry_names(service, account);
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().kind, kc::ErrorKind::PlatformFailure);
            EXPECT_TRUE(checked.error().message.starts_with("Platform secure storage failure: "));
        }
    }
}
