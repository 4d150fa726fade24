// build_app_context: the console's application context, all of it fixed when the program is built:
// identity, the window, the policy, the embedded page with its script hashes, the window icon and the
// bridge script. Called once, on the context-building thread; it has no failure of its own.
#pragma once

#include "platform/webview/context.hpp"

namespace desktop {

platform::webview::AppContext build_app_context(const platform::webview::EmbeddedFiles& files);

// What the build embeds (generated when the program is built).
extern const platform::webview::EmbeddedFiles EMBEDDED_FILES;
extern const platform::webview::RgbaImage WINDOW_ICON;
extern const std::string_view BRIDGE_SCRIPT;

} // namespace desktop
