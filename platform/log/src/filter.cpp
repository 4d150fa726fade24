/*
 * Parses the filter text into Directives and matches records against them. parse_filter splits at
 * commas and passes each non-empty piece to parse_directive, turning each failure into a warning
 * line. Filter's constructor drops directives that need a span, lets a later directive replace an
 * earlier one with the same target and fields, sorts the rest most specific first and records the
 * highest level among them. enabled rejects anything above that level at once, then lets the first
 * covering directive decide.
 */
#include "platform/log/filter.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace platform::log {

namespace {

constexpr std::string_view BAD_LEVEL = "error parsing level filter: expected one of \"off\", \"error\", "
                                       "\"warn\", \"info\", \"debug\", \"trace\", or a number 0-5";
constexpr std::string_view BAD_DIRECTIVE = "invalid filter directive";

// Only A to Z are folded; every other byte must match exactly, and texts of different lengths
// never match.
bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The index is both the position in names and the LevelFilter value, so "WARN" or "2" gives Warn.
// Only one digit is accepted, so "05" fails.
std::optional<LevelFilter> parse_level(std::string_view text)
{
    static constexpr std::array<std::string_view, 6> names{"off", "error", "warn", "info", "debug", "trace"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equals_ignoring_case(text, names[i]) || (text.size() == 1 && text[0] == static_cast<char>('0' + i)))
            return static_cast<LevelFilter>(i);
    return std::nullopt;
}

// Letters, digits and "_:-." make up module paths and log domains; any byte of a multi-byte UTF-8
// character is let through as a letter.
bool is_target_char(char c)
{
    // The cast to unsigned makes bytes 0x80 and above test as high even where char is signed.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == ':' || c == '-' || c == '.';
}

// Everything except the six structural characters passes, so names may hold spaces, dots or
// non-ASCII bytes.
bool is_name_char(char c)
{
    return c != '[' && c != ']' && c != '{' && c != '}' && c != '=' && c != ',';
}

std::string bad_directive(std::string_view detail)
{
    return fmt::format("{}: {}", BAD_DIRECTIVE, detail);
}

// "name" or "name=value", separated by ",".
std::expected<std::vector<FieldSelector>, std::string> parse_fields(std::string_view text)
{
    std::vector<FieldSelector> fields;
    while (true) {
        // On the last item find returns npos, and substr(0, npos) takes the rest of the text.
        std::string_view item = text.substr(0, text.find(','));
        std::size_t eq = item.find('=');
        std::string_view name = item.substr(0, eq);
        // An empty item, as in "a,,b" or a trailing ",", fails here.
        if (name.empty())
            return std::unexpected(std::string("invalid field filter: a field needs a name"));
        if (!std::ranges::all_of(name, is_name_char))
            return std::unexpected(fmt::format("invalid field filter: unexpected character in field name `{}`", name));
        FieldSelector field{std::string(name), std::nullopt};
        if (eq != std::string_view::npos) {
            // The value is everything after the first "=", so "k=a=b" gives the value "a=b".
            std::string_view value = item.substr(eq + 1);
            if (value.empty())
                return std::unexpected(fmt::format("invalid field filter: field `{}` has an empty value", name));
            field.value = std::string(value);
        }
        fields.push_back(std::move(field));
        // An item as long as the remaining text means no comma followed; otherwise the item and
        // its comma are skipped.
        if (item.size() == text.size())
            return fields;
        text.remove_prefix(item.size() + 1);
    }
}

// "[span{fields}]" without its brackets.
std::expected<void, std::string> parse_brackets(std::string_view inner, Directive& directive)
{
    // With no "{" the whole inner text is the span name.
    std::size_t brace = inner.find('{');
    std::string_view span = inner.substr(0, brace);
    if (!std::ranges::all_of(span, is_name_char))
        return std::unexpected(bad_directive(fmt::format("unexpected character in span name `{}`", span)));
    if (!span.empty())
        directive.span = std::string(span);
    if (brace == std::string_view::npos)
        return {};
    std::string_view rest = inner.substr(brace + 1);
    // The "}" must be the last character before "]", so "{a}x" is refused.
    if (rest.empty() || rest.back() != '}')
        return std::unexpected(bad_directive("expected `}` before `]`"));
    rest.remove_suffix(1);
    // "{}" adds no fields.
    if (rest.empty())
        return {};
    auto fields = parse_fields(rest);
    if (!fields)
        return std::unexpected(std::move(fields).error());
    directive.fields = std::move(*fields);
    return {};
}

// Orders the most specific directive first; stable, so equal ranks keep their order.
bool more_specific(const Directive& a, const Directive& b)
{
    // Adding 1 ranks any target, even a one-character one, above no target. Example: "a::b" ranks
    // 5, no target ranks 0.
    std::size_t a_target = a.target ? a.target->size() + 1 : 0;
    std::size_t b_target = b.target ? b.target->size() + 1 : 0;
    if (a_target != b_target)
        return a_target > b_target;
    // With equal target ranks, more field names come first; anything else is a tie, which
    // stable_sort keeps in input order.
    return a.fields.size() > b.fields.size();
}

bool covers_target(const std::optional<std::string>& directive_target, std::string_view target)
{
    if (!directive_target)
        return true;
    std::string_view prefix = *directive_target;
    // Example: the prefix "a::b" starts "a::bc", but the remainder "c" does not begin with "::",
    // so it is not covered.
    return target.starts_with(prefix) &&
           (target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::"));
}

bool carries_fields(const Directive& directive, const Record& record)
{
    // Only names are compared: directives with field values were dropped by the constructor.
    return std::ranges::all_of(directive.fields, [&](const FieldSelector& wanted) {
        return std::ranges::any_of(record.fields, [&](const Field& f) { return f.name == wanted.name; });
    });
}

} // namespace

bool Directive::needs_span() const
{
    return span.has_value() ||
           std::ranges::any_of(fields, [](const FieldSelector& f) { return f.value.has_value(); });
}

std::expected<Directive, std::string> parse_directive(std::string_view piece)
{
    // A bare level is tried first, so "info" or "3" is a level, not a target.
    if (auto level = parse_level(piece))
        return Directive{.target = std::nullopt, .span = std::nullopt, .fields = {}, .level = *level};

    // The level follows the first "=" outside the brackets; a "=" inside them belongs to a field.
    std::size_t open = piece.find('[');
    // "]" is searched for only after "[", so a "]" earlier in the piece is not taken as the close.
    std::size_t close = open == std::string_view::npos ? open : piece.find(']', open);
    if (open != std::string_view::npos && close == std::string_view::npos)
        return std::unexpected(bad_directive("expected `]`"));
    // Example: in "a[{x=1}]=debug" the close is at 7, the selector is "a[{x=1}]" and after is
    // "=debug". Without brackets, "a=debug" splits at its "=" into "a" and "=debug".
    std::size_t selector_end = close == std::string_view::npos ? piece.find('=') : close + 1;
    std::string_view selector = piece.substr(0, selector_end);
    std::string_view after = selector_end == std::string_view::npos ? std::string_view{} : piece.substr(selector_end);

    Directive directive;
    // With no bracket, substr(0, npos) takes the whole selector as the target.
    std::string_view target = selector.substr(0, open);
    // A target holding any other byte, such as a space, gets only the bare message.
    if (!std::ranges::all_of(target, is_target_char))
        return std::unexpected(std::string(BAD_DIRECTIVE));
    if (!target.empty())
        directive.target = std::string(target);
    if (open != std::string_view::npos) {
        // The inner text lies between the brackets, close - open - 1 bytes long.
        if (auto inner = parse_brackets(selector.substr(open + 1, close - open - 1), directive); !inner)
            return std::unexpected(std::move(inner).error());
    } else if (target.empty()) {
        return std::unexpected(bad_directive("expected a target or a level"));
    }

    // Without "=level" the directive keeps its default level, Trace.
    if (after.empty())
        return directive;
    // Reachable only with brackets: text after "]" that does not begin with "=", as in "a[x]y".
    if (after.front() != '=')
        return std::unexpected(bad_directive("unexpected text after `]`"));
    auto level = parse_level(after.substr(1));
    if (!level)
        return std::unexpected(std::string(BAD_LEVEL));
    directive.level = *level;
    return directive;
}

Filter::Filter(std::vector<Directive> directives)
{
    for (Directive& directive : directives) {
        if (directive.needs_span())
            continue;  // it never matches a record: this system opens no spans
        // Replacement compares target and fields only, so "a=info,a=debug" leaves one directive at
        // debug.
        auto same = std::ranges::find_if(statics_, [&](const Directive& d) {
            return d.target == directive.target && d.fields == directive.fields;
        });
        if (same != statics_.end())
            *same = std::move(directive);
        else
            statics_.push_back(std::move(directive));
    }
    std::ranges::stable_sort(statics_, more_specific);
    // max_level_ starts at Off, so with no directives it stays Off and enabled refuses everything.
    for (const Directive& d : statics_)
        max_level_ = std::max(max_level_, d.level);
}

Filter Filter::error_only()
{
    return Filter({Directive{.target = std::nullopt, .span = std::nullopt, .fields = {}, .level = LevelFilter::Error}});
}

bool Filter::enabled(const Record& record) const
{
    // Records above every directive's level are refused before the directives are scanned.
    if (!lets_through(max_level_, record.level))
        return false;
    // The first covering directive decides even when it refuses, so "a::b=off" blocks what a
    // broader "a=trace" would let through.
    for (const Directive& d : statics_)
        if (covers_target(d.target, record.target) && carries_fields(d, record))
            return lets_through(d.level, record.level);
    // No covering directive means disabled; no default level applies.
    return false;
}

ParsedFilter parse_filter(std::string_view text)
{
    std::vector<Directive> directives;
    std::vector<std::string> warnings;
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        // Empty pieces from ",,", a leading or trailing comma, or empty text are skipped without a
        // warning.
        if (!piece.empty()) {
            if (auto directive = parse_directive(piece))
                directives.push_back(std::move(*directive));
            else
                warnings.push_back(fmt::format("ignoring `{}`: {}", piece, directive.error()));
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // When every piece was empty or invalid the ERROR-only filter is used, and the warnings still
    // name the dropped pieces.
    if (directives.empty())
        return {Filter::error_only(), std::move(warnings)};
    return {Filter(std::move(directives)), std::move(warnings)};
}

} // namespace platform::log
