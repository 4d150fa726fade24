/*
 * Formats a DesktopError as text: the bracketed kind name before the message for display, and a
 * debug form with both members quoted, on one line or one member per line; doubled braces print
 * literal braces.
 */
#include "desktop_error.hpp"

#include "orvelcore/quote.hpp"

#include <fmt/format.h>

namespace desktop {

std::string display_text(const DesktopError& error)
{
    return fmt::format("[{}] {}", error_kind_name(error.kind), error.message);
}

std::string debug_text(const DesktopError& error)
{
    return fmt::format("DesktopError {{ kind: {}, message: {} }}", orvelcore::quote_text(error_kind_name(error.kind)),
                       orvelcore::quote_text(error.message));
}

std::string debug_text_pretty(const DesktopError& error)
{
    return fmt::format("DesktopError {{\n    kind: {},\n    message: {},\n}}",
                       orvelcore::quote_text(error_kind_name(error.kind)), orvelcore::quote_text(error.message));
}

} // namespace desktop
