/*
 * Tests the streaming JSON Reader on string and number tokens, on describing a value of the wrong
 * kind, on skipping whole documents, on the nesting budget and on the end of a fixed-length array.
 * Three helpers wrap a Reader over one text and turn either its result or its ReadError into a
 * string, so every case is an input paired with an expected text. Fault texts end in 'at line L
 * column C'. The column counts the bytes read so far on the current line, the offending byte
 * included, and a line feed starts the next line at column 0. A carriage return is an ordinary
 * byte.
 */
#include "orvelcore/json_reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace orvelcore::json;

namespace {

// Goes through the library's read_error_text, so the tests compare the full message with its
// position.
std::string display(const ReadError& error) { return read_error_text(error); }

// A whole document skipped: "ok" or the display text of the fault.
std::string skip_document(std::string_view text)
{
    Reader in(text);
    // skip_value consumes one value of any kind, with everything nested in it, and its fault is
    // reported before any later one.
    if (auto skipped = in.skip_value(); !skipped)
        return display(skipped.error());
    // end_document is what rejects leftovers after the value, such as "[1]]" or "null x", as
    // trailing characters.
    if (auto end = in.end_document(); !end)
        return display(end.error());
    return "ok";
}

// One string token: its unescaped text, or the display text of the fault.
std::string string_of(std::string_view text)
{
    Reader in(text);
    // peek shows the opening quote without consuming it, so read_string starts on the quote and
    // its positions count that quote.
    EXPECT_EQ(in.peek(), '"');
    auto read = in.read_string();
    return read ? std::string(*read) : display(read.error());
}

// One number token described as a message shows it, or the display text of the fault.
std::string number_of(std::string_view text)
{
    Reader in(text);
    // The token is read from the very start of the text. describe_number renders it as 'integer
    // `N`' or 'floating point `X`', the same wording invalid_type uses.
    auto read = in.read_number();
    return read ? describe_number(*read) : display(read.error());
}

using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

} // namespace

