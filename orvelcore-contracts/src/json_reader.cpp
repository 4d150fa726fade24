/*
 * Reads JSON text by hand for callers that drive it value by value. A Reader keeps the text, a
 * byte position, a scratch string for strings with escapes, and a nesting budget. Strings come
 * back as views into the text, or into scratch_ when they had escapes. Numbers come back as an
 * unsigned or signed 64-bit integer, or a double. Containers are walked through paired calls:
 * enter, then next_element and end_array, or next_key and expect_colon, and finally end_document.
 * Each failure carries a message and a line and column, worked out from a byte offset.
 */
#include "orvelcore/json_reader.hpp"

#include "orvelcore/expected.hpp"
#include "orvelcore/quote.hpp"

#include "orvelcore/hex.hpp"
#include "orvelcore/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace orvelcore::json {

namespace {

// Indexed by the SyntaxFault value, so the order of these texts must follow the enumeration
// exactly.
constexpr std::array<std::string_view, 20> SYNTAX_MESSAGES{
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};
// This checks only the count against the last enumerator, not the order of the texts.
static_assert(SYNTAX_MESSAGES.size() == static_cast<std::size_t>(SyntaxFault::RecursionLimitExceeded) + 1);

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The shortest digits that read back as the same double, written out without an exponent.
std::string plain_decimal(double value)
{
    char buffer[32];
    // The shortest round-trip digits in the form "d.ddde±xx", which the code below rewrites with
    // the point moved. A negative double needs at most about two dozen characters, well inside the
    // buffer.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));

    std::string out;
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits(1, scientific[0]);
    // With more than one digit, to_chars writes the point after the first digit, so the rest start
    // at index 2. With a single digit, 'e' is at index 1 and nothing is appended.
    if (e > 1)
        digits += scientific.substr(2, e - 2);
    std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars does not accept a leading '+', so it is stripped before the exponent is read.
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    const long point = long{exponent} + 1;  // digits before the decimal point
    const auto length = static_cast<long>(digits.size());
    // Examples: 1.5e-7 gives digits "15" and point -6, so "0.00000015". 1e21 gives point 22, so
    // "1", twenty-one zeros and ".0". 123.45 gives point 3, so "123.45".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= length) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

// Whether a number text that does not fit in a double is too large (rather than too small): the
// decimal magnitude of its first significant digit is positive.
bool magnitude_overflows(std::string_view number)
{
    // Only called on text that scan_number accepted, so the digits, point and exponent are known
    // to be well formed.
    std::size_t i = number.front() == '-' ? 1 : 0;
    long magnitude = 0;
    bool significant = false;
    // Integer digits from the first nonzero one each add one. Each leading zero after the point
    // takes one away. For example, "0.0001e-400" gives -3 - 400 and reads as too small, while
    // "1e400" gives 1 + 400 and overflows.
    for (; i < number.size() && is_digit(number[i]); ++i) {
        significant = significant || number[i] != '0';
        if (significant)
            ++magnitude;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && is_digit(number[i]); ++i) {
            if (significant)
                continue;
            if (number[i] != '0')
                significant = true;
            else
                --magnitude;
        }
    }
    long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = number[i] == '-';
        if (number[i] == '+' || number[i] == '-')
            ++i;
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000L);
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

} // namespace

std::string_view syntax_message(SyntaxFault fault)
{
    return SYNTAX_MESSAGES[static_cast<std::size_t>(fault)];
}

std::string read_error_text(const ReadError& error)
{
    return fmt::format("{} at line {} column {}", error.message, error.line, error.column);
}

