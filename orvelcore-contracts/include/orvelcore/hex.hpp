// Hexadecimal text of bytes: written in lower case, two digits a byte, most significant nibble first;
// read in either case.
//
// decode_hex_pairs reads a text as consecutive pairs of bytes, each pair one byte, and reports the first
// pair that fails: a pair that is not UTF-8 text on its own (it cuts a character, or holds one of three or
// four bytes), or a pair that is text but not two hex digits. Two ASCII bytes, or exactly one two-byte
// character, are text on their own. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orvelcore {

// The value of one hex digit, or -1.
constexpr int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes the 2 * bytes.size() digits at out; the end of them.
char* write_hex(char* out, std::span<const std::uint8_t> bytes);
void append_hex(std::string& out, std::span<const std::uint8_t> bytes);
std::string hex_text(std::span<const std::uint8_t> bytes);

struct HexPairFault {
    enum Kind { NotText, NotHexDigits } kind;
    std::size_t pair;  // index of the failing pair, from 0
};

// Fills out from exactly 2 * out.size() bytes of text (the caller checks the length).
std::expected<void, HexPairFault> decode_hex_pairs(std::string_view text, std::span<std::uint8_t> out);

} // namespace orvelcore
