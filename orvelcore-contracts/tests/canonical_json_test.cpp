/*
 * Tests the canonical JSON used for signing. compose_diacritics replaces an ASCII letter followed
 * by one combining mark from a fixed table with its precomposed letter. write_json_string escapes
 * only quotes, backslashes and control bytes, and has_json_escape must predict exactly when it
 * does. canonicalize_value and write_canonical_json sort members by key bytes, omit whitespace,
 * keep integers whole and compose strings and keys. They refuse floats, binary values and keys
 * that composition makes equal, naming a dotted path to the value. canonical_text runs the whole
 * pipeline and turns an error into its display text, so each case compares one string.
 */
#include "orvelcore/canonical_json.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

using nlohmann::json;
using orvelcore::canonicalize_value;
using orvelcore::compose_diacritics;
using orvelcore::ContractError;
using orvelcore::contract_error_text;
using orvelcore::write_canonical_json;

namespace {

// The canonical bytes of a value, or the display text of its error.
std::string canonical_text(const json& value)
{
    std::vector<std::string> path;
    auto canonical = canonicalize_value(value, path);
    // The path is the caller's working stack; it must be back to how it was passed in, here empty,
    // whether canonicalisation succeeded or not.
    EXPECT_TRUE(path.empty());
    if (!canonical)
        return contract_error_text(canonical.error());
    std::string out;
    write_canonical_json(*canonical, out);
    return out;
}

std::string string_json(std::string_view text)
{
    std::string out;
    orvelcore::write_json_string(text, out);
    return out;
}

} // namespace

TEST(ComposeDiacritics, ComposesOnlyTheFirstMarkAfterABaseOfTheTable)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"Cafe\xcc\x81", "Caf\xc3\xa9"},                                   // e + acute
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},                                   // already composed: unchanged
        {"A\xcc\x81\xcc\x81", "\xc3\x81\xcc\x81"},                        // only the first mark composes
        {"a\xcc\x80\xcc\x81", "\xc3\xa0\xcc\x81"},
        {"x\xcc\x81", "x\xcc\x81"},                                       // no such pair
        {"c\xcc\xa7", "c\xcc\xa7"},                                       // cedilla never composes
        {"e\xcc\x87", "e\xcc\x87"},                                       // nor dot above
        {"Y\xcc\x88", "Y\xcc\x88"},                                       // upper-case Y with diaeresis stays
        {"y\xcc\x88", "\xc3\xbf"},
        {"Z\xcc\x8c" "s\xcc\x8c", "\xc5\xbd\xc5\xa1"},                    // caron gives U+017D, U+0161
        {"N\xcc\x83o\xcc\x8a", "\xc3\x91o\xcc\x8a"},                      // o + ring is not in the table
        {"\xcc\x81" "e\xcc\x81", "\xcc\x81\xc3\xa9"},                     // a leading mark is copied
        {"\xc3\xa9\xcc\x81", "\xc3\xa9\xcc\x81"},                         // a non-ASCII base never composes
        {"e\xcc", "e\xcc"},                                               // truncated mark at the end
        {"e\xcc\xcc\x81", "e\xcc\xcc\x81"},                               // ill-formed bytes pass through
        {"", ""},
    };
    // The failure message shows the input in quoted JSON form, with its control bytes escaped.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(compose_diacritics(input), expected) << string_json(input);
}

