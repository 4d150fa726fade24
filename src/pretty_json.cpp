/*
 * Writes indented JSON into a caller's string, turning each call into one append. Each public
 * method picks a room (the most text it could write) and a fill, and append grows the string once
 * by room plus SCRATCH, runs the fill from the old end, and cuts the string back to where the fill
 * stopped. A stack of levels (one per open container, each with an item count) and the after_key_
 * flag decide what goes before each value: a comma, a line break and indentation, or nothing.
 * Strings that need escapes are written by the library writer once their prefix has been appended.
 */
#include "pretty_json.hpp"

#include "orvelcore/hex.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace desktop {

namespace {

// Characters that a fill may write beyond the room it asked for; they are dropped or overwritten. Line
// starts are copied in pieces of fixed size: a copy of varying length would be a library call or a string
// instruction, and either costs more than the whole line start.
constexpr std::size_t SCRATCH = 16;

// A line break and the indentation of 63 levels, copied in pieces of 16.
constexpr std::size_t LINE_PIECE = 16;
constexpr std::size_t INDENTED_LEVELS = 63;
// Built at compile time: 128 characters, a line break and then spaces, so depth d is the first 1 +
// 2d of them; depth 63 uses 127.
constexpr std::array<char, 8 * LINE_PIECE> LINE_START = [] {
    std::array<char, 8 * LINE_PIECE> text{};
    text.fill(' ');
    text[0] = '\n';
    return text;
}();
static_assert(1 + 2 * INDENTED_LEVELS <= LINE_START.size() && LINE_PIECE <= SCRATCH);

// Writes a line break and 2 × depth spaces and returns the end of that text. Up to depth 63 it
// copies whole 16-character pieces, so it may write up to 15 characters past the end it returns.
// Callers leave SCRATCH room for them. Example: depth 3 gives length 7; one piece of 16 is copied
// and 9 spare spaces fall past the end.
char* put_line_start(char* p, std::size_t depth)
{
    const std::size_t length = 1 + 2 * depth;
    if (depth > INDENTED_LEVELS) {
        *p = '\n';
        std::memset(p + 1, ' ', length - 1);
        return p + length;
    }
    for (std::size_t copied = 0; copied < length; copied += LINE_PIECE)
        std::memcpy(p + copied, LINE_START.data() + copied, LINE_PIECE);
    return p + length;
}

// Copies a short text with moves of fixed size, two overlapping ones when its length is not a power of
// two, for the same reason; longer texts go to the library.
char* put_text(char* p, std::string_view text)
{
    const char* s = text.data();
    const std::size_t n = text.size();
    // Copies the first M and the last M characters; for M ≤ n ≤ 2M the two copies overlap and
    // together cover all n. Example: n = 20 with M = 16 copies characters 0–15 and then 4–19.
    const auto piece = [&]<std::size_t M> {
        std::memcpy(p, s, M);
        std::memcpy(p + n - M, s + n - M, M);
    };
    if (n > 32)
        std::memcpy(p, s, n);
    else if (n >= 16)
        piece.template operator()<16>();
    else if (n >= 8)
        piece.template operator()<8>();
    else if (n >= 4)
        piece.template operator()<4>();
    else
        for (std::size_t i = 0; i < n; ++i)
            p[i] = s[i];
    return p + n;
}

// The opening quote, the name, the closing quote, a colon and a space: the name's length plus 4,
// exactly what put_key writes.
constexpr std::size_t key_room(JsonKey name) { return name.text().size() + 4; }

char* put_key(char* p, JsonKey name)
{
    *p++ = '"';
    p = put_text(p, name.text());
    std::memcpy(p, "\": ", 3);
    return p + 3;
}

char* put_nothing(char* p) { return p; }

// The writers of the values' texts, each with the most characters it writes.
constexpr std::size_t quoted_room(std::size_t length) { return length + 2; }

// The text that put writes, between double quotation marks.
template <class Put>
auto quoted(Put put)
{
    return [put](char* p) {
        *p++ = '"';
        p = put(p);
        *p++ = '"';
        return p;
    };
}

auto quoted_text(std::string_view text)
{
    return quoted([text](char* p) { return put_text(p, text); });
}

constexpr std::size_t UUID_ROOM = quoted_room(orvelcore::UUID_TEXT_LENGTH);
auto quoted_uuid(const orvelcore::Uuid& id)
{
    return quoted([&id](char* p) { return orvelcore::write_uuid_text(p, id); });
}

constexpr std::size_t TIME_ROOM = quoted_room(orvelcore::RFC3339_MAX_LENGTH);
auto quoted_time(const orvelcore::Timestamp& t)
{
    return quoted([&t](char* p) { return orvelcore::write_rfc3339(p, t); });
}

auto quoted_hex(std::span<const std::uint8_t> bytes)
{
    return quoted([bytes](char* p) { return orvelcore::write_hex(p, bytes); });
}

constexpr std::size_t NUMBER_ROOM = std::numeric_limits<std::uint64_t>::digits10 + 1;
auto decimal(std::uint64_t value)
{
    return [value](char* p) { return std::to_chars(p, p + NUMBER_ROOM, value).ptr; };
}

constexpr std::size_t BOOLEAN_ROOM = 5;
auto literal(bool value)
{
    return [value](char* p) {
        return put_text(p, value ? "true" : "false");
    };
}

} // namespace

