#include "platform/webview/command.hpp"

#include "platform/webview/permissions.hpp"

#include <fmt/format.h>

namespace platform::webview {

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string not_allowed_by_acl_text(std::string_view command)
{
    return fmt::format("Command {} not allowed by ACL", command);
}

std::string state_not_registered_text(std::string_view command)
{
    return fmt::format("state not registered for command {}", command);
}

Answer answer_call(const Call& call, std::string_view window_label, const CommandHandler& handler,
                   const PluginRunner& plugins)
{
    if (call.command.starts_with(PLUGIN_PREFIX)) {
        if (!plugin_command_allowed(window_label, call.command))
            return reject(not_allowed_by_acl_text(call.command));
        return plugins(call);
    }
    if (std::optional<Answer> answer = handler(call))
        return std::move(*answer);
    return reject(command_not_found_text(call.command));
}

std::string rejection_text(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace platform::webview
