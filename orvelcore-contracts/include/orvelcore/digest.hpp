// Content digests and key fingerprints.
//
// Only BLAKE3 digests are produced; a key fingerprint is the BLAKE3 digest of a 32-byte Ed25519 public
// key, written "blake3:" and 64 lower-case hex digits. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvelcore {

enum class DigestAlgorithm { Blake3, Sha256 };

struct ContentDigest {
    DigestAlgorithm algorithm = DigestAlgorithm::Blake3;
    std::array<std::uint8_t, 32> bytes{};
};

std::string_view digest_algorithm_text(DigestAlgorithm algorithm);

ContentDigest content_digest_blake3(std::span<const std::uint8_t, 32> bytes);

// "<algorithm>:" followed by the 32 bytes as 64 lower-case hex digits.
std::string content_digest_text(const ContentDigest& digest);

std::string key_fingerprint(std::span<const std::uint8_t, 32> public_key);

} // namespace orvelcore
