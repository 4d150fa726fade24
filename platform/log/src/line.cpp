/*
 * Turns a log Record into one text line: a UTC timestamp, a padded level label, the target with a
 * colon, the message, then each field as name=value, ending in a newline. format_line builds the
 * line in order, and Painter wraps each styled piece in an escape sequence and a reset only when
 * colour is on, so an uncoloured line is the same text without the escapes. append_timestamp turns
 * Unix seconds into a calendar date through civil_from_days. append_debug_text quotes and escapes
 * fields marked Form::Debug.
 */
#include "platform/log/line.hpp"

#include <chrono>
#include <fmt/format.h>

namespace platform::log {

namespace {

constexpr std::string_view RESET = "\x1b[0m";
constexpr std::string_view DIM = "\x1b[2m";
constexpr std::string_view ITALIC = "\x1b[3m";

// Each level gets its own escape sequence; a value outside the enum gets an empty style, so with
// colour on only the reset is written around its label.
std::string_view level_colour(Level level)
{
    switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
    }
    return "";
}

// Writes text, wrapped in style and a reset when colour is on.
struct Painter {
    std::string& out;
    bool colour;

    template <class... Parts>
    void paint(std::string_view style, const Parts&... parts)
    {
        if (colour)
            out += style;
        (out.append(parts), ...);
        if (colour)
            out += RESET;
    }
};

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
CivilDate civil_from_days(std::int64_t days)
{
    // An era is a 400-year block of 146097 days, and subtracting 146096 before dividing makes the
    // division round down for negative counts. Traced for day 0: days becomes 719468, era 4, doe
    // 135080, yoe 369, doy 306 and mp 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so mp 0 to 9 become months 3 to 12 and mp 10 and 11 become
    // January and February; that is why the year gains one when month <= 2.
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

} // namespace

// Every label is five characters wide, with WARN and INFO padded by a leading space, so messages
// line up; an out-of-range level gets a placeholder of the same width.
std::string_view level_label(Level level)
{
    switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return " WARN";
    case Level::Info: return " INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    }
    return "?????";
}

UtcTime utc_now()
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // floor rather than truncation keeps the nanosecond part in 0 to 999999999 for times before
    // 1970: -0.5 s becomes -1 s plus 500000000 ns.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    return {seconds.count(), static_cast<std::uint32_t>(nanos.count())};
}

void append_timestamp(std::string& out, UtcTime time)
{
    // Integer division truncates toward zero, so a negative time leaves a negative remainder, and
    // the fix moves it into the previous day: -1 s gives day -1 and second 86399, printed as
    // 1969-12-31T23:59:59.
    std::int64_t days = time.unix_seconds / 86400;
    std::int64_t second_of_day = time.unix_seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    CivilDate date = civil_from_days(days);
    auto it = std::back_inserter(out);
    // Years 0 to 9999 print as four digits; larger years get a leading '+', and negative years get
    // a '-' and at least four digits, so -1 prints as -0001.
    if (date.year > 9999)
        fmt::format_to(it, "+{}", date.year);
    else if (date.year >= 0)
        fmt::format_to(it, "{:04}", date.year);
    else
        fmt::format_to(it, "-{:04}", -date.year);
    // Dividing by 1000 keeps six digits of microseconds and drops the rest of the nanoseconds
    // rather than rounding them.
    fmt::format_to(it, "-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", date.month, date.day, second_of_day / 3600,
                   second_of_day / 60 % 60, second_of_day % 60, time.nanosecond / 1000);
}

void append_debug_text(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\0': out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    out += '"';
}

std::string format_line(const Record& record, bool colour, UtcTime time)
{
    std::string out;
    // The 64 bytes are headroom for the fixed parts; fields are not counted, so a long field list
    // may still reallocate.
    out.reserve(64 + record.target.size() + record.message.size());
    Painter painter{out, colour};

    // The timestamp is built in its own string first because Painter only appends whole parts.
    std::string stamp;
    append_timestamp(stamp, time);
    painter.paint(DIM, stamp);
    out += ' ';
    painter.paint(level_colour(record.level), level_label(record.level));
    out += ' ';
    // The colon is part of the styled target, so with colour on it sits inside the dim span and
    // the reset comes after it.
    painter.paint(DIM, record.target, std::string_view(":"));
    out += ' ';
    out += record.message;
    for (const Field& field : record.fields) {
        // Fields whose names start with log. are left out of the line.
        if (field.name.starts_with("log."))
            continue;
        out += ' ';
        painter.paint(ITALIC, field.name);
        painter.paint(DIM, std::string_view("="));
        // Only Form::Debug values are quoted and escaped; other values go in raw, even when they
        // hold spaces or quotes.
        if (field.form == Form::Debug)
            append_debug_text(out, field.value);
        else
            out += field.value;
    }
    out += '\n';
    return out;
}

} // namespace platform::log
