/*
 * Writes bytes as lowercase hex through a 256-entry table of digit pairs, and reads hex back pair
 * by pair. Decoding reports the index of the first bad pair and whether that pair is not text at
 * all or is text that holds a non-hex character.
 */
#include "orvelcore/hex.hpp"

#include <array>
#include <cstring>

namespace orvelcore {

namespace {

constexpr char DIGITS[] = "0123456789abcdef";

// A pair counts as text when both bytes are ASCII or when together they form one whole two-byte
// UTF-8 character (lead C2..DF, then a continuation byte), so a caller can quote the pair without
// splitting a character.
bool pair_is_text(unsigned char first, unsigned char second)
{
    if (first < 0x80 && second < 0x80)
        return true;
    return first >= 0xC2 && first <= 0xDF && second >= 0x80 && second <= 0xBF;
}

} // namespace

// The two digits of every byte, so that a byte is one load and one store.
constexpr std::array<std::array<char, 2>, 256> PAIRS = [] {
    // Built at compile time; for example, byte 0xA7 gets the entry 'a', '7'.
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte)
        pairs[byte] = {DIGITS[byte >> 4], DIGITS[byte & 0x0F]};
    return pairs;
}();

char* write_hex(char* out, std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes) {
        std::memcpy(out, PAIRS[byte].data(), 2);
        out += 2;
    }
    return out;
}

void append_hex(std::string& out, std::span<const std::uint8_t> bytes)
{
    const std::size_t start = out.size();
    // The string grows first and the digits are then written in place, so bytes already in out
    // stay in front.
    out.resize(start + 2 * bytes.size());
    write_hex(out.data() + start, bytes);
}

std::string hex_text(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    append_hex(text, bytes);
    return text;
}

// The text must hold at least 2 * out.size() characters, because no length is checked here. On
// failure, the pair index i lets the caller quote text at 2 * i, and out keeps the bytes decoded
// before it.
std::expected<void, HexPairFault> decode_hex_pairs(std::string_view text, std::span<std::uint8_t> out)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char first = text[2 * i];
        const char second = text[2 * i + 1];
        if (!pair_is_text(static_cast<unsigned char>(first), static_cast<unsigned char>(second)))
            return std::unexpected(HexPairFault{HexPairFault::NotText, i});
        const int high = hex_value(first);
        const int low = hex_value(second);
        if (high < 0 || low < 0)
            return std::unexpected(HexPairFault{HexPairFault::NotHexDigits, i});
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return {};
}

} // namespace orvelcore
