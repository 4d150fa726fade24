#include "orvelcore/time.hpp"

#include "orvelcore/expected.hpp"
#include "orvelcore/quote.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace orvelcore {

namespace chr = std::chrono;

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86'400;
constexpr std::uint32_t NANOSECONDS_PER_SECOND = 1'000'000'000;
constexpr int FIRST_YEAR = -9999;
constexpr int LAST_YEAR = 9999;

constexpr std::int64_t unix_days(chr::year_month_day date)
{
    return chr::sys_days{date}.time_since_epoch().count();
}

constexpr std::int64_t unix_seconds_of(chr::year_month_day date, unsigned hour, unsigned minute, unsigned second)
{
    return unix_days(date) * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second;
}

static_assert(TIMESTAMP_MIN.unix_seconds == unix_seconds_of(chr::year{FIRST_YEAR} / 1 / 1, 0, 0, 0));
static_assert(TIMESTAMP_MAX.unix_seconds == unix_seconds_of(chr::year{LAST_YEAR} / 12 / 31, 23, 59, 59));

// The RFC 3339 form has exactly four year digits, so only these local times can be written in it.
constexpr std::int64_t FIRST_RFC3339_SECOND = unix_seconds_of(chr::year{0} / 1 / 1, 0, 0, 0);
constexpr std::int64_t LAST_RFC3339_SECOND = TIMESTAMP_MAX.unix_seconds;

// "00" to "99": two digits for one division and one copy, since a time is written on every record of a
// store file.
constexpr std::array<std::array<char, 2>, 100> DIGIT_PAIRS = [] {
    std::array<std::array<char, 2>, 100> pairs{};
    for (std::size_t n = 0; n < pairs.size(); ++n)
        pairs[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    return pairs;
}();

// Writes value as exactly width decimal digits (value is below 10^width).
char* put_digits(char* out, std::uint32_t value, int width)
{
    int i = width;
    for (; i >= 2; i -= 2) {
        std::memcpy(out + i - 2, DIGIT_PAIRS[value % 100].data(), 2);
        value /= 100;
    }
    if (i == 1)
        out[0] = static_cast<char>('0' + value);
    return out + width;
}

// The local time is computed only when it cannot overflow; a Timestamp far outside the years of the
// system is still written, as its count of seconds.
std::optional<std::int64_t> local_seconds_in_rfc3339_range(const Timestamp& t)
{
    if (t.offset_seconds % 60 != 0 || std::abs(t.offset_seconds / 3600) > 23)
        return std::nullopt;
    if (t.unix_seconds < FIRST_RFC3339_SECOND - SECONDS_PER_DAY || t.unix_seconds > LAST_RFC3339_SECOND + SECONDS_PER_DAY)
        return std::nullopt;
    const std::int64_t local = t.unix_seconds + t.offset_seconds;
    if (local < FIRST_RFC3339_SECOND || local > LAST_RFC3339_SECOND)
        return std::nullopt;
    return local;
}

} // namespace

