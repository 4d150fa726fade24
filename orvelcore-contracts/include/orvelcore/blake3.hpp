// BLAKE3, the default hash mode (no key, no derivation context).
//
// Our own implementation, portable C++. Pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvelcore {

// The 32-byte default hash.
std::array<std::uint8_t, 32> blake3(std::span<const std::uint8_t> input);

// The extended output of the default mode: its first 32 bytes are blake3(input).
std::vector<std::uint8_t> blake3_extended(std::span<const std::uint8_t> input, std::size_t length);

} // namespace orvelcore
