// The pretty layout beyond what the store files' own tests show: texts of every short length, escapes,
// and nesting deeper than the store files go, against the layout built line by line.
#include "pretty_json.hpp"

#include <gtest/gtest.h>

using desktop::PrettyJsonWriter;

namespace {

// Each nesting level starts a new line indented by two spaces per level, so depth 3 gives a line
// break followed by six spaces.
std::string indent(std::size_t depth) { return "\n" + std::string(2 * depth, ' '); }

} // namespace

TEST(PrettyJsonWriter, TextsOfEveryShortLengthAndWithEscapes)
{
    std::string out;
    PrettyJsonWriter w(out);
    std::string expected = "[";
    w.begin_array();
    // Lengths 0 through 70 cover the empty string and lengths past 26, where 'a' + i % 26 wraps
    // back to 'a'. Every element after the first is preceded by a comma, then a break at depth
    // one.
    for (std::size_t length = 0; length <= 70; ++length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + i % 26);
        w.string(text);
        expected += (length > 0 ? "," : "") + indent(1) + "\"" + text + "\"";
    }
    // The object sits inside the array, so its members are at depth two and its closing brace at
    // depth one. The tab and quote must come out as the escapes \t and \", not as raw characters.
    w.begin_object();
    w.text_member("escaped", "tab\tquote\"");
    w.text_member("after", "plain");
    w.end_object();
    expected += "," + indent(1) + "{" + indent(2) + R"("escaped": "tab\tquote\"",)" + indent(2) + R"("after": "plain")" +
                indent(1) + "}";
    w.end_array();
    expected += "\n]";
    EXPECT_EQ(out, expected);
}

TEST(PrettyJsonWriter, NestingDeeperThanTheStoreFiles)
{
    constexpr std::size_t DEPTH = 70;
    std::string out;
    PrettyJsonWriter w(out);
    std::string expected;
    // Every array after the outermost opens on its own line at its own depth. The outermost
    // bracket starts the output with no leading break.
    for (std::size_t depth = 0; depth < DEPTH; ++depth) {
        w.begin_array();
        expected += (depth > 0 ? indent(depth) : "") + "[";
    }
    w.begin_object();
    w.number_member("n", 18446744073709551615u);
    w.bool_member("b", false);
    w.key("empty");
    // An empty array is expected to stay on one line as [] with no break inside it.
    w.begin_array();
    w.end_array();
    w.end_object();
    expected += indent(DEPTH) + "{" + indent(DEPTH + 1) + R"("n": 18446744073709551615,)" + indent(DEPTH + 1) +
                R"("b": false,)" + indent(DEPTH + 1) + R"("empty": [])" + indent(DEPTH) + "}";
    // The post-decrement gives the body depths 69 down to 0, so each closing bracket lines up with
    // the opening bracket of its own array.
    for (std::size_t depth = DEPTH; depth-- > 0;) {
        w.end_array();
        expected += indent(depth) + "]";
    }
    EXPECT_EQ(out, expected);
}
