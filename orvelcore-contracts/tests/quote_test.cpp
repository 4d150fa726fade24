#include "orvelcore/quote.hpp"

#include <gtest/gtest.h>

using orvelcore::quote_text;

TEST(QuoteText, EscapesExactlyWhatCouldHideOrBreakTheMessage)
{
    // The apostrophe stays as it is. A combining mark after a plain e is escaped, while the other
    // multi-byte letters and the four-byte character pass through as raw UTF-8.
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"it's", R"("it's")"},
        {"a\\b", R"("a\\b")"},
        {std::string("\0\t\r\n", 4), R"("\0\t\r\n")"},
        {"bell\x07", R"("bell\u{7}")"},
        {"\x7f", R"("\u{7f}")"},
        // e followed by a combining acute accent, and a double quote.
        {"caf" "e\xcc\x81\"", R"("cafe\u{301}\"")"},
        {"\xc3\xa9t\xc3\xa9 \xd0\xb4\xd0\xb0 \xe6\x97\xa5", "\"\xc3\xa9t\xc3\xa9 \xd0\xb4\xd0\xb0 \xe6\x97\xa5\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"no\xc2\xa0" "break", R"("no\u{a0}break")"},                 // Zs other than U+0020
        {"zero\xe2\x80\x8bwidth", R"("zero\u{200b}width")"},           // Cf
        {"line\xe2\x80\xa8" "sep", R"("line\u{2028}sep")"},            // Zl
        {"para\xe2\x80\xa9", R"("para\u{2029}")"},                     // Zp
        {"\xee\x80\x80", R"("\u{e000}")"},                             // Co
        {"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},                       // Cn
        {"\xc2\x85", R"("\u{85}")"},                                   // C1 control
    };
    // The quoted form is streamed on failure, since the raw text may hold invisible characters.
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(quote_text(text), quoted) << quoted;
}

TEST(QuoteText, BytesThatDoNotDecodeBecomeReplacementCharacters)
{
    // An overlong pair and an encoded surrogate give one replacement per byte. A valid lead with
    // too few continuation bytes gives a single replacement, whether it ends the text or another
    // character follows.
    const std::string replacement = "\xef\xbf\xbd";
    const std::pair<std::string, std::string> cases[] = {
        {"a\xff" "b", "\"a" + replacement + "b\""},
        {"\xc0\xaf", "\"" + replacement + replacement + "\""},  // overlong form
        {"\xed\xa0\x80", "\"" + replacement + replacement + replacement + "\""},  // encoded surrogate
        {"\xe6\x97", "\"" + replacement + "\""},                // cut short at the end
        {"\xe6\x97z", "\"" + replacement + "z\""},              // cut short before another character
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(quote_text(text), quoted);
}
