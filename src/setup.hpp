// The start-up hook: the data folder, then the identity, the app registry and the grant ledger, in this
// order, built into the one DesktopState.
//
// Runs once on the main thread before any command. The first failure ends it; what earlier steps wrote
// stays on disk and in the keychain.
#pragma once

#include "desktop_error.hpp"
#include "state.hpp"

#include "platform/keychain/keychain.hpp"
#include "platform/webview/state_registry.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace desktop {

// A DesktopError, or the operating system's error of the first creation of the data folder.
using SetupError = std::variant<DesktopError, std::error_code>;

// The DesktopError's display text, or the operating system's text.
std::string setup_error_text(const SetupError& error);

// $HOME (when set and not empty, else the user database's home directory), then
// "Library/Application Support", then the application identifier. Stops the program with
// "app data dir must resolve…" when there is no home folder.
std::filesystem::path resolve_data_folder(std::string_view app_identifier);

// Every step of the hook but the registration, which the caller does with the returned state.
std::expected<std::unique_ptr<DesktopState>, SetupError> load_desktop_state(std::string_view app_identifier,
                                                                            platform::keychain::Keychain& keychain);

// The start-up hook as the web-view layer calls it: every step above, then the state registered. The
// error is its display text. The program chooses the keychain.
std::expected<void, std::string> setup(std::string_view app_identifier, platform::webview::StateRegistry& registry,
                                       platform::keychain::Keychain& keychain);

} // namespace desktop
