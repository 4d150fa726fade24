/*
 * Routes a decoded call to its answer and writes rejection bodies. answer_call checks plug-in
 * names against the window's permission set before running them. Every other name goes to the
 * application handler, and a call it declines becomes a not-found rejection. compact_json writes
 * what dump() writes but keeps its own stack in a vector, so a payload nested to any depth cannot
 * overflow the call stack.
 */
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
    // Plug-in names never reach the application handler, even when they are refused.
    if (call.command.starts_with(PLUGIN_PREFIX)) {
        if (!plugin_command_allowed(window_label, call.command))
            return reject(not_allowed_by_acl_text(call.command));
        return plugins(call);
    }
    // The handler declines with nullopt. Any answer it returns, rejection included, is passed
    // through unchanged.
    if (std::optional<Answer> answer = handler(call))
        return std::move(*answer);
    return reject(command_not_found_text(call.command));
}

const nlohmann::json* payload_member(const Payload& payload, std::string_view key)
{
    // Raw-byte payloads and non-object JSON have no members. The result points into the payload
    // and is valid only while the payload is.
    const nlohmann::json* object = std::get_if<nlohmann::json>(&payload);
    if (object == nullptr || !object->is_object())
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

std::string compact_json(const nlohmann::json& value)
{
    using nlohmann::json;
    // Scalars use dump itself, so numbers and escapes match it exactly. Invalid UTF-8 is replaced
    // with U+FFFD instead of throwing.
    const auto scalar_text = [](const json& scalar) { return scalar.dump(-1, ' ', false, json::error_handler_t::replace); };
    // The arrays and objects entered and not yet closed, each with the next element to write.
    struct Open {
        const json* container;
        json::const_iterator next;
    };
    std::vector<Open> open;
    std::string out;
    // current is a value waiting to be written. After writing it, the loop either closes the
    // innermost open container or moves on to its next element.
    const json* current = &value;
    for (;;) {
        if (current != nullptr) {
            if (current->is_structured()) {
                out += current->is_array() ? '[' : '{';
                open.push_back({current, current->cbegin()});
            } else {
                out += scalar_text(*current);
            }
            current = nullptr;
        }
        if (open.empty())
            return out;
        Open& top = open.back();
        // An exhausted container is closed and the parent resumes, because its iterator already
        // points past this child.
        if (top.next == top.container->cend()) {
            out += top.container->is_array() ? ']' : '}';
            open.pop_back();
            continue;
        }
        // A comma goes before every element but the first. For example, [1,{}] is written as '[',
        // '1', ',', '{', '}', ']'.
        if (top.next != top.container->cbegin())
            out += ',';
        if (top.container->is_object()) {
            // Object keys go through scalar_text as JSON strings, so they are quoted and escaped
            // like any string value.
            out += scalar_text(json(top.next.key()));
            out += ':';
        }
        current = &*top.next;
        // The iterator advances before descending, so when the child closes the parent continues
        // with its next element.
        ++top.next;
    }
}

std::string rejection_text(const nlohmann::json& value) { return compact_json(value); }

} // namespace platform::webview
