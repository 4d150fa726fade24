// A command call from the page as the handler sees it, its answer, and how a call is decided.
//
// A call is a command name exactly as the page sent it, a payload (a JSON value, or raw bytes) and the
// state registry. An answer is resolved with the JSON text of a result, or rejected with a JSON value (a
// string, or an error object). Names beginning "plugin:" go to the plug-ins once the window's permission
// set allows them; every other name goes to the command handler, which answers it or declines it.
// Everything here runs on the thread that delivers the call; nothing here knows the console's commands.
#pragma once

#include "platform/webview/state_registry.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::webview {

using Bytes = std::vector<std::uint8_t>;

// The page sends a JSON object of arguments (objects keep their members sorted by name) or raw bytes.
using Payload = std::variant<nlohmann::json, Bytes>;

struct Call {
    std::string_view command;
    const Payload& payload;
    StateRegistry& state;
};

// Resolved: the compact JSON text of the result. Rejected (the error): the value the page receives.
using Answer = std::expected<std::string, nlohmann::json>;

// A rejection with a string value.
inline std::unexpected<nlohmann::json> reject(std::string text)
{
    return std::unexpected(nlohmann::json(std::move(text)));
}

// Answers the call, or gives nothing to decline a name it does not know.
using CommandHandler = std::function<std::optional<Answer>(const Call&)>;

// Runs a plug-in command that the permission set allowed.
using PluginRunner = std::function<Answer(const Call&)>;

inline constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// "Command {} not found": the answer to a name that the handler declined.
std::string command_not_found_text(std::string_view command);

// "Command {} not allowed by ACL": the answer to a plug-in command outside the window's permissions.
std::string not_allowed_by_acl_text(std::string_view command);

// The answer to a command whose state type was never registered.
std::string state_not_registered_text(std::string_view command);

// Decides one call from the window with this label: plug-in names by the permission set and then the
// plug-ins, every other name by the handler.
Answer answer_call(const Call& call, std::string_view window_label, const CommandHandler& handler,
                   const PluginRunner& plugins);

// The member named key of a JSON object payload, in place; nullptr when the payload is raw bytes or not
// an object, or has no such member. Arguments are read where they stand: copying a value from the page
// would recurse as deep as it nests.
const nlohmann::json* payload_member(const Payload& payload, std::string_view key);

// The compact JSON text of a value, byte for byte as nlohmann::json::dump(-1) writes it, but without
// recursion, so a value from the page may nest to any depth. Text that is not UTF-8 is written with
// replacement characters, so writing never fails.
std::string compact_json(const nlohmann::json& value);

// The JSON text of a rejection value (compact_json).
std::string rejection_text(const nlohmann::json& value);

} // namespace platform::webview