template <class Fill>
void PrettyJsonWriter::append(std::size_t room, const Fill& fill)
{
    const std::size_t start = out_.size();
    // Grows the string to start + room + SCRATCH and hands the fill the old end. The length the
    // lambda returns becomes the final size, which drops unused room and any characters a
    // fixed-size copy wrote past the fill's end. Every fill keeps at most room characters and
    // writes at most SCRATCH more.
    out_.resize_and_overwrite(start + room + SCRATCH, [&](char* text, std::size_t) {
        return static_cast<std::size_t>(fill(text + start) - text);
    });
}

template <class Put>
void PrettyJsonWriter::value(std::size_t room, const Put& put)
{
    append(value_start_size() + room, [&](char* p) { return put(put_value_start(p)); });
}

template <class Put>
void PrettyJsonWriter::member(JsonKey name, std::size_t room, const Put& put)
{
    append(item_start_size() + key_room(name) + room, [&](char* p) { return put(put_key(put_item_start(p), name)); });
}

std::size_t PrettyJsonWriter::item_start_size() const
{
    // A comma when the open level already has an item, then a line break and two spaces per open
    // level. Example: the third member of an object inside a top-level array has count 2 and two
    // levels, so 1 + 1 + 4 = 6.
    return (levels_.back().count > 0 ? 1 : 0) + 1 + 2 * levels_.size();
}

char* PrettyJsonWriter::put_item_start(char* p)
{
    // The count is raised while the comma is decided, so this must run once per item;
    // item_start_size measured the count before this increment.
    if (levels_.back().count++ > 0)
        *p++ = ',';
    return put_line_start(p, levels_.size());
}

std::size_t PrettyJsonWriter::value_start_size() const
{
    return after_key_ || levels_.empty() ? 0 : item_start_size();
}

char* PrettyJsonWriter::put_value_start(char* p)
{
    if (after_key_) {
        after_key_ = false;
        return p;
    }
    return levels_.empty() ? p : put_item_start(p);
}

void PrettyJsonWriter::key(JsonKey name)
{
    member(name, 0, put_nothing);
    after_key_ = true;
}

void PrettyJsonWriter::open(char bracket)
{
    value(1, [bracket](char* p) {
        *p++ = bracket;
        return p;
    });
    levels_.push_back({bracket == '{'});
}

void PrettyJsonWriter::close(char bracket)
{
    // Emptiness is read before the level is popped; the bracket then goes at the enclosing level's
    // indentation. Example: closing a non-empty top-level array pops to depth 0 and writes a line
    // break and the bracket, 2 characters. An empty one writes only the bracket, giving [] in
    // place.
    const bool empty = levels_.back().count == 0;
    levels_.pop_back();
    const std::size_t depth = levels_.size();
    append(empty ? 1 : 2 + 2 * depth, [&](char* p) {
        if (!empty)
            p = put_line_start(p, depth);
        *p++ = bracket;
        return p;
    });
}

void PrettyJsonWriter::string(std::string_view text)
{
    if (!orvelcore::has_json_escape(text)) {
        value(quoted_room(text.size()), quoted_text(text));
        return;
    }
    // Appends only the prefix (a comma and line, or nothing after a key) so that write_json_string
    // adds the escaped string in the right place.
    value(0, put_nothing);
    orvelcore::write_json_string(text, out_);
}

void PrettyJsonWriter::text_member(JsonKey name, std::string_view value)
{
    if (!orvelcore::has_json_escape(value)) {
        member(name, quoted_room(value.size()), quoted_text(value));
        return;
    }
    member(name, 0, put_nothing);
    orvelcore::write_json_string(value, out_);
}

void PrettyJsonWriter::number(std::uint64_t n) { value(NUMBER_ROOM, decimal(n)); }
void PrettyJsonWriter::number_member(JsonKey name, std::uint64_t n) { member(name, NUMBER_ROOM, decimal(n)); }

void PrettyJsonWriter::boolean(bool b) { value(BOOLEAN_ROOM, literal(b)); }
void PrettyJsonWriter::bool_member(JsonKey name, bool b) { member(name, BOOLEAN_ROOM, literal(b)); }

void PrettyJsonWriter::uuid(const orvelcore::Uuid& id) { value(UUID_ROOM, quoted_uuid(id)); }
void PrettyJsonWriter::uuid_member(JsonKey name, const orvelcore::Uuid& id)
{
    member(name, UUID_ROOM, quoted_uuid(id));
}

void PrettyJsonWriter::time(const orvelcore::Timestamp& t) { value(TIME_ROOM, quoted_time(t)); }
void PrettyJsonWriter::time_member(JsonKey name, const orvelcore::Timestamp& t)
{
    member(name, TIME_ROOM, quoted_time(t));
}

void PrettyJsonWriter::hex(std::span<const std::uint8_t> bytes)
{
    value(quoted_room(2 * bytes.size()), quoted_hex(bytes));
}
void PrettyJsonWriter::hex_member(JsonKey name, std::span<const std::uint8_t> bytes)
{
    member(name, quoted_room(2 * bytes.size()), quoted_hex(bytes));
}

} // namespace desktop
