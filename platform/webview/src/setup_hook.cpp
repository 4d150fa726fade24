/*
 * Runs the setup hook and turns its error text into the full start-up stop message.
 */
#include "platform/webview/setup_hook.hpp"

#include <fmt/format.h>

namespace platform::webview {

std::string setup_failed_text(std::string_view failure) { return fmt::format("Failed to setup app: {}", failure); }

std::expected<void, std::string> run_setup_hook(const SetupHook& hook, std::string_view app_identifier,
                                                StateRegistry& state)
{
    // The hook's text is wrapped twice. For example, "[invalid] no" becomes "Failed to setup app:
    // error encountered during setup hook: [invalid] no".
    if (auto done = hook(app_identifier, state); !done)
        return std::unexpected(
            setup_failed_text(fmt::format("error encountered during setup hook: {}", done.error())));
    return {};
}

} // namespace platform::webview
