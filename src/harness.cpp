// The command harness: the console without a window, for tests that drive the real engine. Test support
// only; never installed.
//
// It starts as the console does (broken pipe ignored, the log from the environment, here on standard
// error, and the same start-up hook: the data folder from HOME, the keychain from make_test_keychain()),
// and stops as the console does when start-up fails. Then it answers each line of standard input with
// one line on standard output, in order, flushed at once:
//   request  {"cmd": "<name>", "args": <any JSON value>}   (no "args": an empty object)
//            {"cmd": "<name>", "bytes": "<base64>"}         (a raw-bytes payload)
//   answer   {"ok":<the result's JSON text, verbatim>}   or   {"err":<the rejection value>}
// "plugin:" names are decided by the main window's permission set; the allowed ones answer
// "<name> needs the window". A line that is not such a request is answered {"err":"invalid request: …"}
// and the harness goes on. End of input ends it with status 0.
#include "app_config.hpp"
#include "commands.hpp"
#include "fatal.hpp"
#include "logging.hpp"
#include "setup.hpp"

#include "platform/keychain/test_selection.hpp"
#include "platform/log/sink.hpp"
#include "platform/webview/command.hpp"
#include "platform/webview/permissions.hpp"
#include "platform/webview/setup_hook.hpp"

#include "orvelcore/json_reader.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

using nlohmann::json;
using platform::webview::Answer;
using platform::webview::Bytes;
using platform::webview::Call;
using platform::webview::Payload;

struct Request {
    std::string command;
    Payload payload;
};

int base64_digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// RFC 4648 Base64, standard alphabet, with its padding.
std::optional<Bytes> decode_base64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text.substr(0, text.size() - padding)) {
        const int digit = base64_digit(c);
        if (digit < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    return bytes;
}

std::string invalid_request(std::string_view why) { return fmt::format("invalid request: {}", why); }

std::expected<Request, std::string> parse_request(std::string_view line)
{
    // Our own reader first, for a message with the place of the fault.
    orvelcore::json::Reader syntax(line);
    auto checked = syntax.skip_value();
    if (checked)
        checked = syntax.end_document();
    if (!checked)
        return std::unexpected(invalid_request(orvelcore::json::read_error_text(checked.error())));
    json request = json::parse(line, nullptr, false);
    if (request.is_discarded())
        return std::unexpected(invalid_request("not valid JSON"));
    if (!request.is_object())
        return std::unexpected(invalid_request("expected an object with a \"cmd\" member"));
    for (const auto& member : request.items())
        if (member.key() != "cmd" && member.key() != "args" && member.key() != "bytes")
            return std::unexpected(invalid_request(fmt::format("unknown member \"{}\"", member.key())));
    const auto command = request.find("cmd");
    if (command == request.end() || !command->is_string())
        return std::unexpected(invalid_request("\"cmd\" must be a string"));
    const auto args = request.find("args");
    const auto bytes = request.find("bytes");
    if (args != request.end() && bytes != request.end())
        return std::unexpected(invalid_request("give \"args\" or \"bytes\", not both"));
    if (bytes != request.end()) {
        std::optional<Bytes> decoded;
        if (bytes->is_string())
            decoded = decode_base64(bytes->get_ref<const std::string&>());
        if (!decoded)
            return std::unexpected(invalid_request("\"bytes\" must be Base64 text"));
        return Request{command->get<std::string>(), std::move(*decoded)};
    }
    return Request{command->get<std::string>(), args != request.end() ? std::move(*args) : json::object()};
}

Answer needs_the_window(const Call& call)
{
    return platform::webview::reject(fmt::format("{} needs the window", call.command));
}

std::string answer_line(std::string_view line, platform::webview::StateRegistry& state)
{
    const auto request = parse_request(line);
    if (!request)
        return fmt::format("{{\"err\":{}}}\n", platform::webview::rejection_text(json(request.error())));
    const Call call{request->command, request->payload, state};
    const Answer answer =
        platform::webview::answer_call(call, platform::webview::MAIN_WINDOW, desktop::invoke_handler, needs_the_window);
    if (answer)
        return fmt::format("{{\"ok\":{}}}\n", *answer);
    return fmt::format("{{\"err\":{}}}\n", platform::webview::rejection_text(answer.error()));
}

} // namespace

int main()
{
    platform::log::ignore_broken_pipe();
    desktop::install_log_or_stop(STDERR_FILENO);

    const std::unique_ptr<platform::keychain::Keychain> keychain = platform::keychain::make_test_keychain();
    platform::webview::StateRegistry state;
    const platform::webview::SetupHook hook = [&keychain](std::string_view app_identifier,
                                                          platform::webview::StateRegistry& registry) {
        return desktop::setup(app_identifier, registry, *keychain);
    };
    if (auto ready = platform::webview::run_setup_hook(hook, desktop::APP_IDENTIFIER, state); !ready)
        desktop::fatal_stop(ready.error());

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string answer = answer_line(line, state);
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