std::string invalid_type_message(std::string_view found, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value_message(std::string_view found, std::string_view expected)
{
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length_message(std::size_t length, std::string_view expected)
{
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field_message(std::string_view name)
{
    return fmt::format("missing field `{}`", name);
}

std::string describe_number(const Number& number)
{
    struct Describe {
        std::string operator()(std::uint64_t n) const { return fmt::format("integer `{}`", n); }
        std::string operator()(std::int64_t n) const { return fmt::format("integer `{}`", n); }
        // A double is shown in plain decimal, for example 1e21 as "1000000000000000000000.0",
        // never with an exponent.
        std::string operator()(double n) const { return fmt::format("floating point `{}`", plain_decimal(n)); }
    };
    return std::visit(Describe{}, number);
}

ReadError Reader::error_at(std::size_t offset, std::string message) const
{
    // Lines count from 1, and the column is the number of bytes on that line before offset. So the
    // offset pos_ + 1 names the character at pos_ by its 1-based column, and an offset just past a
    // consumed byte names that byte.
    const std::string_view before = text_.substr(0, offset);
    const std::size_t line_start = before.rfind('\n');
    ReadError error{std::move(message), 1, offset};
    if (line_start != std::string_view::npos) {
        error.line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        error.column = offset - line_start - 1;
    }
    return error;
}

ReadError Reader::error_here(std::string message) const { return error_at(pos_, std::move(message)); }
ReadError Reader::error_here(SyntaxFault fault) const { return error_here(std::string(syntax_message(fault))); }

ReadError Reader::error_at_next(std::string message) const
{
    // Clamped so that an error at the end of the text points just past the last byte, not beyond
    // it.
    return error_at(std::min(pos_ + 1, text_.size()), std::move(message));
}
ReadError Reader::error_at_next(SyntaxFault fault) const { return error_at_next(std::string(syntax_message(fault))); }

// --- strings

ReadResult<void> Reader::take_utf8()
{
    // A decoded replacement scalar counts as a bad sequence unless the text held that exact
    // three-byte sequence. The position moves past the bad bytes, so the error points after them;
    // bad bytes that run to the end are reported as an unfinished string.
    const auto decoded = utf8::decode_at(text_, pos_);
    if (decoded.scalar == utf8::REPLACEMENT && text_.substr(pos_, 3) != "\xEF\xBF\xBD") {
        pos_ += decoded.length;
        if (pos_ >= text_.size()) {
            pos_ = text_.size();
            return std::unexpected(error_here(SyntaxFault::EofWhileParsingString));
        }
        return std::unexpected(error_here(SyntaxFault::InvalidUnicodeCodePoint));
    }
    pos_ += decoded.length;
    return {};
}

ReadResult<std::string_view> Reader::read_string()
{
    // pos_ must be on the opening quote. The view returned without escapes stays valid as long as
    // the text does.
    ++pos_;  // the opening quote
    const std::size_t start = pos_;
    // Most strings have no escape: they are given as views into the text.
    while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return text_.substr(start, pos_ - 1 - start);
        }
        // At the first backslash the reader switches to the copying path, which starts from the
        // bytes already scanned.
        if (c == '\\')
            return read_escaped_string(start);
        if (c < 0x20) {
            // The control byte is consumed first, so error_here names its column.
            ++pos_;
            return std::unexpected(error_here(SyntaxFault::ControlCharacterInString));
        }
        if (c < 0x80)
            ++pos_;
        else
            TRY(take_utf8());
    }
    return std::unexpected(error_here(SyntaxFault::EofWhileParsingString));
}

ReadResult<std::string_view> Reader::read_escaped_string(std::size_t start)
{
    // scratch_ is overwritten by the next string that has an escape, so a caller must copy the
    // returned view before reading another string.
    scratch_.assign(text_.substr(start, pos_ - start));
    while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return std::string_view(scratch_);
        }
        if (c < 0x20) {
            ++pos_;
            return std::unexpected(error_here(SyntaxFault::ControlCharacterInString));
        }
        if (c >= 0x80) {
            const std::size_t from = pos_;
            TRY(take_utf8());
            scratch_.append(text_.substr(from, pos_ - from));
            continue;
        }
        ++pos_;
        if (c != '\\') {
            scratch_ += static_cast<char>(c);
            continue;
        }
        // A backslash as the last byte of the text leaves the loop and is reported as an
        // unfinished string.
        if (pos_ == text_.size())
            break;
        const char escape = text_[pos_++];
        switch (escape) {
        case '"': scratch_ += '"'; break;
        case '\\': scratch_ += '\\'; break;
        case '/': scratch_ += '/'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': TRY(read_unicode_escape()); break;
        default: return std::unexpected(error_here(SyntaxFault::InvalidEscape));
        }
    }
    return std::unexpected(error_here(SyntaxFault::EofWhileParsingString));
}

