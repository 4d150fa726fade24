#include "orvelcore/quote.hpp"

#include "utf8.hpp"

#include <iterator>

#include <fmt/format.h>
#include <unicode/uchar.h>

namespace orvelcore {

namespace {

bool is_printable(char32_t c)
{
    const auto scalar = static_cast<UChar32>(c);
    switch (u_charType(scalar)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return false;
    case U_SPACE_SEPARATOR:
        // Only the plain space counts as printable; every other space separator is escaped.
        return c == U' ';
    default:
        return true;
    }
}

// Combining marks are escaped as well, so that one cannot attach itself to the opening quote or to
// the character before it and so hide in the message.
bool needs_code_point_escape(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) || !is_printable(c);
}

} // namespace

void append_quoted(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        // Advancing by the returned length keeps at on the next code point.
        const auto [c, length] = utf8::decode_at(text, at);
        at += length;
        switch (c) {
        case U'\0': out += "\\0"; break;
        case U'\t': out += "\\t"; break;
        case U'\r': out += "\\r"; break;
        case U'\n': out += "\\n"; break;
        case U'\\': out += "\\\\"; break;
        case U'"': out += "\\\""; break;
        default:
            if (needs_code_point_escape(c))
                fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            else
                utf8::append_encoded(out, c);
        }
    }
    out += '"';
}

std::string quote_text(std::string_view text)
{
    std::string out;
    // Enough for the two quotes around text that needs no escapes; escapes grow the string
    // further.
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

} // namespace orvelcore
