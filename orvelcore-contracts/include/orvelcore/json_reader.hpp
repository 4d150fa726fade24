// The syntax layer of the streaming JSON reader: tokens, nesting budget, skipping and read errors.
//
// A Reader walks one complete text (bytes, expected to be UTF-8 JSON) front to back with a position;
// it builds no tree. The record readers on top of it (orveldeveloper/readers.hpp) read straight into
// their records and stop at the first fault: every operation returns the value or one ReadError that
// carries the message and the place where reading stopped (line from 1, column in bytes from the start
// of that line). Nothing here recurses: skipping a value of any depth uses a flat bit stack. Strings
// returned as views point into the text or into the reader's own buffer and stay valid until the next
// string is read. A Reader borrows its text, is used by one thread, and holds no state between texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvelcore::json {

struct ReadError {
    std::string message;
    std::size_t line = 1;
    std::size_t column = 0;

    friend bool operator==(const ReadError&, const ReadError&) = default;
};

// "{message} at line {line} column {column}".
std::string read_error_text(const ReadError& error);

template <class T>
using ReadResult = std::expected<T, ReadError>;

// The faults of the JSON syntax itself; syntax_message gives each one's text.
enum class SyntaxFault {
    EofWhileParsingList,
    EofWhileParsingObject,
    EofWhileParsingString,
    EofWhileParsingValue,
    ExpectedColon,
    ExpectedListCommaOrEnd,
    ExpectedObjectCommaOrEnd,
    ExpectedIdent,
    ExpectedValue,
    InvalidEscape,
    InvalidNumber,
    NumberOutOfRange,
    InvalidUnicodeCodePoint,
    ControlCharacterInString,
    KeyMustBeAString,
    LoneLeadingSurrogate,
    TrailingComma,
    TrailingCharacters,
    UnexpectedEndOfHexEscape,
    RecursionLimitExceeded,
};

std::string_view syntax_message(SyntaxFault fault);

// A number as read: an integer that fits in 64 bits keeps its exact value (std::int64_t only when
// negative); anything else, fractions, exponents and larger integers, is a double.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

// "integer `42`", "integer `-1`", "floating point `1.0`" (shortest form that reads back, ".0" when whole).
std::string describe_number(const Number& number);

// "invalid type: {found}, expected {expected}", the message of a value of the wrong kind.
std::string invalid_type_message(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}": the right kind, but out of range or of the wrong form.
std::string invalid_value_message(std::string_view found, std::string_view expected);
// "invalid length {length}, expected {expected}": an array of the wrong length.
std::string invalid_length_message(std::size_t length, std::string_view expected);
// "missing field `{name}`".
std::string missing_field_message(std::string_view name);

// Levels that one document may open: entering the last one fails, so at most 127 are open at once.
inline constexpr int NESTING_BUDGET = 128;

class Reader {
public:
    static constexpr int END = -1;  // what peek gives at the end of the text

    explicit Reader(std::string_view text) : text_(text) {}

    std::size_t offset() const { return pos_; }

    // Skips whitespace (space, tab, LF, CR) and gives the next byte (0..255) without taking it, or END.
    int peek()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return static_cast<unsigned char>(c);
            ++pos_;
        }
        return END;
    }
    // Takes the byte that peek gave.
    void take() { ++pos_; }

    // A fault placed where reading stands, after everything taken so far.
    ReadError error_here(std::string message) const;
    ReadError error_here(SyntaxFault fault) const;
    // A fault placed after the next byte, so that its column counts it (the offending character).
    ReadError error_at_next(std::string message) const;
    ReadError error_at_next(SyntaxFault fault) const;

    // Tokens. Each expects peek() to have shown the token's first byte: '"', '-' or a digit, or the
    // literal's first letter.
    ReadResult<std::string_view> read_string();
    ReadResult<Number> read_number();
    ReadResult<void> read_literal(std::string_view word);  // "null", "true" or "false"

    // Reads the value that stands here, of any kind and depth, and keeps nothing of it. Uses no budget.
    ReadResult<void> skip_value();

    // "invalid type: {found}, expected {expected}" for the value that stands here: a scalar is read
    // whole (its own syntax faults come first) and the fault placed after it; an array or object is
    // placed before its bracket. At the end of the text: "EOF while parsing a value".
    ReadError invalid_type(std::string_view expected);

    // Takes the '[' or '{' that peek gave, using one level of the budget; leave gives it back.
    ReadResult<void> enter();
    void leave() { ++budget_; }

    // Arrays, after enter: whether another element follows (first is cleared by the first call). When
    // it gives false the closing bracket is next; take it with take().
    ReadResult<bool> next_element(bool& first);
    // After the last element that a fixed-length array may hold: its closing bracket.
    ReadResult<void> end_array();

    // Objects, after enter: the next member name, or nothing when the closing brace is next.
    ReadResult<std::optional<std::string_view>> next_key(bool& first);
    ReadResult<void> expect_colon();

    // After a whole document: only whitespace may follow ("trailing characters").
    ReadResult<void> end_document();

private:
    struct NumberToken {
        std::size_t start;
        bool negative;
        bool integral;        // no fraction, no exponent
        bool fits;            // integral and its magnitude fits in 64 bits
        std::uint64_t magnitude;
    };
    ReadResult<NumberToken> scan_number();
    ReadResult<std::string_view> read_escaped_string(std::size_t start);
    ReadResult<void> read_unicode_escape();
    ReadResult<std::uint16_t> read_hex4();
    ReadResult<void> take_utf8();
    ReadError error_at(std::size_t offset, std::string message) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    int budget_ = NESTING_BUDGET;
    std::string scratch_;  // unescaped text of the last string that had escapes
};

} // namespace orvelcore::json
