// The fixed values of the application configuration that the console and the command harness share.
#pragma once

#include "platform/webview/config.hpp"

#include <string_view>

namespace desktop {

// Names the data folder inside "Library/Application Support" of the home folder.
inline constexpr std::string_view APP_IDENTIFIER = platform::webview::APP_IDENTIFIER;

} // namespace desktop
