/*
 * Maps digest algorithms to their names and renders a content digest as the name, a colon and the
 * lowercase hex of its bytes; a key fingerprint is that text for the BLAKE3 digest of a 32-byte
 * public key.
 */
#include "orvelcore/digest.hpp"

#include "orvelcore/blake3.hpp"
#include "orvelcore/hex.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <utility>

namespace orvelcore {

namespace {

constexpr std::pair<DigestAlgorithm, std::string_view> algorithm_names[] = {
    {DigestAlgorithm::Blake3, "blake3"},
    {DigestAlgorithm::Sha256, "sha256"},
};

} // namespace

std::string_view digest_algorithm_text(DigestAlgorithm algorithm)
{
    // A linear scan of the two-entry table; a new algorithm needs its row in algorithm_names, or
    // it prints as "unknown".
    for (const auto& [value, name] : algorithm_names)
        if (value == algorithm)
            return name;
    return "unknown"; // only for a value cast from outside the enumeration
}

ContentDigest content_digest_blake3(std::span<const std::uint8_t, 32> bytes)
{
    return {DigestAlgorithm::Blake3, blake3(bytes)};
}

std::string content_digest_text(const ContentDigest& digest)
{
    // For example, a BLAKE3 digest prints as "blake3:" followed by 64 hex digits, two per byte.
    return fmt::format("{}:{}", digest_algorithm_text(digest.algorithm), hex_text(digest.bytes));
}

std::string key_fingerprint(std::span<const std::uint8_t, 32> public_key)
{
    return content_digest_text(content_digest_blake3(public_key));
}

} // namespace orvelcore
