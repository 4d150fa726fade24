// The application context: everything the web-view layer is told about the application, fixed when the
// program is built. The program fills it once (build_app_context) on the context-building thread and
// hands it to the builder; from then on it is read, never written, from any thread without a lock.
#pragma once

#include "platform/webview/assets.hpp"
#include "platform/webview/config.hpp"
#include "platform/webview/icon.hpp"

#include <string>
#include <string_view>

namespace platform::webview {

struct AppContext {
    std::string_view product_name;
    std::string_view version;
    SemanticVersion semantic_version;
    std::string_view app_identifier;
    WindowConfig window;
    std::string policy;                 // the configured content security policy
    const EmbeddedFiles* files = nullptr;
    RgbaImage window_icon;
    std::string_view bridge_script;     // injected before the page's own script, ahead of the plug-ins'
};

} // namespace platform::webview
