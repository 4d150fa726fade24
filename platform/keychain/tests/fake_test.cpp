/*
 * Tests FakeKeychain through the same Entry interface the real backends offer. Entries opened on
 * one keychain share its stored values, so a set through one entry is seen by another and by
 * item(). Injected failures are scoped by operation and, when an account is given, by account;
 * clear_failures lifts them from entries that are already open. calls() records only the
 * operations that reach the fake, in order.
 */
#include "platform/keychain/fake.hpp"

#include <gtest/gtest.h>

namespace kc = platform::keychain;
using Operation = kc::FakeKeychain::Operation;
using Call = kc::FakeKeychain::Call;

namespace {

std::unique_ptr<kc::Entry> open(kc::FakeKeychain& keychain, std::string_view account)
{
    auto entry = keychain.open_entry("svc", account);
    EXPECT_TRUE(entry) << entry.error().message;
    return entry ? std::move(*entry) : nullptr;
}

TEST(FakeKeychain, StoresReplacesAndReadsBack)
{
    kc::FakeKeychain keychain;
    auto entry = open(keychain, "acct");
    // Before any set the item is absent, which gives the no-entry message.
    const auto missing = entry->get_password();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No matching entry found in secure storage");

    ASSERT_TRUE(entry->set_password("one"));
    // A second entry on the same key replaces the value the first entry then reads, since both use
    // the keychain's one map.
    ASSERT_TRUE(open(keychain, "acct")->set_password("two"));
    EXPECT_EQ(entry->get_password(), "two");
    EXPECT_EQ(keychain.item("svc", "acct"), "two");
    EXPECT_EQ(keychain.item_count(), 1u);

    keychain.remove_item("svc", "acct");
    // Removing through the keychain is seen by an entry that is already open.
    EXPECT_FALSE(entry->get_password());
}

TEST(FakeKeychain, RecordsEveryCallThatReachesIt)
{
    kc::FakeKeychain keychain;
    // Only the Get fails, and it is still recorded in calls().
    keychain.fail(Operation::Get, kc::no_access_error("locked"));
    auto entry = open(keychain, "a:owner");
    (void)entry->set_password("x");
    (void)entry->set_password("\xff"); // refused before it reaches the fake
    (void)entry->get_password();
    // Three calls, not four: the "\xff" set is refused before it reaches the fake and leaves no
    // record.
    const std::vector<Call> expected = {
        {Operation::Open, "svc", "a:owner"},
        {Operation::Set, "svc", "a:owner"},
        {Operation::Get, "svc", "a:owner"},
    };
    EXPECT_EQ(keychain.calls(), expected);
}

TEST(FakeKeychain, FailsOnDemandPerOperationAndAccount)
{
    kc::FakeKeychain keychain;
    // Each failure names an account, so the "fine" account below opens, sets and gets normally.
    keychain.fail(Operation::Open, kc::platform_failure_error("no handle"), "bad");
    keychain.fail(Operation::Set, kc::no_access_error("read-only"), "ro");
    keychain.fail(Operation::Get, kc::not_utf8_error(), "ro");

    const auto refused = keychain.open_entry("svc", "bad");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Platform secure storage failure: no handle");

    auto read_only = open(keychain, "ro");
    const auto set = read_only->set_password("x");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().message, "Couldn't access platform secure storage: read-only");
    EXPECT_FALSE(keychain.item("svc", "ro")); // a failed set stores nothing
    // The injected NotUtf8 comes back even though nothing is stored for "ro".
    EXPECT_EQ(read_only->get_password().error().kind, kc::ErrorKind::NotUtf8);

    // Other accounts are untouched by failures aimed at one.
    auto fine = open(keychain, "fine");
    ASSERT_TRUE(fine->set_password("y"));
    EXPECT_EQ(fine->get_password(), "y");

    // After clearing, the same already-open entry succeeds.
    keychain.clear_failures();
    ASSERT_TRUE(read_only->set_password("z"));
    EXPECT_EQ(read_only->get_password(), "z");
}

TEST(FakeKeychain, ItemPutByHandIsReadThroughTheUtf8Rule)
{
    kc::FakeKeychain keychain;
    // "\xc3" is a lead byte with no continuation. put_item stores it as given and the read refuses
    // it; adding "\xa9" completes é, which reads back.
    keychain.put_item("svc", "acct", "\xc3");
    EXPECT_EQ(open(keychain, "acct")->get_password().error().message, "Data is not UTF-8 encoded");
    keychain.put_item("svc", "acct", "\xc3\xa9");
    EXPECT_EQ(open(keychain, "acct")->get_password(), "\xc3\xa9");
}

} // namespace
