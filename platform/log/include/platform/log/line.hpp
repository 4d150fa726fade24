// The log line: one record as one line of text.
//
//   <time stamp> <level> <target>: <message>[ <name>=<value>]...\n
// The time stamp is UTC with microseconds, "2025-01-02T03:04:05.678901Z"; years 0..9999 have four
// digits, later years a "+" and no leading zeros, earlier years a "-" and at least four digits.
// With colour, each element is wrapped in its ANSI graphic rendition and a reset: time stamp dimmed,
// level red/yellow/green/blue/magenta (ERROR/WARN/INFO/DEBUG/TRACE), "target:" dimmed, field names
// italic, "=" dimmed. Fields whose names begin "log." are left out. Texts are copied byte for byte.
// Pure functions, any thread.
#pragma once

#include "platform/log/record.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::log {

struct UtcTime {
    std::int64_t unix_seconds = 0;  // whole seconds since 1970-01-01T00:00:00Z, rounded down
    std::uint32_t nanosecond = 0;   // 0 ..= 999'999'999
};

UtcTime utc_now();

void append_timestamp(std::string& out, UtcTime time);

// The debugging form of a text: double quotes around it, with \" \\ \0 \t \r \n and \u{hex} for the
// other control characters; every other byte unchanged.
void append_debug_text(std::string& out, std::string_view text);

// The whole line, newline included.
std::string format_line(const Record& record, bool colour, UtcTime time);

} // namespace platform::log