char* write_rfc3339(char* out, const Timestamp& t)
{
    const auto local = local_seconds_in_rfc3339_range(t);
    if (!local) {
        // unix_seconds is already rounded down, so the count needs no rounding of its own.
        return std::to_chars(out, out + RFC3339_MAX_LENGTH, t.unix_seconds).ptr;
    }

    const chr::sys_seconds instant{chr::seconds{*local}};
    const chr::sys_days day_start = chr::floor<chr::days>(instant);
    const chr::year_month_day date{day_start};
    const chr::hh_mm_ss time_of_day{instant - day_start};

    char* p = out;
    p = put_digits(p, static_cast<std::uint32_t>(static_cast<int>(date.year())), 4);
    *p++ = '-';
    p = put_digits(p, static_cast<unsigned>(date.month()), 2);
    *p++ = '-';
    p = put_digits(p, static_cast<unsigned>(date.day()), 2);
    *p++ = 'T';
    p = put_digits(p, static_cast<std::uint32_t>(time_of_day.hours().count()), 2);
    *p++ = ':';
    p = put_digits(p, static_cast<std::uint32_t>(time_of_day.minutes().count()), 2);
    *p++ = ':';
    p = put_digits(p, static_cast<std::uint32_t>(time_of_day.seconds().count()), 2);
    if (t.nanosecond != 0) {
        *p++ = '.';
        p = put_digits(p, t.nanosecond % NANOSECONDS_PER_SECOND, 9);
        while (p[-1] == '0')
            --p;
    }
    if (t.offset_seconds == 0) {
        *p++ = 'Z';
    } else {
        const std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(t.offset_seconds));
        *p++ = t.offset_seconds < 0 ? '-' : '+';
        p = put_digits(p, magnitude / 3600, 2);
        *p++ = ':';
        p = put_digits(p, magnitude / 60 % 60, 2);
    }
    return p;
}