TEST(ComposeDiacritics, EveryPairOfTheTableGivesItsLetter)
{
    // Each mark's bases in table order, and the code points they compose to.
    struct Row {
        char32_t mark;
        // bases and letters run in parallel: letters[i] is the composed letter for bases[i] with
        // this row's mark.
        std::string_view bases;
        std::u32string_view letters;
    };
    const Row rows[] = {
        {0x300, "AEIOUaeiou", U"\u00C0\u00C8\u00CC\u00D2\u00D9\u00E0\u00E8\u00EC\u00F2\u00F9"},
        {0x301, "AEIOUYaeiouy", U"\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD"},
        {0x302, "AEIOUaeiou", U"\u00C2\u00CA\u00CE\u00D4\u00DB\u00E2\u00EA\u00EE\u00F4\u00FB"},
        {0x303, "ANOano", U"\u00C3\u00D1\u00D5\u00E3\u00F1\u00F5"},
        {0x308, "AEIOUaeiouy", U"\u00C4\u00CB\u00CF\u00D6\u00DC\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF"},
        {0x30A, "Aa", U"\u00C5\u00E5"},
        {0x30C, "CSZcsz", U"\u010C\u0160\u017D\u010D\u0161\u017E"},
    };
    // The two-byte UTF-8 form, valid for U+0080 to U+07FF, which covers every mark and letter in
    // the table. For 0x301 it gives 0xC0|0x0C and 0x80|0x01, that is "\xcc\x81".
    const auto two_bytes = [](char32_t c) {
        return std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    };
    std::size_t pairs = 0;
    for (const Row& row : rows) {
        // Every printable ASCII base is paired with each mark; a base not listed in the row must
        // come back unchanged.
        for (char base = 0x20; base < 0x7F; ++base) {
            const std::string input = std::string(1, base) + two_bytes(row.mark);
            const auto at = row.bases.find(base);
            const std::string expected = at == std::string_view::npos ? input : two_bytes(row.letters[at]);
            EXPECT_EQ(compose_diacritics(input), expected) << base << " U+" << std::hex << unsigned(row.mark);
            pairs += at != std::string_view::npos;
        }
    }
    // The rows list 10 + 12 + 10 + 6 + 11 + 2 + 6 = 57 pairs; the count shows no row was cut
    // short.
    EXPECT_EQ(pairs, 57u);
    // The marks of the range that are not in the table compose with nothing.
    for (char32_t mark : {0x304, 0x305, 0x306, 0x309, 0x30B})
        EXPECT_EQ(compose_diacritics("a" + two_bytes(mark)), "a" + two_bytes(mark));
}

TEST(WriteJsonString, EscapesQuotesBackslashesAndControlsOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\x1f\t/\x7f", 4), "\"\\u001f\\t/\x7f\""},
        {std::string("\0\x1b", 2), R"("\u0000\u001b")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"say \"\\\"", R"("say \"\\\"")"},
        {"\xc3\xa9\xe2\x80\xa8", "\"\xc3\xa9\xe2\x80\xa8\""},
        {"", R"("")"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(string_json(text), expected);
}

// Every byte value at every place of texts long and short enough for both the word-wise and the byte-wise
// part of the test, against what write_json_string does with the text.
TEST(WriteJsonString, HasJsonEscapeIsTrueExactlyWhenATextIsEscaped)
{
    for (std::size_t length = 1; length <= 19; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(byte);
                // A text counts as escaped when its output differs from the text simply wrapped in
                // quotes.
                const bool escaped = string_json(text) != "\"" + text + "\"";
                // This makes 190 positions times 256 byte values, 48640 cases in all. ASSERT stops
                // at the first mismatch instead of flooding the log.
                ASSERT_EQ(orvelcore::has_json_escape(text), escaped) << length << " " << at << " " << byte;
            }
        }
    }
    EXPECT_FALSE(orvelcore::has_json_escape(""));
    // The punctuation sits next to the escaped bytes ('!' and '#' on either side of '"', '[' and
    // ']' on either side of '\\'), and bytes from 0x7F up must not count as escapes.
    EXPECT_FALSE(orvelcore::has_json_escape("\x7f\x80\xff !#[]~ no escape in nineteen"));
}

TEST(CanonicalJson, WritesMembersInByteOrderWithoutWhitespace)
{
    json scope = json::object();
    scope["resource_type"] = "developer_app";
    scope["resource_id"] = "abc";
    EXPECT_EQ(canonical_text(scope), R"({"resource_id":"abc","resource_type":"developer_app"})");

    const json keys = {{"ab", 1}, {"a", 2}, {"Z", 3}, {"\xc3\xa9t\xc3\xa9", 4}, {"~", 5}};
    // Byte order puts 'Z' (0x5A) before 'a', "a" before "ab" as its prefix, and '~' (0x7E) before
    // a key whose first byte is 0xC3.
    EXPECT_EQ(canonical_text(keys), "{\"Z\":3,\"a\":2,\"ab\":1,\"~\":5,\"\xc3\xa9t\xc3\xa9\":4}");

    EXPECT_EQ(canonical_text(json::array()), "[]");
    EXPECT_EQ(canonical_text(json::object()), "{}");
    EXPECT_EQ(canonical_text(json::array({nullptr, true, false, "x"})), R"([null,true,false,"x"])");
}

