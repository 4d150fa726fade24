/*
 * Builds the default content security policy and tests addresses against the page origin and the
 * opener's URL scope.
 */
#include "platform/webview/config.hpp"

#include <fmt/format.h>

namespace platform::webview {

std::string content_security_policy()
{
    return fmt::format("default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                       "font-src 'self'; connect-src {}: {}",
                       BRIDGE_SCHEME, BRIDGE_HTTP_ORIGIN);
}

bool is_page_address(std::string_view uri)
{
    // The origin must be followed directly by '/'. So the bare origin, a port or a longer host
    // after it does not count.
    return uri.starts_with(PAGE_ORIGIN) && uri.substr(PAGE_ORIGIN.size()).starts_with('/');
}

bool url_in_opener_scope(std::string_view url)
{
    for (std::string_view pattern : OPENER_URL_SCOPE) {
        // Each pattern is a prefix followed by one "*" at its end.
        if (url.starts_with(pattern.substr(0, pattern.size() - 1)))
            return true;
    }
    return false;
}

} // namespace platform::webview
