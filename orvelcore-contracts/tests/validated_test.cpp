/*
 * Checks parse_slug and validate_app_name against tables of inputs and exact outcomes. Each helper
 * folds a result into one string, "ok " plus the accepted text or the error's display text, so one
 * EXPECT_EQ covers success and failure alike. The rows walk the checks in the order the validators
 * apply them: empty, then length, then characters, then (for slugs) the hyphen rules. A row that
 * fails to match a later check shows that an earlier one ran first.
 */
#include "orvelcore/validated.hpp"

#include <gtest/gtest.h>

using orvelcore::contract_error_text;
using orvelcore::parse_slug;
using orvelcore::validate_app_name;

namespace {

// Any error goes through contract_error_text, so the expected strings are the same texts the
// readers report.
std::string slug_outcome(std::string_view text)
{
    auto slug = parse_slug(text);
    return slug ? "ok " + slug->text() : contract_error_text(slug.error());
}

// Takes the string by value and moves it in, as validate_app_name takes ownership of the name.
std::string app_name_outcome(std::string text)
{
    auto name = validate_app_name(std::move(text));
    return name ? "ok " + name->text() : contract_error_text(name.error());
}

// Builds long names from a multi-byte unit so that bytes and characters differ, e.g. 128 copies of
// a three-byte unit make 384 bytes.
std::string repeated(std::string_view unit, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

} // namespace

TEST(Slug, ChecksRunInTheirOrder)
{
    // 64 bytes is the longest accepted slug; the 65-byte row shows the limit and the reported
    // length.
    const std::string max_length(64, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"orveldeveloper", "ok orveldeveloper"},
        {"a", "ok a"},
        {"a-1-b", "ok a-1-b"},
        {max_length, "ok " + max_length},
        {"", "invalid Slug identifier: must not be empty"},
        {std::string(65, 'a'), "invalid Slug identifier: must be at most 64 bytes, got 65"},
        // Length is checked before the characters.
        {std::string(70, 'A'), "invalid Slug identifier: must be at most 64 bytes, got 70"},
        {"Demo", "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
        {"a b", "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
        {"a_b", "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
        {"caf\xc3\xa9", "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
        {std::string("a\0b", 3), "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
        // Characters are checked before the hyphen rules.
        {"-A", "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
        {"-a", "invalid Slug identifier: must not start or end with a hyphen"},
        {"a-", "invalid Slug identifier: must not start or end with a hyphen"},
        {"-", "invalid Slug identifier: must not start or end with a hyphen"},
        {"--a--", "invalid Slug identifier: must not start or end with a hyphen"},
        {"a--b", "invalid Slug identifier: must not contain consecutive hyphens"},
    };
    // Streaming the input names the failing row, since the table runs inside one test.
    for (const auto& [text, outcome] : cases)
        EXPECT_EQ(slug_outcome(text), outcome) << text;
}

TEST(AppName, ChecksRunInTheirOrderAndTheNameIsKeptUnchanged)
{
    // The two 128/129 rows of this unit show that the limit counts characters: 384 bytes pass and
    // 387 fail.
    const std::string three_byte = "\xe6\x97\xa5";  // one character, three bytes
    const std::string too_long = "app name must be at most 128 characters";
    const std::string control = "app name must not contain control characters";
    const std::pair<std::string, std::string> cases[] = {
        {"Demo", "ok Demo"},
        {"  Demo  ", "ok   Demo  "},
        {"e\xcc\x81\xe2\x80\x8b\xf0\x9f\x98\x80", "ok e\xcc\x81\xe2\x80\x8b\xf0\x9f\x98\x80"},
        {repeated(three_byte, 128), "ok " + repeated(three_byte, 128)},
        {std::string(128, 'a'), "ok " + std::string(128, 'a')},
        {"", "validation failed: app name must not be empty"},
        {repeated(three_byte, 129), "validation failed: " + too_long},
        {std::string(129, 'a'), "validation failed: " + too_long},
        // Length is checked before the characters.
        {std::string(199, 'a') + "\t", "validation failed: " + too_long},
        {"Demo\tApp", "validation failed: " + control},
        {std::string("Demo\0", 5), "validation failed: " + control},
        {"Demo\x7f", "validation failed: " + control},
        {"Demo\xc2\x85", "validation failed: " + control},  // U+0085, a C1 control
        {"Demo\xc2\x9f", "validation failed: " + control},
        {"Demo\xc2\xa0", "ok Demo\xc2\xa0"},  // U+00A0 is no control character
    };
    for (const auto& [text, outcome] : cases)
        EXPECT_EQ(app_name_outcome(text), outcome) << text;
}
