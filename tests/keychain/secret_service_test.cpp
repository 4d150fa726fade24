// Runs only inside run_in_keyring.sh: a private session bus with an unlocked, throw-away login keyring.
#include "platform/keychain/secret_service.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace kc = platform::keychain;

namespace {

// Every item these tests write or look up carries this value as its "service" attribute, so
// secret-tool and the keychain address the same items by service plus account.
constexpr const char* service = "com.orvel.test.keychain";

// The standard output of a shell command; the commands here are fixed texts.
std::string run(const std::string& command)
{
    // The pipe is read in 256-byte chunks until fread returns 0; a failed popen yields an empty
    // string and the status from pclose is dropped, so a failing command shows only as missing
    // output.
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

std::string lookup_with_secret_tool(const std::string& account)
{
    // The tests compare this output byte for byte with the stored text, so it must carry the
    // secret alone.
    return run(std::string("secret-tool lookup service ") + service + " account '" + account + "'");
}

// Stores the bytes that printf makes of format, as another program would.
void store_with_secret_tool(const std::string& account, const std::string& format)
{
    // printf interprets backslash escapes in format, so the C++ text "ab\\377" reaches the shell
    // as ab\377 and printf writes the three bytes a, b and octal 377.
    run("printf '" + format + "' | secret-tool store --label=test service " + service + " account '" + account + "'");
}

// secret-tool lists each item it finds under a line "[<item path>]".
int items_found_by_secret_tool(const std::string& account)
{
    // Standard error is discarded so that only the listing is parsed; attribute lines under an
    // item do not start with "[", so two items give exactly two counted lines.
    std::istringstream listing(
        run(std::string("secret-tool search --all service ") + service + " account '" + account + "' 2>/dev/null"));
    int items = 0;
    for (std::string line; std::getline(listing, line);)
        items += line.starts_with("[") ? 1 : 0;
    return items;
}

std::unique_ptr<kc::Entry> open(const std::string& account)
{
    // One keychain is made on the first call and shared by every test, while each call opens a
    // fresh entry, so nothing an entry holds carries over from a set to the following get.
    static const auto keychain = kc::make_secret_service_keychain();
    auto entry = keychain->open_entry(service, account);
    // EXPECT rather than ASSERT because gtest's fatal assertions need a void function; on failure
    // the caller gets nullptr.
    EXPECT_TRUE(entry) << entry.error().message;
    return entry ? std::move(*entry) : nullptr;
}

TEST(SecretService, StoresReplacesAndReadsBack)
{
    const std::string account = "5f0c1d2e-3a4b-4c5d-8e6f-708192a3b4c5:signing-authority";
    ASSERT_TRUE(open(account)->set_password("first text"));
    EXPECT_EQ(open(account)->get_password(), "first text");

    // A second set through a fresh entry replaces the text of the one item.
    const auto replaced = open(account)->set_password("second text");
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(open(account)->get_password(), "second text");
    // Counting through secret-tool checks, independently of the keychain code, that the second set
    // replaced the item instead of adding another one.
    EXPECT_EQ(items_found_by_secret_tool(account), 1);
    EXPECT_EQ(lookup_with_secret_tool(account), "second text");
}

TEST(SecretService, MissingItemIsNoEntry)
{
    // The keyring is throw-away and nothing ever writes this account, so the lookup must come back
    // empty.
    const auto read = open("no-such-account:owner")->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "No matching entry found in secure storage");
}

TEST(SecretService, ItemWrittenByAnotherToolIsTheSameItem)
{
    const std::string account = "written-elsewhere:owner";
    store_with_secret_tool(account, "from the tool");
    EXPECT_EQ(open(account)->get_password(), "from the tool");

    // Writing over an item another program created must leave a single item with these attributes.
    ASSERT_TRUE(open(account)->set_password("from us"));
    EXPECT_EQ(open(account)->get_password(), "from us");
    EXPECT_EQ(items_found_by_secret_tool(account), 1);
}

TEST(SecretService, BytesThatAreNotUtf8)
{
    const std::string account = "binary:owner";
    // Byte 0xFF never occurs in UTF-8, so reading this item has to fail instead of returning the
    // raw bytes.
    store_with_secret_tool(account, "ab\\377");
    const auto read = open(account)->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "Data is not UTF-8 encoded");
}

TEST(SecretService, EmptyAndNulBearingTextsRoundTrip)
{
    // The explicit length keeps the embedded NUL, which a plain literal would end the string at,
    // giving a three-byte text.
    const std::string with_nul("a\0b", 3);
    // Both texts use the same account, so the second pass also replaces an item that holds an
    // empty text.
    for (const std::string& text : {std::string(), with_nul}) {
        ASSERT_TRUE(open("texts:owner")->set_password(text));
        EXPECT_EQ(open("texts:owner")->get_password(), text);
    }
}

TEST(SecretServiceLocked, LockedItemIsNoAccess)
{
    const std::string account = "locked:owner";
    // The item is stored while the keyring is still unlocked, so the read and replace below meet
    // an item that exists.
    ASSERT_TRUE(open(account)->set_password("kept"));
    // No prompter can be shown here (no display), so the keyring stays locked.
    run("dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null");
    const auto read = open(account)->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, kc::ErrorKind::NoAccess) << read.error().message;
    const auto replace = open(account)->set_password("lost");
    ASSERT_FALSE(replace);
    EXPECT_EQ(replace.error().kind, kc::ErrorKind::NoAccess) << replace.error().message;
    // A new account checks adding an item under the lock as well as reading and changing an
    // existing one.
    const auto add = open("new:owner")->set_password("x");
    ASSERT_FALSE(add);
    EXPECT_EQ(add.error().kind, kc::ErrorKind::NoAccess) << add.error().message;
}

TEST(SecretServiceUnreachable, EveryCallIsNoAccess)
{
    // This case passes only when no secret service answers; opening the entry is still expected to
    // succeed, and the failure appears at the first call.
    auto entry = open("any:owner");
    const auto read = entry->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, kc::ErrorKind::NoAccess) << read.error().message;
    EXPECT_TRUE(read.error().message.starts_with("Couldn't access platform secure storage: "));
    const auto write = entry->set_password("x");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind, kc::ErrorKind::NoAccess) << write.error().message;
}

} // namespace
