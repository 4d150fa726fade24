/*
 * Checks user-supplied text and turns it into typed values. parse_slug accepts 1 to 64 bytes of
 * lowercase ASCII letters, digits and single interior hyphens, and reports failures as an
 * InvalidIdentifier error naming "Slug". validate_app_name takes ownership of the string, allows
 * at most 128 decoded UTF-8 characters, and refuses control characters. In both, the rules run in
 * a fixed order, so the first rule that fails decides the message.
 */
#include "orvelcore/validated.hpp"

#include "utf8.hpp"

#include <fmt/format.h>

namespace orvelcore {

namespace {

constexpr std::size_t SLUG_MAX_BYTES = 64;
constexpr std::size_t APP_NAME_MAX_CHARACTERS = 128;
// A text of at most this many bytes holds no more characters than bytes, far below the limit, so the
// usual short names are not counted.
constexpr std::size_t APP_NAME_UNCOUNTED_BYTES = 31;

ContractError invalid_slug(std::string message)
{
    return contract_error::InvalidIdentifier{"Slug", std::move(message)};
}

bool is_slug_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_control(char32_t c)
{
    // Covers C0 controls, DEL and the C1 range. The argument is a decoded scalar, so a
    // continuation byte such as 0x80 inside a multi-byte character is never mistaken for one.
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

std::size_t count_characters(std::string_view text)
{
    std::size_t count = 0;
    // Each step advances by the length decode_at reports for the character at `at`, so a character
    // of several bytes counts once.
    for (std::size_t at = 0; at < text.size(); at += utf8::decode_at(text, at).length)
        ++count;
    return count;
}

bool contains_control(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = utf8::decode_at(text, at);
        if (is_control(c))
            return true;
        at += length;
    }
    return false;
}

} // namespace

std::expected<Slug, ContractError> parse_slug(std::string_view text)
{
    if (text.empty())
        return std::unexpected(invalid_slug("must not be empty"));
    if (text.size() > SLUG_MAX_BYTES)
        return std::unexpected(invalid_slug(fmt::format("must be at most {} bytes, got {}", SLUG_MAX_BYTES, text.size())));
    // The byte set is checked before the hyphen rules, so "-A" gets the character message rather
    // than the hyphen one.
    for (char c : text) {
        if (!is_slug_byte(c))
            return std::unexpected(invalid_slug("may contain only lowercase ASCII letters, digits and hyphens"));
    }
    if (text.front() == '-' || text.back() == '-')
        return std::unexpected(invalid_slug("must not start or end with a hyphen"));
    // With the ends already checked, this catches any remaining run of two or more hyphens.
    if (text.find("--") != std::string_view::npos)
        return std::unexpected(invalid_slug("must not contain consecutive hyphens"));
    return Slug(std::string(text));
}

std::expected<AppName, ContractError> validate_app_name(std::string text)
{
    if (text.empty())
        return std::unexpected(validation_error("app name must not be empty"));
    // Example: 200 ASCII bytes count as 200 characters and are refused. 256 bytes of two-byte
    // characters count as 128 and pass.
    if (text.size() > APP_NAME_UNCOUNTED_BYTES && count_characters(text) > APP_NAME_MAX_CHARACTERS)
        return std::unexpected(
            validation_error(fmt::format("app name must be at most {} characters", APP_NAME_MAX_CHARACTERS)));
    // Runs after the length check, so an over-long name containing a control character reports its
    // length.
    if (contains_control(text))
        return std::unexpected(validation_error("app name must not contain control characters"));
    return AppName(std::move(text));
}

} // namespace orvelcore
