// The setup hook: the application's own start-up step, run once when the window exists and before any
// command is handled, on the main thread.
//
// It gets the application identifier of the configuration and the state registry, registers its state,
// and returns success or the display text of what went wrong; a failure ends start-up.
#pragma once

#include "platform/webview/state_registry.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace platform::webview {

using SetupHook = std::function<std::expected<void, std::string>(std::string_view app_identifier, StateRegistry& state)>;

// "Failed to setup app: {}": the stop message of a start-up that failed, with the failure's text.
std::string setup_failed_text(std::string_view failure);

// Runs the hook; on failure the whole stop message,
// "Failed to setup app: error encountered during setup hook: " and the hook's error text.
std::expected<void, std::string> run_setup_hook(const SetupHook& hook, std::string_view app_identifier,
                                                StateRegistry& state);

} // namespace platform::webview
