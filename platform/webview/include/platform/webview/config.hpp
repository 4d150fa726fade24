// The application's fixed configuration: identity, the one window, the content security policy and the
// link opener's url scope. Everything here is a compile-time constant; nothing is read at run time.
//
// Pure values, any thread. The GTK backend reads the window record; the page server reads the policy.
#pragma once

#include "platform/webview/permissions.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::webview {

struct SemanticVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::string_view pre_release;  // empty: none
    std::string_view build;        // empty: none
};

// Sizes are logical pixels, width × height.
struct WindowConfig {
    std::string_view label;
    std::string_view page;  // a page of the application itself, served from the embedded files
    std::string_view title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool zoom_hotkeys = false;
    bool developer_tools = false;
    bool private_browsing = false;
};

inline constexpr std::string_view PRODUCT_NAME = "OrvelDeveloper";
inline constexpr std::string_view VERSION = "0.1.0";
inline constexpr SemanticVersion SEMANTIC_VERSION{0, 1, 0, {}, {}};
inline constexpr std::string_view APP_IDENTIFIER = "com.orvel.developer";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Desktop console for capability control";

inline constexpr WindowConfig MAIN_WINDOW_CONFIG{
    .label = MAIN_WINDOW,
    .page = "index.html",
    .title = PRODUCT_NAME,
    .width = 1220,
    .height = 800,
    .min_width = 960,
    .min_height = 620,
};

// The page is served from this scheme; its origin is the only one the bridge answers.
inline constexpr std::string_view PAGE_SCHEME = "orvel";
inline constexpr std::string_view PAGE_ORIGIN = "orvel://localhost";
// An address on the page origin: the origin, "/" and a path. The page is served from these and the web
// view never leaves them.
bool is_page_address(std::string_view uri);
// The command bridge: ipc://localhost/<command>, or its HTTP form when the custom scheme fails.
inline constexpr std::string_view BRIDGE_SCHEME = "ipc";
inline constexpr std::string_view BRIDGE_HTTP_ORIGIN = "http://ipc.localhost";

// The configured policy: five directives. No script-src: the page server adds it for each HTML page.
std::string content_security_policy();

// The link opener's scope: an address is allowed when it matches one pattern, where "*" stands for the
// rest of the address. Matched byte for byte, so "HTTP://…" is outside the scope.
inline constexpr std::array<std::string_view, 4> OPENER_URL_SCOPE{"mailto:*", "tel:*", "http://*", "https://*"};

bool url_in_opener_scope(std::string_view url);

// The refusal of open_url for an address outside the scope: this text followed by the address.
inline constexpr std::string_view URL_NOT_ALLOWED = "Not allowed to open url ";

} // namespace platform::webview