namespace {

// --- Reading ---------------------------------------------------------------------------------------

constexpr std::string_view BAD_LITERAL = "a character literal was not valid";
constexpr std::string_view TRAILING_CHARACTERS = "unexpected trailing characters; the end of input was expected";
constexpr std::string_view OUTSIDE_YEARS = "the instant lies outside the years -9999 to 9999 in UTC";

std::string unparsable(std::string_view component)
{
    return fmt::format("the '{}' component could not be parsed", component);
}

std::string out_of_range(std::string_view component)
{
    return fmt::format("{} was not in range", component);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the text; each step consumes what it accepts and names what it found missing.
class Rfc3339Cursor {
public:
    explicit Rfc3339Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return at_ == text_.size(); }

    bool accept(char c)
    {
        if (at_end() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    // One of the given characters, which are the same literal in its allowed letter cases.
    std::expected<char, std::string> literal(std::string_view allowed)
    {
        if (at_end() || allowed.find(text_[at_]) == std::string_view::npos)
            return std::unexpected(std::string(BAD_LITERAL));
        return text_[at_++];
    }

    // Exactly width digits, no sign, no more than maximum.
    std::expected<unsigned, std::string> number(int width, unsigned maximum, std::string_view component)
    {
        unsigned value = 0;
        for (int i = 0; i < width; ++i, ++at_) {
            if (at_end() || !is_digit(text_[at_]))
                return std::unexpected(unparsable(component));
            value = value * 10 + static_cast<unsigned>(text_[at_] - '0');
        }
        if (value > maximum)
            return std::unexpected(out_of_range(component));
        return value;
    }

    // One or more digits after the decimal point; the digits past the ninth are cut off, not rounded.
    std::expected<std::uint32_t, std::string> fraction()
    {
        std::uint32_t nanosecond = 0;
        std::size_t count = 0;
        for (; !at_end() && is_digit(text_[at_]); ++at_, ++count) {
            if (count < 9)
                nanosecond = nanosecond * 10 + static_cast<std::uint32_t>(text_[at_] - '0');
        }
        if (count == 0)
            return std::unexpected(unparsable("subsecond"));
        for (; count < 9; ++count)
            nanosecond *= 10;
        return nanosecond;
    }

    // "Z" (or "z") for UTC, else a sign and hh:mm; the offset in seconds east of UTC.
    std::expected<std::int32_t, std::string> offset()
    {
        if (accept('Z') || accept('z'))
            return 0;
        const bool west = accept('-');
        if (!west && !accept('+'))
            return std::unexpected(unparsable("offset hour"));
        const unsigned hours = TRY(number(2, 23, "offset hour"));
        TRY(literal(":"));
        const unsigned minutes = TRY(number(2, 59, "offset minute"));
        const auto seconds = static_cast<std::int32_t>(hours * 3600 + minutes * 60);
        return west ? -seconds : seconds;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// RFC 3339, section 5.6. Its note allows "t" and "z" for "T" and "Z", and other programs do write
// them, so both cases are read; the space that the note also mentions is outside the grammar and is
// refused. A leap second (second 60) is refused: a Timestamp cannot hold one, and mapping it onto a
// neighbouring second would accept text that then reads back as a different instant.
std::expected<Timestamp, std::string> read_rfc3339(std::string_view text)
{
    Rfc3339Cursor in(text);
    const int year = static_cast<int>(TRY(in.number(4, 9999, "year")));
    TRY(in.literal("-"));
    const unsigned month = TRY(in.number(2, 12, "month"));
    if (month == 0)
        return std::unexpected(out_of_range("month"));
    TRY(in.literal("-"));
    const unsigned day = TRY(in.number(2, 31, "day"));
    const chr::year_month_day date{chr::year{year}, chr::month{month}, chr::day{day}};
    if (!date.ok())
        return std::unexpected(out_of_range("day"));
    TRY(in.literal("Tt"));
    const unsigned hour = TRY(in.number(2, 23, "hour"));
    TRY(in.literal(":"));
    const unsigned minute = TRY(in.number(2, 59, "minute"));
    TRY(in.literal(":"));
    const unsigned second = TRY(in.number(2, 59, "second"));
    const std::uint32_t nanosecond = in.accept('.') ? TRY(in.fraction()) : 0;
    const std::int32_t offset = TRY(in.offset());
    if (!in.at_end())
        return std::unexpected(std::string(TRAILING_CHARACTERS));

    // Only the instant is kept. The four-digit year keeps the local time near the representable
    // years, so this arithmetic cannot overflow; the converted instant may still fall outside them.
    const std::int64_t utc = unix_seconds_of(date, hour, minute, second) - offset;
    if (utc < TIMESTAMP_MIN.unix_seconds || utc > TIMESTAMP_MAX.unix_seconds)
        return std::unexpected(std::string(OUTSIDE_YEARS));
    return Timestamp{utc, nanosecond, 0};
}

} // namespace

std::optional<Timestamp> timestamp_from_utc(int year, unsigned month, unsigned day, unsigned hour,
                                            unsigned minute, unsigned second, std::uint32_t nanosecond)
{
    // month and day are checked before the calendar types see them: those keep only 8 bits.
    if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59 || nanosecond >= NANOSECONDS_PER_SECOND)
        return std::nullopt;
    const chr::year_month_day date{chr::year{year}, chr::month{month}, chr::day{day}};
    if (!date.ok())
        return std::nullopt;
    return Timestamp{unix_seconds_of(date, hour, minute, second), nanosecond, 0};
}

Timestamp add_seconds_saturating(const Timestamp& t, std::int64_t seconds)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(t.unix_seconds, seconds, &sum))
        return seconds > 0 ? TIMESTAMP_MAX : TIMESTAMP_MIN;
    if (sum > TIMESTAMP_MAX.unix_seconds)
        return TIMESTAMP_MAX;
    if (sum < TIMESTAMP_MIN.unix_seconds)
        return TIMESTAMP_MIN;
    return Timestamp{sum, t.nanosecond, t.offset_seconds};
}

void append_rfc3339(std::string& out, const Timestamp& t)
{
    std::array<char, RFC3339_MAX_LENGTH> buffer;
    out.append(buffer.data(), write_rfc3339(buffer.data(), t));
}

std::string format_rfc3339(const Timestamp& t)
{
    std::string out;
    append_rfc3339(out, t);
    return out;
}

std::expected<Timestamp, ContractError> parse_rfc3339(std::string_view text)
{
    auto timestamp = read_rfc3339(text);
    if (!timestamp)
        return std::unexpected(
            validation_error(fmt::format("invalid RFC 3339 timestamp {}: {}", quote_text(text), timestamp.error())));
    return *timestamp;
}

} // namespace orvelcore
