/*
 * Parses and formats 16-byte UUIDs as text. parse_uuid first strips an optional "urn:uuid:" prefix
 * or a pair of enclosing braces. It then checks that every remaining character is a hex digit or a
 * hyphen. It accepts either the bare 32-digit form, which must have no frame and no hyphens, or
 * five hyphen-separated groups of 8-4-4-4-12 digits, and packs the digits into bytes through
 * uuid_from_digits. Formatting runs the other way: uuid_text and append_uuid_text size a string
 * and leave the writing to write_uuid_text, and uuid_v4_from_bytes stamps the version and variant
 * bits onto bytes the caller supplies.
 */
#include "orvelcore/uuid.hpp"

#include "orvelcore/hex.hpp"
#include "orvelcore/utf8.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace orvelcore {

namespace {

constexpr std::string_view URN_PREFIX = "urn:uuid:";
constexpr std::size_t SIMPLE_LENGTH = 32;
constexpr std::size_t GROUP_COUNT = 5;
// The group lengths add up to 32, so a body that passes the group check holds exactly
// SIMPLE_LENGTH digits.
constexpr std::size_t GROUP_LENGTHS[GROUP_COUNT] = {8, 4, 4, 4, 12};

// The 32 digits of body (already checked to be hex digits and hyphens in the right places) as bytes.
Uuid uuid_from_digits(std::string_view body)
{
    Uuid id;
    std::size_t nibble = 0;
    for (char c : body) {
        if (c == '-')
            continue;
        // The caller must pass exactly 32 digits; a 33rd would index past the 16 bytes.
        auto& byte = id.bytes[nibble / 2];
        // Each byte takes two digits, the first shifted into the high nibble: "ab" gives 0x0a,
        // then 0xab. The byte's starting value does not matter, because two 4-bit shifts push it
        // out of the 8-bit result.
        byte = static_cast<std::uint8_t>(byte << 4 | hex_value(c));
        ++nibble;
    }
    return id;
}

} // namespace

// Writes 36 characters (8 digits, then four groups of 4, 4, 4 and 12, each after a hyphen) and
// returns the position just past them. `out` must have room for all of them.
char* write_uuid_text(char* out, const Uuid& id)
{
    const std::span<const std::uint8_t> bytes(id.bytes);
    out = write_hex(out, bytes.subspan(0, 4));
    for (std::size_t start : {4, 6, 8, 10}) {
        *out++ = '-';
        out = write_hex(out, bytes.subspan(start, start == 10 ? 6 : 2));
    }
    return out;
}

void append_uuid_text(std::string& out, const Uuid& id)
{
    const std::size_t start = out.size();
    // Resizing before writing gives write_uuid_text owned storage to fill and keeps whatever text
    // was already in `out`.
    out.resize(start + UUID_TEXT_LENGTH);
    write_uuid_text(out.data() + start, id);
}

std::string uuid_text(const Uuid& id)
{
    std::string out;
    out.reserve(36);
    append_uuid_text(out, id);
    return out;
}

// parse_uuid's errors carry only the detail; this adds the common prefix for callers that report
// them.
std::string uuid_failure_message(std::string_view detail)
{
    return fmt::format("UUID parsing failed: {}", detail);
}

std::expected<Uuid, std::string> parse_uuid(std::string_view text)
{
    // The frame (braces or URN prefix) is removed first; positions in messages still count from the
    // start of the whole text.
    std::string_view body = text;
    std::size_t body_start = 0;
    bool framed = false;
    // The prefix match is case-sensitive. Braces count only when both ends are present, so a lone
    // '{' stays in the body and is reported as an invalid character.
    if (body.starts_with(URN_PREFIX)) {
        body.remove_prefix(URN_PREFIX.size());
        body_start = URN_PREFIX.size();
        framed = true;
    } else if (body.size() >= 2 && body.front() == '{' && body.back() == '}') {
        body = body.substr(1, body.size() - 2);
        body_start = 1;
        framed = true;
    }

    std::size_t hyphens = 0;
    // Characters are checked before any length or group rule, so a bad character always wins. The
    // reported position counts bytes from the start of the whole text: for "{x..." it is 1.
    // decode_at lets the message show a whole non-ASCII character rather than one of its bytes.
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '-') {
            ++hyphens;
        } else if (hex_value(body[i]) < 0) {
            std::string character;
            utf8::append_encoded(character, utf8::decode_at(body, i).scalar);
            return std::unexpected(fmt::format("invalid character: found `{}` at {}", character, body_start + i));
        }
    }

    // A framed text without hyphens does not get the bare form; it falls through and reports
    // "expected 5, found 1" groups.
    if (hyphens == 0 && !framed) {
        if (body.size() != SIMPLE_LENGTH)
            return std::unexpected(fmt::format("invalid length: found {}", body.size()));
        return uuid_from_digits(body);
    }
    if (hyphens != GROUP_COUNT - 1)
        return std::unexpected(fmt::format("invalid group count: expected {}, found {}", GROUP_COUNT, hyphens + 1));

    std::string_view rest = body;
    for (std::size_t group = 0; group < GROUP_COUNT; ++group) {
        // For the last group find returns npos, so the clamp makes the rest of the text the group.
        // A leading hyphen gives group 0 a length of 0.
        const std::size_t end = std::min(rest.find('-'), rest.size());
        if (end != GROUP_LENGTHS[group])
            return std::unexpected(fmt::format("invalid group length in group {}: expected {}, found {}", group,
                                               GROUP_LENGTHS[group], end));
        // The clamp keeps remove_prefix within bounds after the last group, which has no hyphen to
        // skip.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return uuid_from_digits(body);
}

// Only the high nibble of byte 6 and the top two bits of byte 8 are replaced; the other 122 bits
// pass through from `random`.
Uuid uuid_v4_from_bytes(std::array<std::uint8_t, 16> random)
{
    Uuid id{random};
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

} // namespace orvelcore
