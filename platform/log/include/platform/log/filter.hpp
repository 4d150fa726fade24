// Filter: which records reach the log, parsed from the text of the ORVEL_LOG variable.
//
// The text is a list of directives separated by ","; empty pieces are skipped. A directive is one of
//   level                              every target at that level
//   target                             that target at TRACE
//   target=level
//   target[span{field=value,...}]=level
// where the target, the bracket part and "=level" are each optional but a directive is never empty.
// parse_filter splits at every ",", so through the variable a bracket part holds at most one field.
// Levels are "off", "error", "warn", "info", "debug", "trace" in any case, or 0 (off) to 5 (trace).
// A target names itself and everything below it on "::" boundaries: "a::b" covers "a::b" and
// "a::b::c", not "a::bc". For each record the most specific directive that covers it decides alone:
// a longer target beats a shorter one, any target beats none, more field names beat fewer; among equal
// selectors the later directive replaces the earlier.
// A bracket part with a span name or with a field value selects records inside spans; this system
// opens no spans, so such a directive counts as a directive (no ERROR default is added for it) but
// never enables a record.
// Field names alone ("target[{error}]") narrow the directive to records that carry those fields.
// Pure values, any thread; a Filter is immutable once built.
#pragma once

#include "platform/log/record.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

// The most verbose level a directive lets through; Off lets nothing through.
enum class LevelFilter : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

constexpr bool lets_through(LevelFilter filter, Level level)
{
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

struct FieldSelector {
    std::string name;
    std::optional<std::string> value;  // kept as written; compared with nothing (no spans here)
    friend bool operator==(const FieldSelector&, const FieldSelector&) = default;
};

struct Directive {
    std::optional<std::string> target;  // nullopt: every target
    std::optional<std::string> span;    // a span name selector
    std::vector<FieldSelector> fields;
    LevelFilter level = LevelFilter::Trace;

    // True when the directive can only match inside a span.
    bool needs_span() const;
};

// One directive from one piece of the variable, or the reason it does not parse.
std::expected<Directive, std::string> parse_directive(std::string_view piece);

class Filter {
public:
    // The filter made of exactly these directives (none: nothing is enabled).
    explicit Filter(std::vector<Directive> directives = {});

    // The filter used when no directive is given: ERROR for every target.
    static Filter error_only();

    bool enabled(const Record& record) const;

    // The most verbose level that any directive can let through; records above it are never enabled,
    // so a caller may drop them before building or formatting anything.
    LevelFilter max_level() const { return max_level_; }

private:
    std::vector<Directive> statics_;  // the directives that can match a record, most specific first
    LevelFilter max_level_ = LevelFilter::Off;
};

struct ParsedFilter {
    Filter filter;
    std::vector<std::string> warnings;  // one "ignoring `piece`: reason" line per dropped piece, no newline
};

// The whole variable's text; when no directive survives, the filter is Filter::error_only().
ParsedFilter parse_filter(std::string_view text);

} // namespace platform::log
