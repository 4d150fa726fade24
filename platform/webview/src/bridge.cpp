/*
 * Turns a request on the IPC bridge into a command call and back. The origin is checked against
 * the page origin, and the command name is the percent-decoded path. The body becomes JSON or raw
 * bytes by content type, and an answer becomes a status and a body. Answers, rejections and
 * refusals all write their bodies through rejection_text or the answer text.
 */
#include "platform/webview/bridge.hpp"

#include "platform/webview/config.hpp"

#include <fmt/format.h>

namespace platform::webview {

namespace {

// -1 marks a non-hex character, so percent_decode keeps the '%' as written.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it. So "100%" and "%zz" are copied unchanged rather
        // than rejected.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_digit(text[i + 1]);
            int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // Decoded bytes can be any value, including '/' or NUL. For example, "%3A" is
                // 3*16+10 = 58, which is ':'.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Exact comparison: a trailing slash, a port, different case or a missing Origin all fail.
bool bridge_origin_allowed(std::optional<std::string_view> origin) { return origin && *origin == PAGE_ORIGIN; }

std::string bridge_command(std::string_view path)
{
    if (path.starts_with('/'))
        path.remove_prefix(1);
    return percent_decode(path);
}

std::expected<Payload, std::string> bridge_payload(std::string_view content_type, std::string_view body)
{
    // A prefix test, so parameters after the type still match. Any other content type, including
    // an empty one, is parsed as JSON.
    if (content_type.starts_with("application/octet-stream"))
        return Payload(Bytes(body.begin(), body.end()));
    // Parsing without exceptions: a malformed body comes back as a discarded value instead of
    // throwing.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded())
        return std::unexpected(std::string("the IPC request body is not JSON"));
    return Payload(std::move(value));
}

BridgeResponse bridge_response(const Answer& answer)
{
    if (answer)
        return {200, *answer};
    return {400, rejection_text(answer.error())};
}

BridgeResponse bridge_refusal()
{
    return {403, rejection_text(nlohmann::json(fmt::format("IPC requests are answered only from {}", PAGE_ORIGIN)))};
}

} // namespace platform::webview
