// quote_text: the quoted form in which a message shows an offending text.
//
// A double quote, each character escaped as described below, a double quote: \0 \t \r \n for NUL, tab,
// carriage return and line feed; a backslash before \ and "; \u{hex} for combining marks
// (Grapheme_Extend) and characters that are not printable (Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs other than
// U+0020); every other character unchanged. Input is UTF-8; each ill-formed sequence (its longest
// well-formed prefix, at least one byte) is written as U+FFFD. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvelcore {

std::string quote_text(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

} // namespace orvelcore
