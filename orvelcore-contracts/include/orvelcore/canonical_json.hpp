// Canonical JSON: the one byte sequence that is signed for a record content.
//
// Works on nlohmann::json values (unsigned, signed and floating numbers kept apart). A canonical value has
// no floating-point number, every string and key passed through compose_diacritics, and object members
// unique and in ascending byte order of their keys. Pure functions, any thread.
#pragma once

#include "orvelcore/error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvelcore {

// The canonical form of value, or CanonicalSerialization with the float or duplicate-key detail. path is
// the list of segments leading to value (callers pass an empty one); it is restored before returning.
std::expected<nlohmann::json, ContractError> canonicalize_value(const nlohmann::json& value,
                                                                std::vector<std::string>& path);
// The same, taking the value over: it is canonicalised where it stands, without a copy.
std::expected<nlohmann::json, ContractError> canonicalize_value(nlohmann::json&& value, std::vector<std::string>& path);

// Appends the compact text of a canonical value. Never fails.
void write_canonical_json(const nlohmann::json& value, std::string& out);

// The bytes that a JSON string cannot hold raw: the controls below U+0020, the double quote and the
// backslash.
constexpr bool json_escaped(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
}

// Appends text as a JSON string: \" \\ \b \t \n \f \r, other controls as \u00xx, everything else raw.
void write_json_string(std::string_view text, std::string& out);
// True when write_json_string escapes some byte of text; false when it writes text unchanged in quotes.
bool has_json_escape(std::string_view text);

// Appends text as the canonical form writes a string: composed by compose_diacritics, then as
// write_json_string writes it. For writers that produce canonical text without a generic value.
void write_canonical_string(std::string_view text, std::string& out);

// Composes exactly the 57 base-letter + combining-mark pairs into their precomposed letters.
std::string compose_diacritics(std::string_view text);

} // namespace orvelcore
