// Timestamp: the time value of every contract record, and its RFC 3339 text.
//
// An instant with nanosecond resolution and a UTC offset. Every Timestamp that the system makes or
// reads has offset zero (parse_rfc3339 converts to UTC); ordering and equality are those of the instant.
// The calendar year at the offset lies in -9999..9999. Pure functions, any thread.
#pragma once

#include "orvelcore/error.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orvelcore {

struct Timestamp {
    std::int64_t unix_seconds = 0;    // whole seconds since 1970-01-01T00:00:00Z, rounded down
    std::uint32_t nanosecond = 0;     // 0 ..= 999'999'999
    std::int32_t offset_seconds = 0;  // seconds east of UTC in which the value is expressed

    friend bool operator==(const Timestamp& a, const Timestamp& b)
    {
        return a.unix_seconds == b.unix_seconds && a.nanosecond == b.nanosecond;
    }
    friend std::strong_ordering operator<=>(const Timestamp& a, const Timestamp& b)
    {
        if (auto c = a.unix_seconds <=> b.unix_seconds; c != 0)
            return c;
        return a.nanosecond <=> b.nanosecond;
    }
};

// -9999-01-01T00:00:00Z and 9999-12-31T23:59:59.999999999Z.
inline constexpr Timestamp TIMESTAMP_MIN{-377705116800, 0, 0};
inline constexpr Timestamp TIMESTAMP_MAX{253402300799, 999'999'999, 0};

// A UTC Timestamp from calendar fields; nullopt when a field is out of range.
std::optional<Timestamp> timestamp_from_utc(int year, unsigned month, unsigned day, unsigned hour,
                                            unsigned minute, unsigned second, std::uint32_t nanosecond = 0);

// The instant plus a number of seconds, saturating at TIMESTAMP_MAX (and TIMESTAMP_MIN).
Timestamp add_seconds_saturating(const Timestamp& t, std::int64_t seconds);

// At most 35 characters; never fails.
inline constexpr std::size_t RFC3339_MAX_LENGTH = 35;
std::string format_rfc3339(const Timestamp& t);
void append_rfc3339(std::string& out, const Timestamp& t);
// Writes the text at out, which has room for RFC3339_MAX_LENGTH characters; the end of it.
char* write_rfc3339(char* out, const Timestamp& t);

// A Validation error "invalid RFC 3339 timestamp {quoted input}: {detail}" on failure.
std::expected<Timestamp, ContractError> parse_rfc3339(std::string_view text);

} // namespace orvelcore

// timestamp_display: a Timestamp inside a formatted message is its format_rfc3339 text, unchanged
// (no width or fill applies).
template <>
struct fmt::formatter<orvelcore::Timestamp> {
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
    template <class Context>
    auto format(const orvelcore::Timestamp& t, Context& ctx) const
    {
        std::string text = orvelcore::format_rfc3339(t);
        return std::copy(text.begin(), text.end(), ctx.out());
    }
};