ReadResult<std::uint16_t> Reader::read_hex4()
{
    // Fewer than four characters left means the escape is cut off by the end of the text, so the
    // position moves to the end and an unfinished string is reported.
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        return std::unexpected(error_here(SyntaxFault::EofWhileParsingString));
    }
    std::uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The digit is consumed before it is checked, so a bad digit is reported at its own
        // column.
        const int digit = hex_value(text_[pos_++]);
        if (digit < 0)
            return std::unexpected(error_here(SyntaxFault::InvalidEscape));
        value = static_cast<std::uint16_t>(value << 4 | digit);
    }
    return value;
}

// After "\u": one character, or a surrogate pair written as two escapes.
ReadResult<void> Reader::read_unicode_escape()
{
    const std::uint16_t first = TRY(read_hex4());
    char32_t scalar = first;
    // A trailing surrogate with no leading one before it is refused as an invalid code point.
    if (first >= 0xDC00 && first <= 0xDFFF)
        return std::unexpected(error_here(SyntaxFault::InvalidUnicodeCodePoint));
    if (first >= 0xD800 && first <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (pos_ == text_.size())
                return std::unexpected(error_here(SyntaxFault::EofWhileParsingString));
            if (text_[pos_++] != expected)
                return std::unexpected(error_here(SyntaxFault::UnexpectedEndOfHexEscape));
        }
        const std::uint16_t second = TRY(read_hex4());
        if (second < 0xDC00 || second > 0xDFFF)
            return std::unexpected(error_here(SyntaxFault::LoneLeadingSurrogate));
        scalar = 0x10000 + ((char32_t{first} - 0xD800) << 10 | (char32_t{second} - 0xDC00));
    }
    utf8::append_encoded(scratch_, scalar);
    return {};
}

// --- numbers and literals

ReadResult<Reader::NumberToken> Reader::scan_number()
{
    // The token starts as a non-negative integer that fits in 64 bits; the scan below clears those
    // flags as the text requires.
    NumberToken token{pos_, false, true, true, 0};
    const auto next = [&]() -> int {
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : END;
    };
    if (next() == '-') {
        token.negative = true;
        ++pos_;
    }
    const int lead = next();
    if (lead == END)
        return std::unexpected(error_here(SyntaxFault::EofWhileParsingValue));
    if (lead == '0') {
        ++pos_;
        // A leading zero followed by another digit, as in "01", is refused.
        if (is_digit(next()))
            return std::unexpected(error_at_next(SyntaxFault::InvalidNumber));
    } else if (is_digit(lead)) {
        for (int c = next(); is_digit(c); c = next()) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // The bound is tested before multiplying. Once fits is false, the wrapped magnitude is
            // never used; for example, 18446744073709551616 (2^64) clears fits.
            if (token.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                token.fits = false;
            token.magnitude = token.magnitude * 10 + digit;
            ++pos_;
        }
    } else {
        ++pos_;
        return std::unexpected(error_here(SyntaxFault::InvalidNumber));
    }

    if (next() == '.') {
        token.integral = false;
        ++pos_;
        if (!is_digit(next()))
            return std::unexpected(error_at_next(next() == END ? SyntaxFault::EofWhileParsingValue
                                                               : SyntaxFault::InvalidNumber));
        while (is_digit(next()))
            ++pos_;
    }
    if (next() == 'e' || next() == 'E') {
        token.integral = false;
        ++pos_;
        if (next() == '+' || next() == '-')
            ++pos_;
        if (next() == END)
            return std::unexpected(error_here(SyntaxFault::EofWhileParsingValue));
        if (!is_digit(next())) {
            ++pos_;
            return std::unexpected(error_here(SyntaxFault::InvalidNumber));
        }
        while (is_digit(next()))
            ++pos_;
    }
    // A point or an exponent always makes a double, even for "1.0" or "1e2".
    token.fits = token.fits && token.integral;
    return token;
}

