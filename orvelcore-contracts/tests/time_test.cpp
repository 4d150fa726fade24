/*
 * Tests the Timestamp helpers. timestamp_from_utc builds a Timestamp from calendar fields,
 * format_rfc3339 writes it, parse_rfc3339 reads it, and add_seconds_saturating moves it within
 * range. A Timestamp holds unix_seconds, a nanosecond part and offset_seconds; the offset changes
 * the local time written, not the instant, and parsing leaves it 0 in every case checked. The
 * range runs from TIMESTAMP_MIN at the start of year -9999 to TIMESTAMP_MAX at the last nanosecond
 * of year 9999. format_rfc3339 falls back to the bare unix seconds, rounded down, when the local
 * year leaves 0 to 9999 or the offset can't be written as ±hh:mm.
 */
#include "orvelcore/time.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "orvelcore/quote.hpp"

using orvelcore::format_rfc3339;
using orvelcore::parse_rfc3339;
using orvelcore::Timestamp;
using orvelcore::TIMESTAMP_MAX;
using orvelcore::TIMESTAMP_MIN;

namespace {

constexpr std::int64_t INT64_LOWEST = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t INT64_HIGHEST = std::numeric_limits<std::int64_t>::max();
// These are the unix seconds of 0000-01-01T00:00:00Z, the earliest instant that format_rfc3339
// still writes as a date at offset 0.
constexpr std::int64_t YEAR_0_START = -62167219200;

// When timestamp_from_utc refuses the fields, this marks the test failed and returns a default
// Timestamp, so the caller still gets a value.
Timestamp utc(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
              std::uint32_t nanosecond = 0)
{
    auto t = orvelcore::timestamp_from_utc(year, month, day, hour, minute, second, nanosecond);
    EXPECT_TRUE(t.has_value());
    return t.value_or(Timestamp{});
}

// For an accepted text, returns the instant as written, so an unexpected acceptance shows up in
// the comparison instead of being lost.
std::string parse_failure(std::string_view text)
{
    auto t = parse_rfc3339(text);
    if (t)
        return "accepted as " + format_rfc3339(*t);
    return orvelcore::contract_error_text(t.error());
}

} // namespace

