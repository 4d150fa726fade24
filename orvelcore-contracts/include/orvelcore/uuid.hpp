// Uuid: a 128-bit identifier and its text forms.
//
// The console writes only the 36-character hyphenated lower-case form. parse_uuid accepts, in either
// letter case and of any version: 32 hex digits, the 36-character hyphenated form, that form in braces,
// and the RFC 4122 URN form with a lower-case "urn:uuid:" prefix. Its error is the detail that follows
// "UUID parsing failed: " in messages. Pure functions, any thread.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orvelcore {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// The 36-character hyphenated lower-case text.
inline constexpr std::size_t UUID_TEXT_LENGTH = 36;
std::string uuid_text(const Uuid& id);
void append_uuid_text(std::string& out, const Uuid& id);
// Writes the 36 characters at out; the end of them.
char* write_uuid_text(char* out, const Uuid& id);

std::expected<Uuid, std::string> parse_uuid(std::string_view text);

// What a UUID value was expected to be, and the message of a text that is no UUID.
inline constexpr std::string_view UUID_EXPECTING = "a formatted UUID string";
std::string uuid_failure_message(std::string_view detail);

// A version-4 (random) UUID from 16 random bytes: the version and variant bits are set.
Uuid uuid_v4_from_bytes(std::array<std::uint8_t, 16> random);

} // namespace orvelcore