ReadResult<Number> Reader::read_number()
{
    const NumberToken token = TRY(scan_number());
    if (token.fits) {
        // A non-negative integer is returned as unsigned, even when it is small.
        if (!token.negative || token.magnitude == 0)  // -0 is the integer 0
            return Number{token.magnitude};
        constexpr auto most_negative = std::uint64_t{1} << 63;
        // Magnitudes up to 2^63 become negative signed values through unsigned negation, so
        // -9223372036854775808 is the smallest integer. One more, 2^63 + 1, becomes a double.
        if (token.magnitude <= most_negative)
            return Number{static_cast<std::int64_t>(0 - token.magnitude)};
    }
    const std::string_view digits = text_.substr(token.start, pos_ - token.start);
    double value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text out of a double's range is an error only when it is too large; a value too small
    // becomes zero and keeps its sign.
    if (parsed.ec == std::errc::result_out_of_range) {
        if (magnitude_overflows(digits))
            return std::unexpected(error_here(SyntaxFault::NumberOutOfRange));
        value = token.negative ? -0.0 : 0.0;  // too small: it reads as zero
    }
    return Number{value};
}

ReadResult<void> Reader::read_literal(std::string_view word)
{
    // The caller has seen the first letter through peek; a wrong letter is reported just after it,
    // because the letter has been consumed.
    ++pos_;  // the first letter, which peek showed
    for (char expected : word.substr(1)) {
        if (pos_ == text_.size())
            return std::unexpected(error_here(SyntaxFault::EofWhileParsingValue));
        if (text_[pos_++] != expected)
            return std::unexpected(error_here(SyntaxFault::ExpectedIdent));
    }
    return {};
}

// --- values

ReadError Reader::invalid_type(std::string_view expected)
{
    // The offending value is read so that the message can describe it, for example "invalid type:
    // string "x", expected u32". Syntax errors inside the value take precedence, and containers
    // are named without being read.
    std::string found;
    const int c = peek();
    switch (c) {
    case END:
        return error_at_next(SyntaxFault::EofWhileParsingValue);
    case 'n':
        if (auto read = read_literal("null"); !read)
            return read.error();
        found = "null";
        break;
    case 't':
    case 'f': {
        const std::string_view word = c == 't' ? "true" : "false";
        if (auto read = read_literal(word); !read)
            return read.error();
        found = fmt::format("boolean `{}`", word);
        break;
    }
    case '"': {
        auto text = read_string();
        if (!text)
            return text.error();
        found = "string " + quote_text(*text);
        break;
    }
    case '[':
        found = "sequence";
        break;
    case '{':
        found = "map";
        break;
    default: {
        if (c != '-' && !is_digit(c))
            return error_at_next(SyntaxFault::ExpectedValue);
        auto number = read_number();
        if (!number)
            return number.error();
        found = describe_number(*number);
    }
    }
    return error_here(invalid_type_message(found, expected));
}

ReadResult<void> Reader::skip_value()
{
    // Walks any depth with a stack rather than recursion, and does not draw on the nesting budget.
    std::vector<bool> open;  // one entry per enclosing bracket, true for an object
    for (;;) {
        // A value must come here.
        const int c = peek();
        switch (c) {
        case END:
            return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingValue));
        case 'n': TRY(read_literal("null")); break;
        case 't': TRY(read_literal("true")); break;
        case 'f': TRY(read_literal("false")); break;
        case '"': TRY(read_string()); break;
        case '[':
        case '{': {
            take();
            const bool object = c == '{';
            const int inside = peek();
            // An empty container is a finished value, so the code goes on to the closing and comma
            // handling below.
            if (inside == (object ? '}' : ']')) {
                take();
                break;
            }
            if (inside == END)
                return std::unexpected(error_at_next(object ? SyntaxFault::EofWhileParsingObject
                                                            : SyntaxFault::EofWhileParsingList));
            open.push_back(object);
            if (object) {
                if (inside != '"')
                    return std::unexpected(error_at_next(SyntaxFault::KeyMustBeAString));
                TRY(read_string());
                TRY(expect_colon());
            }
            // Back to the top to read the first member's value.
            continue;
        }
        default:
            if (c != '-' && !is_digit(c))
                return std::unexpected(error_at_next(SyntaxFault::ExpectedValue));
            TRY(scan_number());  // the syntax only: a skipped number may be of any size
        }

        // After a value: close what ends here, until a comma asks for the next value.
        for (;;) {
            if (open.empty())
                return {};
            const bool object = open.back();
            const char closing = object ? '}' : ']';
            const int after = peek();
            if (after == closing) {
                take();
                open.pop_back();
                continue;
            }
            if (after == END)
                return std::unexpected(error_at_next(object ? SyntaxFault::EofWhileParsingObject
                                                            : SyntaxFault::EofWhileParsingList));
            if (after != ',')
                return std::unexpected(error_at_next(object ? SyntaxFault::ExpectedObjectCommaOrEnd
                                                            : SyntaxFault::ExpectedListCommaOrEnd));
            // After the comma, an object needs its next key and colon before the outer loop reads
            // the member's value.
            take();
            const int next = peek();
            if (next == closing)
                return std::unexpected(error_at_next(SyntaxFault::TrailingComma));
            if (object) {
                if (next == END)
                    return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingValue));
                if (next != '"')
                    return std::unexpected(error_at_next(SyntaxFault::KeyMustBeAString));
                TRY(read_string());
                TRY(expect_colon());
            }
            break;
        }
    }
}