TEST(FormatRfc3339, WritesUtcWithTheShortestFraction)
{
    // The fraction is written only when nonzero, with trailing zeros dropped: 120'000 ns gives
    // .00012 and 1 ns gives all nine digits. A positive nanosecond part counts forward from
    // unix_seconds, so {-1, 500'000'000} is half a second before the epoch.
    const std::pair<Timestamp, std::string> cases[] = {
        {utc(2026, 3, 1, 8, 5, 9), "2026-03-01T08:05:09Z"},
        {utc(2026, 3, 1, 8, 5, 9, 1), "2026-03-01T08:05:09.000000001Z"},
        {utc(2026, 3, 1, 8, 5, 9, 100'000'000), "2026-03-01T08:05:09.1Z"},
        {utc(2026, 3, 1, 8, 5, 9, 120'000), "2026-03-01T08:05:09.00012Z"},
        {utc(2024, 2, 29, 23, 59, 59), "2024-02-29T23:59:59Z"},
        {Timestamp{0, 0, 0}, "1970-01-01T00:00:00Z"},
        {Timestamp{-1, 500'000'000, 0}, "1969-12-31T23:59:59.5Z"},
        {TIMESTAMP_MAX, "9999-12-31T23:59:59.999999999Z"},
        {Timestamp{YEAR_0_START, 0, 0}, "0000-01-01T00:00:00Z"},
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(format_rfc3339(t), text);
}

TEST(FormatRfc3339, WritesTheOffsetOnlyWhenTheRfc3339FormCanHoldIt)
{
    // The offset is added to the instant to get the local time, so +3600 at the epoch reads 01:00
    // and -5400 reads 22:30 of the day before. Offsets with a seconds part, of 24 hours, or at the
    // int32 extremes are not written; these cases come out as the bare unix seconds, 0 here.
    const std::pair<Timestamp, std::string> cases[] = {
        {Timestamp{0, 0, 3600}, "1970-01-01T01:00:00+01:00"},
        {Timestamp{0, 0, -5400}, "1969-12-31T22:30:00-01:30"},
        {Timestamp{0, 0, -(23 * 3600 + 59 * 60)}, "1969-12-31T00:01:00-23:59"},
        {Timestamp{0, 0, 30}, "0"},          // an offset with a seconds part
        {Timestamp{0, 0, 24 * 3600}, "0"},   // an offset of 24 hours
        {Timestamp{0, 0, std::numeric_limits<std::int32_t>::min()}, "0"},
        {Timestamp{0, 0, -2147483640}, "0"},  // whole minutes, far too many hours
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(format_rfc3339(t), text);
}

TEST(FormatRfc3339, WritesInstantsOutsideYears0To9999AsSecondsRoundedDown)
{
    // The nanosecond part is ignored, so -62167219201 stays as it is with 999'999'999 ns.
    // YEAR_0_START at -60 is local 23:59 of year -1, and TIMESTAMP_MAX at +60 is local year 10000.
    // The int64 extremes with an hour of offset still give their own seconds.
    const std::pair<Timestamp, std::string> cases[] = {
        {Timestamp{YEAR_0_START - 1, 0, 0}, "-62167219201"},
        {Timestamp{YEAR_0_START - 1, 999'999'999, 0}, "-62167219201"},
        {Timestamp{YEAR_0_START, 0, -60}, "-62167219200"},  // year -1 at its offset
        {TIMESTAMP_MIN, "-377705116800"},
        {Timestamp{TIMESTAMP_MAX.unix_seconds + 1, 0, 0}, "253402300800"},
        {Timestamp{TIMESTAMP_MAX.unix_seconds, 0, 60}, "253402300799"},  // year 10000 at its offset
        {Timestamp{INT64_HIGHEST, 999'999'999, 3600}, "9223372036854775807"},
        {Timestamp{INT64_LOWEST, 0, -3600}, "-9223372036854775808"},
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(format_rfc3339(t), text);
}

TEST(FormatRfc3339, LongestTextIs35Characters)
{
    // The 35 characters are made up of 19 for the date and time, 10 for the dot and nine digits,
    // and 6 for the offset.
    const Timestamp longest{TIMESTAMP_MAX.unix_seconds - 86'400, 999'999'999, -(23 * 3600 + 59 * 60)};
    EXPECT_EQ(format_rfc3339(longest), "9999-12-30T00:00:59.999999999-23:59");
    EXPECT_EQ(format_rfc3339(longest).size(), 35u);

    std::string out = "at ";
    // append_rfc3339 writes after the text already in out. Timestamp also formats through fmt to
    // the same text.
    orvelcore::append_rfc3339(out, utc(2026, 3, 1, 8, 0, 0));
    EXPECT_EQ(out, "at 2026-03-01T08:00:00Z");
    EXPECT_EQ(fmt::format("[{}]", utc(2026, 3, 1, 8, 0, 0)), "[2026-03-01T08:00:00Z]");
}

TEST(ParseRfc3339, ReadsAnyOffsetAsTheInstantInUtc)
{
    // Parsing subtracts the offset to get UTC, so 09:00+01:00 is 08:00Z and 22:30-01:30 on the
    // 28th is midnight on the 1st. Lower-case t and z, -00:00 and any number of fraction digits
    // are accepted. Year 0 at +01:00 lands an hour before YEAR_0_START and is accepted, though
    // format_rfc3339 would write it as seconds.
    const std::pair<std::string, Timestamp> cases[] = {
        {"2026-03-01T09:00:00+01:00", utc(2026, 3, 1, 8, 0, 0)},
        {"2026-03-01T08:00:00.000Z", utc(2026, 3, 1, 8, 0, 0)},
        {"2026-03-01t08:00:00z", utc(2026, 3, 1, 8, 0, 0)},
        {"2026-03-01T08:00:00-00:00", utc(2026, 3, 1, 8, 0, 0)},
        {"2026-03-01T14:00:00+14:00", utc(2026, 3, 1, 0, 0, 0)},
        {"2026-02-28T22:30:00-01:30", utc(2026, 3, 1, 0, 0, 0)},
        {"2026-03-01T08:00:00.5Z", utc(2026, 3, 1, 8, 0, 0, 500'000'000)},
        // Digits past the ninth are cut off, not rounded.
        {"2026-03-01T08:00:00.1234567891Z", utc(2026, 3, 1, 8, 0, 0, 123'456'789)},
        {"2026-03-01T08:00:00.999999999999999999999999999999Z", utc(2026, 3, 1, 8, 0, 0, 999'999'999)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
        {"1969-12-31T23:59:59.25Z", Timestamp{-1, 250'000'000, 0}},
        {"9999-12-31T23:59:59.999999999Z", TIMESTAMP_MAX},
        {"9999-12-31T23:59:59+23:59", utc(9999, 12, 31, 0, 0, 59)},
        {"0000-01-01T00:00:00Z", Timestamp{YEAR_0_START, 0, 0}},
        {"0000-01-01T00:00:00+01:00", Timestamp{YEAR_0_START - 3600, 0, 0}},
    };
    for (const auto& [text, expected] : cases) {
        auto t = parse_rfc3339(text);
        // gtest evaluates the streamed message only when the assertion fails, so t.error() is read
        // only for a refused text.
        ASSERT_TRUE(t.has_value()) << text << ": " << orvelcore::contract_error_text(t.error());
        EXPECT_EQ(t->unix_seconds, expected.unix_seconds) << text;
        EXPECT_EQ(t->nanosecond, expected.nanosecond) << text;
        EXPECT_EQ(t->offset_seconds, 0) << text;
    }
}

TEST(ParseRfc3339, RefusalShowsTheQuotedInputAndTheFirstFault)
{
    // The input appears through quote_text, so an embedded quote and newline show escaped. Only
    // the first fault is named; for the third input that is the character after the year.
    EXPECT_EQ(parse_failure(""), R"(validation failed: invalid RFC 3339 timestamp "": the 'year' component could not be parsed)");
    EXPECT_EQ(parse_failure("yesterday"),
              R"(validation failed: invalid RFC 3339 timestamp "yesterday": the 'year' component could not be parsed)");
    EXPECT_EQ(parse_failure("2026\"\n"),
              R"(validation failed: invalid RFC 3339 timestamp "2026\"\n": a character literal was not valid)");
}

TEST(ParseRfc3339, EachFaultHasItsDetail)
{
    const std::string prefix = "validation failed: invalid RFC 3339 timestamp ";
    // Each field needs its exact digit count: four for the year and two elsewhere. A sign or
    // non-ASCII bytes in the year's place fail the year, and a fifth year digit fails as the
    // expected '-' literal. Range checks know month lengths and leap years, refuse second 60, and
    // need an offset hour under 24. The offset must be Z or ±hh:mm. A well-formed text whose UTC
    // instant leaves year 9999 is refused even when it is past by one minute or one nanosecond.
    const std::pair<std::string, std::string> cases[] = {
        {"+2026-03-01T08:00:00Z", "the 'year' component could not be parsed"},
        {"\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x96-03-01T08:00:00Z", "the 'year' component could not be parsed"},
        {"20260-03-01T08:00:00Z", "a character literal was not valid"},
        {"2026/03/01T08:00:00Z", "a character literal was not valid"},
        {"2026-3-01T08:00:00Z", "the 'month' component could not be parsed"},
        {"2026-13-01T08:00:00Z", "month was not in range"},
        {"2026-00-01T08:00:00Z", "month was not in range"},
        {"2026-03-1T08:00:00Z", "the 'day' component could not be parsed"},
        {"2026-03-00T08:00:00Z", "day was not in range"},
        {"2026-04-31T08:00:00Z", "day was not in range"},
        {"2026-02-29T08:00:00Z", "day was not in range"},
        {"2026-03-01", "a character literal was not valid"},
        {"2026-03-01 08:00:00Z", "a character literal was not valid"},
        {"2026-03-01T8:00:00Z", "the 'hour' component could not be parsed"},
        {"2026-03-01T24:00:00Z", "hour was not in range"},
        {"2026-03-01T08:60:00Z", "minute was not in range"},
        {"2026-03-01T08:00Z", "a character literal was not valid"},
        {"2026-03-01T08:00:0Z", "the 'second' component could not be parsed"},
        {"2026-12-31T23:59:60Z", "second was not in range"},
        {"2026-03-01T08:00:00.Z", "the 'subsecond' component could not be parsed"},
        {"2026-03-01T08:00:00", "the 'offset hour' component could not be parsed"},
        {"2026-03-01T08:00:00 Z", "the 'offset hour' component could not be parsed"},
        {"2026-03-01T08:00:00+1:00", "the 'offset hour' component could not be parsed"},
        {"2026-03-01T08:00:00+24:00", "offset hour was not in range"},
        {"2026-03-01T08:00:00+0100", "a character literal was not valid"},
        {"2026-03-01T08:00:00+01:0", "the 'offset minute' component could not be parsed"},
        {"2026-03-01T08:00:00+01:60", "offset minute was not in range"},
        {"2026-03-01T08:00:00Z ", "unexpected trailing characters; the end of input was expected"},
        {"2026-03-01T08:00:00+01:00:00", "unexpected trailing characters; the end of input was expected"},
        {"9999-12-31T23:00:00-01:00", "the instant lies outside the years -9999 to 9999 in UTC"},
        {"9999-12-31T23:59:59.999999999-00:01", "the instant lies outside the years -9999 to 9999 in UTC"},
    };
    for (const auto& [text, detail] : cases)
        EXPECT_EQ(parse_failure(text), prefix + orvelcore::quote_text(text) + ": " + detail);
}

TEST(TimestampFromUtc, RefusesEveryFieldOutOfRange)
{
    // Both ends of the range come from timestamp_from_utc itself, and one second past the epoch is
    // unix_seconds 1 at offset 0.
    EXPECT_EQ(orvelcore::timestamp_from_utc(-9999, 1, 1, 0, 0, 0), TIMESTAMP_MIN);
    EXPECT_EQ(orvelcore::timestamp_from_utc(9999, 12, 31, 23, 59, 59, 999'999'999), TIMESTAMP_MAX);
    EXPECT_EQ(orvelcore::timestamp_from_utc(1970, 1, 1, 0, 0, 1), (Timestamp{1, 0, 0}));

    struct Fields { int year; unsigned month, day, hour, minute, second; std::uint32_t nanosecond; };
    // Each field is checked against its full range: day 257 is refused like day 32, 2026-02-29 is
    // refused because 2026 is not a leap year, and 1'000'000'000 ns would be a whole second.
    const Fields refused[] = {
        {-10000, 1, 1, 0, 0, 0, 0}, {10000, 1, 1, 0, 0, 0, 0},
        {2026, 0, 1, 0, 0, 0, 0}, {2026, 13, 1, 0, 0, 0, 0},
        {2026, 257, 1, 0, 0, 0, 0},  // would wrap to January in an 8-bit month
        {2026, 1, 0, 0, 0, 0, 0}, {2026, 1, 32, 0, 0, 0, 0}, {2026, 1, 257, 0, 0, 0, 0},
        {2026, 2, 29, 0, 0, 0, 0}, {2026, 1, 1, 24, 0, 0, 0}, {2026, 1, 1, 0, 60, 0, 0},
        {2026, 1, 1, 0, 0, 60, 0}, {2026, 1, 1, 0, 0, 0, 1'000'000'000},
    };
    for (const auto& f : refused)
        EXPECT_FALSE(orvelcore::timestamp_from_utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanosecond))
            << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":" << f.second;
}

TEST(AddSecondsSaturating, StopsAtTheRepresentableInstants)
{
    using orvelcore::add_seconds_saturating;
    // The 5 ns part of now is carried through both day-long additions.
    const Timestamp now = utc(2026, 3, 1, 8, 0, 0, 5);
    EXPECT_EQ(add_seconds_saturating(now, 86'400), utc(2026, 3, 2, 8, 0, 0, 5));
    EXPECT_EQ(add_seconds_saturating(now, -86'400), utc(2026, 2, 28, 8, 0, 0, 5));
    // Adding 0 returns the input unchanged, nanosecond part included.
    EXPECT_EQ(add_seconds_saturating(Timestamp{TIMESTAMP_MAX.unix_seconds, 5, 0}, 0), (Timestamp{TIMESTAMP_MAX.unix_seconds, 5, 0}));
    EXPECT_EQ(add_seconds_saturating(TIMESTAMP_MAX, 1), TIMESTAMP_MAX);
    // Adding the int64 extremes saturates rather than wrapping. The result is exactly
    // TIMESTAMP_MAX or TIMESTAMP_MIN with its own nanosecond part, so the 5 ns of now are dropped.
    EXPECT_EQ(add_seconds_saturating(now, INT64_HIGHEST), TIMESTAMP_MAX);
    EXPECT_EQ(add_seconds_saturating(now, INT64_LOWEST), TIMESTAMP_MIN);
    EXPECT_EQ(add_seconds_saturating(TIMESTAMP_MIN, -1), TIMESTAMP_MIN);
    // An input already past the range, at the int64 maximum, is also brought back to
    // TIMESTAMP_MAX.
    EXPECT_EQ(add_seconds_saturating(Timestamp{INT64_HIGHEST, 0, 0}, 1), TIMESTAMP_MAX);
}
