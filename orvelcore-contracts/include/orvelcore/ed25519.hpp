// Ed25519 (RFC 8032, pure: no context, no pre-hashing) over OpenSSL's libcrypto.
//
// Signing is deterministic. verify_signature is the strict form the contracts require: S must be below
// the group order L, and the encoding of [S]B - [k]A is compared with R byte for byte, without the
// cofactor and without refusing small-order points. Keys are plain values; any thread.
#pragma once

#include "orvelcore/error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace orvelcore {

using Ed25519Seed = std::array<std::uint8_t, 32>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

struct SigningKey {
    Ed25519Seed seed{};
    Ed25519PublicKey public_key{};
};

// The key pair of a 32-byte seed. The error is the library's text; it arises only when the crypto
// library itself fails, which the console treats as fatal.
std::expected<SigningKey, std::string> signing_key_from_seed(const Ed25519Seed& seed);

// The 64-byte signature of the message; the error is the library's text (fatal for the console), or a
// refusal when key.public_key is not the seed's own.
std::expected<Signature, std::string> sign_message(const SigningKey& key, std::span<const std::uint8_t> message);

// SignatureVerification on every failure.
std::expected<void, ContractError> verify_signature(const Ed25519PublicKey& public_key,
                                                    std::span<const std::uint8_t> message,
                                                    const Signature& signature);

// The signature text: 128 hex digits, lower case when written, either case when read.
std::string signature_hex(const Signature& signature);

// Validation errors, in order: "ed25519 signature must be 128 hex characters, got {}",
// "signature is not ASCII", "invalid hex in signature: {quoted pair}".
std::expected<Signature, ContractError> parse_signature_hex(std::string_view text);

} // namespace orvelcore