// --- containers

ReadResult<void> Reader::enter()
{
    // Each call spends one unit of budget_, and the call that brings it to zero fails before the
    // bracket is taken.
    if (--budget_ == 0)
        return std::unexpected(error_at_next(SyntaxFault::RecursionLimitExceeded));
    take();
    return {};
}

// The caller owns first, set to true before the first call. A closing ']' returns false without
// taking it, so the caller finishes with end_array.
ReadResult<bool> Reader::next_element(bool& first)
{
    const int c = peek();
    if (c == END)
        return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingList));
    if (c == ']')
        return false;
    if (first) {
        first = false;
        return true;
    }
    if (c != ',')
        return std::unexpected(error_at_next(SyntaxFault::ExpectedListCommaOrEnd));
    take();
    const int next = peek();
    if (next == ']')
        return std::unexpected(error_at_next(SyntaxFault::TrailingComma));
    if (next == END)
        return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingValue));
    return true;
}

// For an array the caller has read as far as it wants. A comma followed by another value is
// reported as trailing characters, and a comma followed by ']' as a trailing comma.
ReadResult<void> Reader::end_array()
{
    const int c = peek();
    if (c == ']') {
        take();
        return {};
    }
    if (c == END)
        return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingList));
    if (c != ',')
        return std::unexpected(error_at_next(SyntaxFault::ExpectedListCommaOrEnd));
    take();
    const int next = peek();
    if (next == ']')
        return std::unexpected(error_at_next(SyntaxFault::TrailingComma));
    if (next == END)
        return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingList));
    return std::unexpected(error_at_next(SyntaxFault::TrailingCharacters));
}

// Works like next_element for objects: '}' gives no key and is not taken. A key comes back as a
// read_string view, with the same scratch_ lifetime, and must be followed by a call to
// expect_colon.
ReadResult<std::optional<std::string_view>> Reader::next_key(bool& first)
{
    const int c = peek();
    if (c == END)
        return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingObject));
    if (c == '}')
        return std::nullopt;
    if (first) {
        first = false;
        if (c != '"')
            return std::unexpected(error_at_next(SyntaxFault::KeyMustBeAString));
        return read_string();
    }
    if (c != ',')
        return std::unexpected(error_at_next(SyntaxFault::ExpectedObjectCommaOrEnd));
    take();
    const int next = peek();
    if (next == '}')
        return std::unexpected(error_at_next(SyntaxFault::TrailingComma));
    if (next == END)
        return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingValue));
    if (next != '"')
        return std::unexpected(error_at_next(SyntaxFault::KeyMustBeAString));
    return read_string();
}

ReadResult<void> Reader::expect_colon()
{
    const int c = peek();
    if (c == ':') {
        take();
        return {};
    }
    if (c == END)
        return std::unexpected(error_at_next(SyntaxFault::EofWhileParsingObject));
    return std::unexpected(error_at_next(SyntaxFault::ExpectedColon));
}

// Called after the top-level value; anything that peek still finds after it is reported as
// trailing characters.
ReadResult<void> Reader::end_document()
{
    if (peek() != END)
        return std::unexpected(error_at_next(SyntaxFault::TrailingCharacters));
    return {};
}

} // namespace orvelcore::json
