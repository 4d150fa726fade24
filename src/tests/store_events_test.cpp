/*
 * Checks that store_failure turns each pair of store and failed step into exactly one error line
 * in the log and a storage failure whose message names the file and the step. A table of expected
 * log targets, event codes and messages drives the first test. The second test checks that a cause
 * containing brace sequences comes through literally, both in the returned message and in the log
 * line. A LogMark per case limits the captured log to the lines written after it was taken.
 */
#include "store_events.hpp"

#include "engine_test_support.hpp"

#include <gtest/gtest.h>

using namespace desktop;
using engine_test::LogMark;

namespace {

// One expected outcome: the store and step passed to store_failure, the log target and event code
// its line must carry, and the exact message of the returned error.
struct EventCase {
    StoreId store;
    StoreStep step;
    const char* target;
    const char* code;
    const char* message;  // with the account "acct" and the cause "the cause" filled in
};

// Log targets, one per store; each case names the one its line must end with.
constexpr const char* IDENTITY = "orveldeveloper_desktop::identity";
constexpr const char* APPS = "orveldeveloper_desktop::apps";
constexpr const char* GRANTS = "orveldeveloper_desktop::grants";

// Twenty-one cases: nine for identity, which alone has the three keychain steps, and six each for
// apps and grants. Only the keychain messages contain the account; the other messages leave it
// out.
const EventCase EVENT_CASES[] = {
    {StoreId::Identity, StoreStep::CreateDir, IDENTITY, "identity.create_dir_failed",
     "could not create app data directory: the cause"},
    {StoreId::Identity, StoreStep::Read, IDENTITY, "identity.read_failed", "could not read identity.json: the cause"},
    {StoreId::Identity, StoreStep::Parse, IDENTITY, "identity.parse_failed", "identity.json is corrupt: the cause"},
    {StoreId::Identity, StoreStep::Serialise, IDENTITY, "identity.serialise_failed",
     "could not serialise a fresh identity: the cause"},
    {StoreId::Identity, StoreStep::Write, IDENTITY, "identity.write_failed", "could not write identity.json: the cause"},
    {StoreId::Identity, StoreStep::Rename, IDENTITY, "identity.rename_failed",
     "could not finalise identity.json: the cause"},
    {StoreId::Identity, StoreStep::KeyringEntry, IDENTITY, "identity.keyring_entry_failed",
     "could not open OS keychain entry acct: the cause"},
    {StoreId::Identity, StoreStep::KeyringSet, IDENTITY, "identity.keyring_set_failed",
     "could not write OS keychain entry acct: the cause"},
    {StoreId::Identity, StoreStep::KeyringGet, IDENTITY, "identity.keyring_get_failed",
     "identity.json exists but the OS keychain entry acct is missing or unreadable (the cause); the operator "
     "identity is unrecoverable without it"},
    {StoreId::Apps, StoreStep::CreateDir, APPS, "apps.create_dir_failed", "could not create app data directory: the cause"},
    {StoreId::Apps, StoreStep::Read, APPS, "apps.read_failed", "could not read apps.json: the cause"},
    {StoreId::Apps, StoreStep::Parse, APPS, "apps.parse_failed", "apps.json is corrupt: the cause"},
    {StoreId::Apps, StoreStep::Serialise, APPS, "apps.serialise_failed", "could not serialise apps.json: the cause"},
    {StoreId::Apps, StoreStep::Write, APPS, "apps.write_failed", "could not write apps.json: the cause"},
    {StoreId::Apps, StoreStep::Rename, APPS, "apps.rename_failed", "could not finalise apps.json: the cause"},
    {StoreId::Grants, StoreStep::CreateDir, GRANTS, "grants.create_dir_failed",
     "could not create app data directory: the cause"},
    {StoreId::Grants, StoreStep::Read, GRANTS, "grants.read_failed", "could not read grants.json: the cause"},
    {StoreId::Grants, StoreStep::Parse, GRANTS, "grants.parse_failed", "grants.json is corrupt: the cause"},
    {StoreId::Grants, StoreStep::Serialise, GRANTS, "grants.serialise_failed",
     "could not serialise grants.json: the cause"},
    {StoreId::Grants, StoreStep::Write, GRANTS, "grants.write_failed", "could not write grants.json: the cause"},
    {StoreId::Grants, StoreStep::Rename, GRANTS, "grants.rename_failed", "could not finalise grants.json: the cause"},
};

} // namespace

TEST(StoreEvents, EachFailureLogsOneErrorLineAndReturnsItsText)
{
    for (const EventCase& c : EVENT_CASES) {
        SCOPED_TRACE(c.code);
        // A fresh mark for each case, so the count of one line covers only this call.
        LogMark log;
        // The account is passed for every case, including those whose message does not use it.
        const DesktopError error = store_failure(c.store, c.step, "the cause", "acct");
        EXPECT_EQ(error, storage_failure(c.message));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // Only the end of the line is compared, against the tail event_line_tail builds from the
        // target, the code and the cause.
        EXPECT_TRUE(lines[0].ends_with(engine_test::event_line_tail(c.target, c.code, "the cause"))) << lines[0];
    }
}

// A cause is data, never a format string, and is written as it stands.
TEST(StoreEvents, CauseWithBracesIsCopiedUnchanged)
{
    LogMark log;
    // Used as a format pattern, these braces would be replaced or rejected by fmt; here the
    // message prefix must be followed by the cause character for character.
    const DesktopError error = store_failure(StoreId::Apps, StoreStep::Parse, "unknown field `{}` at {0}");
    EXPECT_EQ(error.message, "apps.json is corrupt: unknown field `{}` at {0}");
    ASSERT_EQ(log.lines().size(), 1u);
    // The log line ends with the event code and error= followed by the same literal cause.
    EXPECT_TRUE(log.lines()[0].ends_with(" apps.parse_failed error=unknown field `{}` at {0}"));
}
