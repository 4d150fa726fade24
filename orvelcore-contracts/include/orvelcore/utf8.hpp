// Decoding UTF-8 one character at a time, for the checks and messages that look at characters.
//
// An ill-formed sequence decodes as U+FFFD and is consumed as its maximal
// well-formed prefix (at least one byte), the usual replacement practice, so no input is ever refused
// or read past its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvelcore::utf8 {

inline constexpr char32_t REPLACEMENT = U'\uFFFD';

struct Decoded {
    char32_t scalar;
    std::size_t length;  // bytes consumed, at least 1
};

// The character starting at text[at]; at must be below text.size().
inline Decoded decode_at(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};

    std::size_t needed = 0;
    char32_t scalar = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        scalar = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        scalar = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {REPLACEMENT, 1};
    }

    std::size_t length = 1;
    for (; length <= needed; ++length) {
        if (at + length >= text.size())
            return {REPLACEMENT, length};
        const unsigned char next = byte(at + length);
        if (next < low || next > high)
            return {REPLACEMENT, length};
        low = 0x80;
        high = 0xBF;
        scalar = (scalar << 6) | (next & 0x3F);
    }
    return {scalar, length};
}

// Appends the UTF-8 encoding of a Unicode scalar value.
inline void append_encoded(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether text is well-formed UTF-8 throughout.
inline bool is_valid(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode_at(text, at);
        if (decoded.scalar == REPLACEMENT && text.compare(at, decoded.length, "\xEF\xBF\xBD") != 0)
            return false;
        at += decoded.length;
    }
    return true;
}

} // namespace orvelcore::utf8
