// The backend-independent half of the keychain seam: cause texts and the UTF-8 rule.
#include "platform/keychain/keychain.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace platform::keychain {

Error no_entry_error()
{
    return {ErrorKind::NoEntry, "No matching entry found in secure storage"};
}

// The platform's description is appended after a fixed prefix, so every NoAccess message starts
// the same way; PlatformFailure follows the same pattern.
Error no_access_error(std::string_view description)
{
    return {ErrorKind::NoAccess, "Couldn't access platform secure storage: " + std::string(description)};
}

Error not_utf8_error()
{
    return {ErrorKind::NotUtf8, "Data is not UTF-8 encoded"};
}

Error platform_failure_error(std::string_view description)
{
    return {ErrorKind::PlatformFailure, "Platform secure storage failure: " + std::string(description)};
}

// Walks one encoded character at a time: the lead byte gives the length, the payload bits and the
// smallest code that length may carry. For C3 A9 the lead gives length 2 and code 3, and the
// continuation adds 0x29, giving 0xE9, which passes; C0 80 decodes to 0, below 0x80, and is
// refused as overlong.
bool is_utf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            // Continuation bytes 0x80 to 0xBF and bytes 0xF8 and above cannot start a character.
            return false;
        }
        // A sequence cut off by the end of the input is refused.
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // ED A0 80 decodes to 0xD800, a surrogate, and is refused; F4 90 80 80 decodes to
        // 0x110000, above the limit.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::expected<void, Error> check_entry_names(std::string_view service, std::string_view account)
{
    // NUL is checked separately because is_utf8 accepts it as a one-byte character; the first text
    // of each pair names the offending field in the message.
    for (auto [what, name] : {std::pair{"service", service}, std::pair{"account", account}}) {
        if (!is_utf8(name) || name.find('\0') != std::string_view::npos)
            return std::unexpected(platform_failure_error(
                std::string("the ") + what + " name must be UTF-8 text without NUL characters"));
    }
    return {};
}

std::expected<void, Error> Entry::set_password(std::string_view text)
{
    // Refused here so that nothing is stored that could not be read back as text.
    if (!is_utf8(text))
        return std::unexpected(not_utf8_error());
    return write_password(text);
}

std::expected<std::string, Error> Entry::get_password()
{
    auto bytes = read_password();
    // Only a successful read is checked: a backend error passes through unchanged, and an empty
    // text counts as valid UTF-8.
    if (bytes && !is_utf8(*bytes))
        return std::unexpected(not_utf8_error());
    return bytes;
}

} // namespace platform::keychain
