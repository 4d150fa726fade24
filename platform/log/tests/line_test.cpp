#include "platform/log/line.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace platform::log;

namespace {

// 2025-03-04T05:06:07.123456789Z
constexpr UtcTime SAMPLE_TIME{1741064767, 123'456'789};

// Formats one timestamp into a fresh string, so each case compares the full text.
std::string stamp(UtcTime t)
{
    std::string out;
    append_timestamp(out, t);
    return out;
}

} // namespace

TEST(Timestamp, CalendarYearsAndMicroseconds)
{
    // The cases cover the epoch, a negative second with its nanoseconds, a leap day, and both
    // sides of each year where the sign and width rules change: 0000 and -0001, 9999 and +10000,
    // -9999 and -10000.
    const std::pair<UtcTime, const char*> cases[] = {
        {{0, 0}, "1970-01-01T00:00:00.000000Z"},
        {SAMPLE_TIME, "2025-03-04T05:06:07.123456Z"},
        {{-1, 999'999'999}, "1969-12-31T23:59:59.999999Z"},    // remainder dropped, not rounded
        {{951782400, 999}, "2000-02-29T00:00:00.000000Z"},     // leap day; under a microsecond
        {{-62167219200, 0}, "0000-01-01T00:00:00.000000Z"},
        {{253402300799, 0}, "9999-12-31T23:59:59.000000Z"},
        {{253402300800, 0}, "+10000-01-01T00:00:00.000000Z"},
        {{-62167219201, 0}, "-0001-12-31T23:59:59.000000Z"},
        {{-377705116800, 0}, "-9999-01-01T00:00:00.000000Z"},
        {{-377705116801, 0}, "-10000-12-31T23:59:59.000000Z"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(stamp(time), text) << time.unix_seconds;
}

TEST(Timestamp, NowIsUtcShaped)
{
    std::string now = stamp(utc_now());
    // 27 characters is the four-digit-year form: 10 for the date, T, 8 for the time, a dot, 6
    // digits and Z, which puts T at index 10 and the dot at 19.
    ASSERT_EQ(now.size(), 27u);
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], '.');
    EXPECT_EQ(now.back(), 'Z');
}

TEST(LogLine, ConsoleFailureEventWithoutColour)
{
    const Field fields[] = {{"error", "No space left on device (os error 28)"}};
    Record record{Level::Error, "orveldeveloper_desktop::apps", "apps.write_failed", fields};
    EXPECT_EQ(format_line(record, false, SAMPLE_TIME),
              "2025-03-04T05:06:07.123456Z ERROR orveldeveloper_desktop::apps: apps.write_failed "
              "error=No space left on device (os error 28)\n");
}

TEST(LogLine, ConsoleFailureEventWithColour)
{
    const Field fields[] = {{"error", "denied"}};
    Record record{Level::Error, "orveldeveloper_desktop::grants", "grants.rename_failed", fields};
    // Spaces stay outside the escapes. The target and its colon share one dim span, the '=' gets
    // its own, and the value stays plain.
    EXPECT_EQ(format_line(record, true, SAMPLE_TIME),
              "\x1b[2m2025-03-04T05:06:07.123456Z\x1b[0m \x1b[31mERROR\x1b[0m "
              "\x1b[2morveldeveloper_desktop::grants:\x1b[0m grants.rename_failed "
              "\x1b[3merror\x1b[0m\x1b[2m=\x1b[0mdenied\n");
}

TEST(LogLine, LevelsAndTheirColours)
{
    const std::tuple<Level, const char*, const char*> cases[] = {
        {Level::Error, "ERROR", "31"}, {Level::Warn, " WARN", "33"}, {Level::Info, " INFO", "32"},
        {Level::Debug, "DEBUG", "34"}, {Level::Trace, "TRACE", "35"},
    };
    for (const auto& [level, label, colour] : cases) {
        Record record{level, "t", "m", {}};
        EXPECT_EQ(format_line(record, false, SAMPLE_TIME),
                  fmt::format("2025-03-04T05:06:07.123456Z {} t: m\n", label));
        // With colour on, the check covers only the label with its own escape and reset, and the
        // spaces around them.
        EXPECT_NE(format_line(record, true, SAMPLE_TIME).find(fmt::format(" \x1b[{}m{}\x1b[0m ", colour, label)),
                  std::string::npos)
            << label;
    }
}

TEST(LogLine, FieldsInOrderMetadataLeftOutDebugValuesQuoted)
{
    const Field fields[] = {
        {"log.target", "Gtk"},
        {"path", "a \"b\"\\c\n\t\x01", Form::Debug},
        {"count", "3"},
        {"log.file", "gtkwindow.c"},
        {"note", "plain \"text\""},
    };
    Record record{Level::Debug, "Gtk", "Asset `x` not found; fallback to x.html", fields};
    EXPECT_EQ(format_line(record, false, SAMPLE_TIME),
              "2025-03-04T05:06:07.123456Z DEBUG Gtk: Asset `x` not found; fallback to x.html "
              "path=\"a \\\"b\\\"\\\\c\\n\\t\\u{1}\" count=3 note=plain \"text\"\n");
}

TEST(LogLine, EmptyTargetMessageAndValueKeepTheirSeparators)
{
    const Field fields[] = {{"error", ""}, {"e", "", Form::Debug}};
    Record record{Level::Info, "", "", fields};
    // The padded label puts two spaces before INFO. The empty target still gets its colon, the
    // empty message leaves two spaces before the fields, and an empty Debug value shows as "".
    EXPECT_EQ(format_line(record, false, SAMPLE_TIME), "2025-03-04T05:06:07.123456Z  INFO :  error= e=\"\"\n");
}