TEST(CanonicalJson, KeepsIntegersWhole)
{
    EXPECT_EQ(canonical_text(json(std::int64_t{-5})), "-5");
    // The extremes of both 64-bit types are written in full, with no rounding through floating
    // point.
    EXPECT_EQ(canonical_text(json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(canonical_text(json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(canonical_text(json(std::uint64_t{0})), "0");
}

TEST(CanonicalJson, ComposesStringsAndKeysSoEitherSpellingSignsTheSame)
{
    const json decomposed = {{"Cafe\xcc\x81", "Cafe\xcc\x81"}, {"list", {"e\xcc\x81"}}};
    const json composed = {{"Caf\xc3\xa9", "Caf\xc3\xa9"}, {"list", {"\xc3\xa9"}}};
    // Composition reaches object keys, string values and strings inside arrays alike.
    EXPECT_EQ(canonical_text(decomposed), canonical_text(composed));
    EXPECT_EQ(canonical_text(composed), "{\"Caf\xc3\xa9\":\"Caf\xc3\xa9\",\"list\":[\"\xc3\xa9\"]}");
}

TEST(CanonicalJson, CanonicalisingTwiceChangesNothing)
{
    const json value = {{"z", {{"e\xcc\x81", {1, -2, "a\xcc\x80"}}}}, {"a", json::object()}, {"m", nullptr}};
    std::vector<std::string> path;
    const auto once = canonicalize_value(value, path);
    ASSERT_TRUE(once);
    const auto twice = canonicalize_value(*once, path);
    ASSERT_TRUE(twice);
    EXPECT_EQ(*once, *twice);
    std::string a, b;
    write_canonical_json(*once, a);
    write_canonical_json(*twice, b);
    // Besides equal values, the written bytes must match too.
    EXPECT_EQ(a, b);
}

TEST(CanonicalJson, RefusesFloatsWithTheirPath)
{
    const std::string detail_tail = " cannot be canonicalised; use an integer or a decimal string in signed contracts";
    // "<root>" names a float at the top level. Array positions appear as decimal indices, and keys
    // in the path appear composed.
    const std::pair<json, std::string> cases[] = {
        {json(2.0), "<root>"},
        {json{{"list", {1.0}}}, "list.0"},
        {json{{"limits", {{"ratio", 0.5}}}}, "limits.ratio"},
        {json{{"a", {0, 1, {{"e\xcc\x81", {true, 3.5}}}}}}, "a.2.\xc3\xa9.1"},
        {json{{"x.y", 1.5}}, "x.y"},  // dots inside keys are not escaped
    };
    for (const auto& [value, path] : cases)
        EXPECT_EQ(canonical_text(value), "canonical serialization failed: floating-point number at " + path + detail_tail);
}

TEST(CanonicalJson, RefusesKeysThatCompositionMakesEqual)
{
    const json value = {{"\xc3\xa9", 1}, {"e\xcc\x81", 2}};
    // The message names the key in its composed form.
    EXPECT_EQ(canonical_text(value),
              "canonical serialization failed: duplicate object key \"\xc3\xa9\" after Unicode normalisation");

    // Nested: the path of the inner object does not matter to the message.
    const json nested = {{"outer", {{"A\xcc\x8a", 1}, {"\xc3\x85", 2}}}};
    EXPECT_EQ(canonical_text(nested),
              "canonical serialization failed: duplicate object key \"\xc3\x85\" after Unicode normalisation");
}

TEST(CanonicalJson, ReportsAFloatInAMemberBeforeADuplicateKeyOfTheSameObject)
{
    // The duplicate pair sorts first; the float sits in a later member.
    const json value = {{"\xc3\xa9", 1}, {"e\xcc\x81", 2}, {"z", 1.0}};
    EXPECT_EQ(canonical_text(value), "canonical serialization failed: floating-point number at z cannot be "
                                     "canonicalised; use an integer or a decimal string in signed contracts");
}

TEST(CanonicalJson, RestoresTheCallersPathOnError)
{
    // A path the caller already holds is prefixed to the error's path and restored exactly
    // afterwards.
    std::vector<std::string> path{"outer"};
    const auto result = canonicalize_value(json{{"a", {{"b", 1.0}}}}, path);
    ASSERT_FALSE(result);
    EXPECT_EQ(contract_error_text(result.error()),
              "canonical serialization failed: floating-point number at outer.a.b cannot be canonicalised; use an "
              "integer or a decimal string in signed contracts");
    EXPECT_EQ(path, std::vector<std::string>{"outer"});
}

TEST(CanonicalJson, RefusesBinaryValues)
{
    // Binary values have no JSON text form, so they are refused with the path of the member that
    // holds them.
    const json value = {{"blob", json::binary({1, 2, 3})}};
    EXPECT_EQ(canonical_text(value), "canonical serialization failed: non-JSON value at blob cannot be canonicalised");
}