TEST(JsonReaderStrings, EscapesAndCharacters)
{
    const Cases cases = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\u00e9\u20ac"},
        {R"("\ud83d\ude00")", "\U0001F600"},  // a surrogate pair joined
        {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\u00e9 \U0001F600"},
        {"\"\xEF\xBF\xBD\"", "\uFFFD"},  // a real U+FFFD is a character like any other
        {R"("x\u0000y")", std::string_view("x\0y", 3)},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(string_of(input), expected) << input;
}

TEST(JsonReaderStrings, FaultsWithTheirPositions)
{
    const Cases cases = {
        {R"(")", "EOF while parsing a string at line 1 column 1"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"("ab\)", "EOF while parsing a string at line 1 column 4"},
        {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
        {R"("a\x")", "invalid escape at line 1 column 4"},
        {R"("\u12G4")", "invalid escape at line 1 column 6"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {R"("\udc00")", "invalid unicode code point at line 1 column 7"},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\ud800\ud800")", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\ud800)", "EOF while parsing a string at line 1 column 7"},
        {"\"a\xFF\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xC3(\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},  // an encoded surrogate
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},      // an overlong form
        {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // past U+10FFFF
        {"\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
        {"\"\\u0041\xFF\"", "invalid unicode code point at line 1 column 8"},  // also after an escape
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(string_of(input), expected) << input;
}

TEST(JsonReaderNumbers, ValuesAndDescriptions)
{
    // Integers stay exact from -9223372036854775808 up to 18446744073709551615. The token -0 is
    // integer 0, while -0.0 keeps its sign as a float. Floats are written without an exponent and
    // with at least one fractional digit, so 1.5e-7 becomes 0.00000015 and 2^64 shows its
    // significant digits padded with zeros. An underflow such as 1e-400 becomes 0.0 rather than a
    // fault.
    const Cases cases = {
        {"0", "integer `0`"},
        {"65536", "integer `65536`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-1", "integer `-1`"},
        {"-0", "integer `0`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        // Integers beyond 64 bits are read as floating point.
        {"18446744073709551616", "floating point `18446744073709552000.0`"},
        {"-9223372036854775809", "floating point `-9223372036854776000.0`"},
        {"1.0", "floating point `1.0`"},
        {"1e2", "floating point `100.0`"},
        {"1E+2", "floating point `100.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"0.1", "floating point `0.1`"},
        {"1.5e-7", "floating point `0.00000015`"},
        {"123.456", "floating point `123.456`"},
        {"1e-400", "floating point `0.0`"},
        {"1e22", "floating point `10000000000000000000000.0`"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(number_of(input), expected) << input;
}

TEST(JsonReaderNumbers, Faults)
{
    // When the input ends where a digit is required, the fault is EOF at the count read so far. A
    // wrong byte in that place is 'invalid number' at that byte, so "01" fails on the second
    // digit. An exponent too large to hold is 'number out of range' at the token's last byte.
    const Cases cases = {
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(number_of(input), expected) << input;
    // Four hundred zeros after a 1, with no exponent, is past even a double's range, so it is
    // refused at its last digit, column 401.
    EXPECT_EQ(number_of("1" + std::string(400, '0')), "number out of range at line 1 column 401");
}

TEST(JsonReaderValues, DescribingAValueOfTheWrongKind)
{
    const Cases cases = {
        {"null", "invalid type: null, expected u16 at line 1 column 4"},
        {" true", "invalid type: boolean `true`, expected u16 at line 1 column 5"},
        {"false", "invalid type: boolean `false`, expected u16 at line 1 column 5"},
        {"12", "invalid type: integer `12`, expected u16 at line 1 column 2"},
        {"2.50", "invalid type: floating point `2.5`, expected u16 at line 1 column 4"},
        {R"("say \"hi\"\u0301")", R"(invalid type: string "say \"hi\"\u{301}", expected u16 at line 1 column 18)"},
        {"  [1]", "invalid type: sequence, expected u16 at line 1 column 2"},
        {"\n{}", "invalid type: map, expected u16 at line 2 column 0"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"\"ab", "EOF while parsing a string at line 1 column 3"},
    };
    for (const auto& [input, expected] : cases) {
        Reader in(input);
        // invalid_type hands back a ReadError itself rather than an expected, so it goes straight
        // to display.
        EXPECT_EQ(display(in.invalid_type("u16")), expected) << input;
    }
}

TEST(JsonReaderSkip, WellFormedValuesOfEveryKind)
{
    // Covers every kind of value, arrays and objects nested in each other, and all four JSON
    // whitespace bytes around tokens. The text "1e400" skips even though read_number refuses it,
    // so skipping checks number syntax without converting the number.
    for (std::string_view text : {
             "null", "true", "false", "0", "-12.5e+3", "1e400", R"("s\u00e9")", "[]", "{}", " [ ] ",
             R"([1,[2,[3,{}]],{"a":[{"b":null}]}])", R"({"a":1,"b":{"c":[true,false]},"d":"x"})",
             "\t\r\n[\t1\r,\n2 ]\n",
         })
        EXPECT_EQ(skip_document(text), "ok") << text;
}

TEST(JsonReaderSkip, SyntaxFaultsWithTheirPositions)
{
    // When the input ends inside a container, the message names that container, except right after
    // a comma, where a value is awaited. A comma followed by a closer is 'trailing comma',
    // reported at the closer. Any non-string where a key is due, ']' included, is 'key must be a
    // string'. In "truth" the fault is at the h's place, the fourth byte, where 'e' was needed.
    // The last case shows that a carriage return before the line feed does not add a line.
    const Cases cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":})", "expected value at line 1 column 6"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {R"({"a":1,2:3})", "key must be a string at line 1 column 8"},
        {"[}", "expected value at line 1 column 2"},
        {"{]", "key must be a string at line 1 column 2"},
        {"[1]]", "trailing characters at line 1 column 4"},
        {"null x", "trailing characters at line 1 column 6"},
        {"truth", "expected ident at line 1 column 4"},
        {"[\n  1,\n  x\n]", "expected value at line 3 column 3"},
        {"[\"a\",\r\n\"b\tc\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 3"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(skip_document(input), expected) << input;
}

TEST(JsonReaderSkip, AMillionNestedArraysSkipWithoutRecursion)
{
    // skip_value accepts one million levels of arrays and then of objects, far past the 127 levels
    // that enter allows.
    constexpr std::size_t depth = 1'000'000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(skip_document(deep), "ok");

    const std::string unclosed = std::string(depth, '[') + std::string(depth - 1, ']');
    // With one closer missing, the text has 2 * depth - 1 bytes and the fault falls at its end:
    // column 1999999 for a depth of 1'000'000.
    EXPECT_EQ(skip_document(unclosed), fmt::format("EOF while parsing a list at line 1 column {}", 2 * depth - 1));

    std::string objects;
    for (std::size_t i = 0; i < depth; ++i)
        objects += R"({"a":)";
    objects += "0" + std::string(depth, '}');
    EXPECT_EQ(skip_document(objects), "ok");
}

TEST(JsonReaderNesting, TheBudgetAllowsAtMost127OpenLevels)
{
    const std::string brackets(200, '[');
    Reader in(brackets);
    // Each call to enter consumes one opening bracket that peek has shown. The first 127 calls
    // succeed.
    for (int level = 1; level <= 127; ++level) {
        ASSERT_EQ(in.peek(), '[');
        ASSERT_TRUE(in.enter()) << level;
    }
    // The 128th call is refused at column 128, the position of the bracket that would open the
    // 128th level.
    auto refused = in.enter();
    ASSERT_FALSE(refused);
    EXPECT_EQ(display(refused.error()), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReaderContainers, FixedLengthArrayEnd)
{
    // Once the first element has been read, end_array needs the closing ']' at once. A second
    // element is 'trailing characters' at its first byte, and a comma before ']' is 'trailing
    // comma'. A comma at the end of input is 'EOF while parsing a list', where skip_value would
    // instead report EOF while awaiting a value.
    const Cases cases = {
        {"[1]", "ok"},
        {"[1 ]", "ok"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1,2]", "trailing characters at line 1 column 4"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a list at line 1 column 3"},
        {"[1}", "expected `,` or `]` at line 1 column 3"},
    };
    for (const auto& [input, expected] : cases) {
        Reader in(input);
        ASSERT_TRUE(in.enter());
        // The flag tells next_element that this is the first element, so no comma is expected
        // before it. Its result says whether an element follows.
        bool first = true;
        ASSERT_TRUE(in.next_element(first).value());
        ASSERT_TRUE(in.read_number());
        auto end = in.end_array();
        EXPECT_EQ(end ? "ok" : display(end.error()), expected) << input;
    }
}

TEST(JsonReaderErrors, DisplayTextAndLineCounting)
{
    // read_error_text appends the line and column given with the message in the fixed 'at line L
    // column C' form.
    EXPECT_EQ(read_error_text({"trailing characters", 3, 14}), "trailing characters at line 3 column 14");
    // The column counts bytes, so a two-byte character before the fault counts twice.
    EXPECT_EQ(skip_document("\n\n[\"\xC3\xA9\" x]"), "expected `,` or `]` at line 3 column 7");
}
