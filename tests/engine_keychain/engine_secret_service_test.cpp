// Runs only inside run_in_keyring.sh: the start-up hook with the Secret Service keychain, read back and
// changed behind its back with secret-tool.
#include "identity.hpp"
#include "setup.hpp"

#include "engine_test_support.hpp"

#include "platform/keychain/secret_service.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The test's own environment, passed unchanged to each spawned tool, so secret-tool runs with the
// HOME set in the test below.
extern char** environ;

using namespace desktop;

namespace {

// The application identifier given to every load_desktop_state call, so the three starts share one
// data folder and one identity.
constexpr const char* APP_IDENTIFIER = "com.orvel.developer";

// The standard output of a program run with these arguments (no shell), and whether it exited with 0.
struct ToolResult {
    std::string output;
    bool succeeded = false;
};

// Arguments are taken by value because argv needs mutable char pointers into these strings. A
// failed pipe returns an empty output with succeeded false. Only standard output is captured;
// standard error stays the test's own.
ToolResult run_tool(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end is closed so
    // the child holds only the end it writes to.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ToolResult result;
    char buffer[256];
    // Reads until end of file. That comes only once every copy of the write end is closed, which
    // is why the parent closes its own copy just above. A read error also ends the loop.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    // succeeded stays false when the spawn failed or waitpid did not reap this child, and also for
    // any non-zero exit or an end by signal.
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid)
        result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

std::string account(const IdentityRecord& record, std::string_view role)
{
    return keychain_account(record.instance_id, role);
}

// On success the tool prints the stored secret on standard output. The third start relies on a
// failed lookup once the item has been cleared.
ToolResult lookup(const std::string& account_name)
{
    return run_tool({"secret-tool", "lookup", "service", std::string(KEYCHAIN_SERVICE), "account", account_name});
}

} // namespace

TEST(SecretServiceStartUp, FirstStartSecondStartAndDeletedItem)
{
    engine_test::TempFolder folder;
    engine_test::ScopedEnv home("HOME", folder.path().string());
    const auto keychain = platform::keychain::make_secret_service_keychain();

    // First start: two new items, each a 64-digit lower-case seed.
    auto first = load_desktop_state(APP_IDENTIFIER, *keychain);
    ASSERT_TRUE(first) << setup_error_text(first.error());
    const IdentityRecord& record = (*first)->identity.record;
    // regex_match must match the whole output, so a trailing newline or upper-case digit fails the
    // check.
    const std::regex seed_form("[0-9a-f]{64}");
    for (std::string_view role : {ROLE_SIGNING_AUTHORITY, ROLE_OWNER}) {
        SCOPED_TRACE(role);
        const ToolResult item = lookup(account(record, role));
        ASSERT_TRUE(item.succeeded);
        EXPECT_TRUE(std::regex_match(item.output, seed_form)) << item.output;
    }
    // The two roles must hold different seeds, not one seed stored twice.
    EXPECT_NE(lookup(account(record, ROLE_SIGNING_AUTHORITY)).output, lookup(account(record, ROLE_OWNER)).output);

    // Second start: the same identity, keys included.
    auto second = load_desktop_state(APP_IDENTIFIER, *keychain);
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

    // A deleted item ends start-up, and nothing is written in its place.
    const std::string signing_account = account(record, ROLE_SIGNING_AUTHORITY);
    ASSERT_TRUE(run_tool({"secret-tool", "clear", "service", std::string(KEYCHAIN_SERVICE), "account", signing_account})
                    .succeeded);
    // Taken before the third start, so that lines() below holds only what that start logs.
    engine_test::LogMark log;
    auto third = load_desktop_state(APP_IDENTIFIER, *keychain);
    ASSERT_FALSE(third);
    EXPECT_EQ(setup_error_text(third.error()),
              "[storage_failure] identity.json exists but the OS keychain entry " + signing_account +
                  " is missing or unreadable (No matching entry found in secure storage); the operator identity is "
                  "unrecoverable without it");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(engine_test::event_line_tail("orveldeveloper_desktop::identity",
                                                                "identity.keyring_get_failed",
                                                                "No matching entry found in secure storage")));
    // The cleared item is not written again, and the owner item is left as it was.
    EXPECT_FALSE(lookup(signing_account).succeeded);
    EXPECT_TRUE(lookup(account(record, ROLE_OWNER)).succeeded);
}
