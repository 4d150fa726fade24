/*
 * Tests command routing, the main window's plug-in permission set, the state registry, the setup
 * hook's stop message and the compact JSON writer. Decider wraps answer_call with a handler and a
 * plug-in runner that count their calls, so each test can see which path a command took.
 */
#include "platform/webview/command.hpp"
#include "platform/webview/permissions.hpp"
#include "platform/webview/setup_hook.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace platform::webview;

namespace {

// A plain state type used to check registration by type.
struct Counter {
    int value = 0;
};

// Answers "ping", declines everything else; plug-ins answer with their own name.
struct Decider {
    StateRegistry state;
    // The payload is an empty object; every decision in these tests rests on the command name.
    Payload payload = nlohmann::json::object();
    int handled = 0;
    int plugins_run = 0;

    // Defaults to the main window; passing another label checks that permissions depend on the
    // window.
    Answer ask(std::string_view command, std::string_view window = MAIN_WINDOW)
    {
        const Call call{command, payload, state};
        return answer_call(
            call, window,
            [this](const Call& c) -> std::optional<Answer> {
                if (c.command != "ping")
                    return std::nullopt;
                ++handled;
                return Answer("\"pong\"");
            },
            [this](const Call& c) -> Answer {
                ++plugins_run;
                // The runner answers with the command name, so a result equal to the name shows
                // that the plug-in path ran.
                return std::string(c.command);
            });
    }
};

TEST(PermissionSet, HoldsTheDefaultSetsOfElevenPlugins)
{
    std::set<std::string_view> plugins;
    // Every entry has the form plugin:<name>|<command>. The plug-in names collected must be
    // exactly the eleven listed.
    for (std::string_view name : MAIN_WINDOW_PLUGIN_COMMANDS) {
        ASSERT_TRUE(name.starts_with(PLUGIN_PREFIX)) << name;
        const std::size_t bar = name.find('|');
        ASSERT_NE(bar, std::string_view::npos) << name;
        plugins.insert(name.substr(PLUGIN_PREFIX.size(), bar - PLUGIN_PREFIX.size()));
    }
    EXPECT_EQ(plugins, (std::set<std::string_view>{"app", "dialog", "event", "image", "menu", "opener", "path",
                                                     "resources", "tray", "webview", "window"}));
}

TEST(PermissionSet, AllowsQueriesAndRefusesWhatChangesTheWindow)
{
    for (std::string_view allowed : {"plugin:window|title", "plugin:window|internal_toggle_maximize",
                                     "plugin:opener|open_url", "plugin:dialog|message", "plugin:app|version",
                                     "plugin:resources|close", "plugin:tray|set_visible"})
        EXPECT_TRUE(plugin_command_allowed(MAIN_WINDOW, allowed)) << allowed;
    // Commands that change things are refused, and matching is exact: different case, a trailing
    // space, a bare prefix and "" all fail.
    for (std::string_view refused : {"plugin:window|set_title", "plugin:window|close", "plugin:opener|open_path",
                                     "plugin:app|app_hide", "plugin:dialog|confirm", "plugin:window|Title",
                                     "plugin:window|title ", "plugin:window", "plugin:", ""})
        EXPECT_FALSE(plugin_command_allowed(MAIN_WINDOW, refused)) << refused;
    // Another window label gets nothing, even a command the main window may run.
    EXPECT_FALSE(plugin_command_allowed("other", "plugin:window|title"));
}

TEST(AnswerCall, PluginNamesAreDecidedByThePermissionSetFirst)
{
    Decider decider;
    EXPECT_EQ(decider.ask("plugin:window|title"), Answer("plugin:window|title"));
    EXPECT_EQ(decider.ask("plugin:window|set_title"),
              reject("Command plugin:window|set_title not allowed by ACL"));
    EXPECT_EQ(decider.ask("plugin:window|title", "settings"),
              reject("Command plugin:window|title not allowed by ACL"));
    // Only the allowed call reached the runner, and no plug-in name reached the handler.
    EXPECT_EQ(decider.plugins_run, 1);
    EXPECT_EQ(decider.handled, 0);
}

TEST(AnswerCall, OtherNamesGoToTheHandlerAndDeclinedOnesAreNotFound)
{
    Decider decider;
    EXPECT_EQ(decider.ask("ping"), Answer("\"pong\""));
    EXPECT_EQ(decider.ask("Ping"), reject("Command Ping not found"));
    // Names are not trimmed, so the message keeps both spaces.
    EXPECT_EQ(decider.ask("ping "), reject("Command ping  not found"));
    EXPECT_EQ(decider.handled, 1);
    EXPECT_EQ(decider.plugins_run, 0);
}

TEST(StateRegistry, FindsTheValueByTypeAndKeepsTheFirst)
{
    StateRegistry state;
    EXPECT_EQ(state.get<Counter>(), nullptr);
    EXPECT_TRUE(state.manage(std::make_unique<Counter>(Counter{1})));
    // The second registration is refused and its value destroyed; the first stays in place.
    EXPECT_FALSE(state.manage(std::make_unique<Counter>(Counter{2})));
    ASSERT_NE(state.get<Counter>(), nullptr);
    EXPECT_EQ(state.get<Counter>()->value, 1);
    // Lookup is by exact type, so an unregistered type gives nullptr.
    EXPECT_EQ(state.get<int>(), nullptr);
}

TEST(SetupHook, FailureBecomesTheStopMessage)
{
    StateRegistry state;
    std::string seen;
    const SetupHook failing = [&seen](std::string_view id, StateRegistry&) -> std::expected<void, std::string> {
        seen = id;
        return std::unexpected("[invalid] no");
    };
    EXPECT_EQ(run_setup_hook(failing, "com.example.app", state),
              std::unexpected("Failed to setup app: error encountered during setup hook: [invalid] no"));
    // The hook receives the identifier exactly as passed to run_setup_hook.
    EXPECT_EQ(seen, "com.example.app");

    const SetupHook registering = [](std::string_view, StateRegistry& s) -> std::expected<void, std::string> {
        s.manage(std::make_unique<Counter>(Counter{7}));
        return {};
    };
    // The same registry goes to the second hook, which registers into it.
    EXPECT_TRUE(run_setup_hook(registering, "com.example.app", state));
    EXPECT_EQ(state.get<Counter>()->value, 7);
}

TEST(RejectionText, IsCompactAndNeverFails)
{
    EXPECT_EQ(rejection_text(nlohmann::json::object({{"kind", "invalid"}, {"message", "a/é\n"}})),
              "{\"kind\":\"invalid\",\"message\":\"a/é\\n\"}");
    // An invalid UTF-8 byte becomes U+FFFD, written as EF BF BD, instead of raising an exception.
    EXPECT_EQ(rejection_text(nlohmann::json(std::string("bad \xff byte"))), "\"bad \xEF\xBF\xBD byte\"");
}

// A value from the page may nest to any depth: nothing that reads or writes it may recurse.
nlohmann::json nested_arrays(std::size_t depth)
{
    // depth opening brackets then depth closing ones; for example, depth 2 gives [[]].
    return nlohmann::json::parse(std::string(depth, '[') + std::string(depth, ']'));
}

TEST(CompactJson, WritesWhatDumpWritesWithoutRecursion)
{
    // Edge scalars include negative zero, the largest unsigned and smallest signed 64-bit values,
    // a float with a zero fraction, a small exponent and escaped characters.
    for (const char* text : {"null", "true", "-0", "18446744073709551615", "-9223372036854775808", "3600.0",
                             "1e-7", "\"a\\u0000\\n\\\"/é\"", "[]", "{}", "[[],{}]",
                             "{\"b\":[1,{\"a\":null}],\"a\":{\"c\":[true,\"x\"]},\"\":0}"}) {
        const nlohmann::json value = nlohmann::json::parse(text);
        EXPECT_EQ(compact_json(value), value.dump()) << text;
    }
    // With 200000 levels, the open containers live in compact_json's vector, so depth costs heap
    // memory rather than call stack.
    constexpr std::size_t depth = 200'000;
    EXPECT_EQ(compact_json(nested_arrays(depth)), std::string(depth, '[') + std::string(depth, ']'));
}

TEST(PayloadMember, FindsTheMemberInPlace)
{
    Payload payload = nlohmann::json{{"name", "x"}};
    std::get<nlohmann::json>(payload)["deep"] = nested_arrays(200'000);  // moved in, never copied
    const nlohmann::json& object = std::get<nlohmann::json>(payload);
    // The returned pointer is the member inside the payload itself, not a copy.
    EXPECT_EQ(payload_member(payload, "deep"), &object["deep"]);
    EXPECT_EQ(payload_member(payload, "name"), &object["name"]);
    EXPECT_EQ(payload_member(payload, "other"), nullptr);
    // Non-object JSON and raw bytes have no members, so both give nullptr.
    EXPECT_EQ(payload_member(Payload(nlohmann::json::array({1})), "name"), nullptr);
    EXPECT_EQ(payload_member(Payload(Bytes{1, 2}), "name"), nullptr);
}

} // namespace
