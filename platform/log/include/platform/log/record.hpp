// Level, Field and Record: what one log event carries.
//
// A Record only views its texts (target, message, field names and values); it is built on the caller's
// stack, handed to the sink and consumed before the call returns, so the texts need to live only that
// long. Texts are UTF-8 and written as given. Pure values, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::log {

// Ordered from least to most verbose, so that "more verbose" is "greater".
enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// The five-character name in a log line: "ERROR", " WARN", " INFO", "DEBUG", "TRACE".
std::string_view level_label(Level level);

// How a field's value was recorded, and so how the line shows it.
enum class Form : std::uint8_t {
    Display,  // the text as it stands, unquoted
    Debug,    // the text's debugging form: double quotes and backslash escapes
};

struct Field {
    std::string_view name;   // names beginning "log." are metadata and never written
    std::string_view value;
    Form form = Form::Display;
};

struct Record {
    Level level = Level::Error;
    std::string_view target;   // a module path such as "orveldeveloper_desktop::apps", or a log domain
    std::string_view message;
    std::span<const Field> fields;
};

} // namespace platform::log
