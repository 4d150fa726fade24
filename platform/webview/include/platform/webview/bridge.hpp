// The native side of the command bridge, the parts that need no window: who may call, what a request
// carries, and how an answer goes back.
//
// The page POSTs to ipc://localhost/<command, percent-encoded> (or http://ipc.localhost/<command>) a
// JSON argument object (Content-Type application/json) or raw bytes (application/octet-stream). The
// answer is status 200 with the result's JSON text, or 400 with the rejection value as JSON. Only
// requests whose Origin is the page origin are answered; anything else is refused with 403 and no
// command runs. Pure functions, any thread.
#pragma once

#include "platform/webview/command.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform::webview {

// "%41" becomes "A"; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// True only for exactly the page origin; a missing Origin header is refused.
bool bridge_origin_allowed(std::optional<std::string_view> origin);

// The command named by the request path ("/plugin%3Aapp%7Cname" is "plugin:app|name").
std::string bridge_command(std::string_view path);

// The payload: raw bytes for application/octet-stream, else the body parsed as JSON; the failure text
// when it is not JSON.
std::expected<Payload, std::string> bridge_payload(std::string_view content_type, std::string_view body);

struct BridgeResponse {
    int status = 200;
    std::string body;  // JSON text
};

BridgeResponse bridge_response(const Answer& answer);

// The refusal of a request from another origin; no command has run.
BridgeResponse bridge_refusal();

} // namespace platform::webview
